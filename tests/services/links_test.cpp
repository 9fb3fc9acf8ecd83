// Device texts turned into links, and the HART-IP server ddhost serve runs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "hart/frame.h"
#include "hart/hartip_server.h"
#include "hart/psk_tls.h"
#include "services/links.h"

namespace {

using std::chrono::milliseconds;

// Answers every request with its command echoed and no data.
class Answering : public hart::Responder {
 public:
  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request) override {
    const hart::Frame frame = hart::Decode(request);
    return hart::Encode({hart::FrameType::SlaveToMaster, frame.address, frame.command, {0, 0}}, 0);
  }
};

const hart::Frame kCommand1{hart::FrameType::MasterToSlave, hart::Address::Short(0), 1, {}};

TEST(Links, RefusesDeviceTextsOfNoKnownForm) {
  for (const char* text : {"", "sim", "tcp://127.0.0.1", "hart-ip://", "hart-ip://host:0", "hart-ip://host:x",
                           "serial:", "serial:?rts", "HART-IP://127.0.0.1"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(services::OpenLink(text), std::invalid_argument);
  }
  try {
    services::OpenLink("serial:/nonexistent/tty");
    ADD_FAILURE() << "opened";
  } catch (const hart::LinkError& error) {
    EXPECT_EQ(error.kind(), hart::LinkError::Kind::Closed);
  }
}

TEST(Links, ServesUntilStoppedAndOpensHartIpLinksToIt) {
  Answering responder;
  std::atomic<bool> stop{false};
  std::promise<std::uint16_t> bound;
  std::thread serving([&] {
    try {
      services::Serve(responder, {.port = 0}, stop, [&](std::uint16_t port) { bound.set_value(port); });
    } catch (...) {
      bound.set_exception(std::current_exception());
    }
  });
  auto port = bound.get_future();
  ASSERT_EQ(port.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const std::string name = "hart-ip://127.0.0.1:" + std::to_string(port.get());
  {
    const auto link = services::OpenLink(name);
    EXPECT_EQ(link->Name(), name);
    EXPECT_EQ(hart::Decode(link->Exchange(hart::Encode(kCommand1), milliseconds(2000))).command, 1);
  }
  stop = true;
  serving.join();
  EXPECT_THROW(services::OpenLink(name), hart::LinkError);
}

// Serve() on a thread of its own until the object goes.
class Serving {
 public:
  Serving(hart::Responder& responder, services::ServeOptions options) {
    thread_ = std::thread([&responder, this, options] {
      try {
        services::Serve(responder, options, stop_, [&](std::uint16_t port) { bound_.set_value(port); });
      } catch (...) {
        bound_.set_exception(std::current_exception());
      }
    });
  }
  ~Serving() {
    stop_ = true;
    thread_.join();
  }
  // The port, once listening; rethrows what Serve() threw.
  std::uint16_t Port() {
    auto future = bound_.get_future();
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) throw std::runtime_error("not serving");
    return future.get();
  }

 private:
  std::atomic<bool> stop_{false};
  std::promise<std::uint16_t> bound_;
  std::thread thread_;
};

// A key file of the test's own, removed at the end.
class KeyFile {
 public:
  explicit KeyFile(const std::string& text) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ktx-links-keys-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("mkstemp");
    ::close(fd);  // made with mode 0600
    path_ = pattern;
    std::ofstream(path_) << text;
  }
  ~KeyFile() { std::filesystem::remove(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

TEST(Links, ServesVersion2WithTheKeysOfAFileAndOpensHartIpsLinksToIt) {
  const KeyFile server_keys("plant-a 00112233445566778899aabbccddeeff\nplant-b 0f0e0d0c0b0a09080706050403020100\n");
  const KeyFile client_key("plant-b 0f0e0d0c0b0a09080706050403020100\n");
  Answering responder;
  // Beyond loopback with keys alone: version 2 only.
  Serving serving(responder, {.listen_address = "0.0.0.0", .port = 0, .psk_file = server_keys.Path()});
  const std::string where = "127.0.0.1:" + std::to_string(serving.Port());
  for (const services::LinkKeys& keys : {services::LinkKeys{client_key.Path(), std::nullopt},
                                         services::LinkKeys{server_keys.Path(), "plant-a"}}) {
    const auto link = services::OpenLink("hart-ips://" + where, {}, keys);
    EXPECT_EQ(link->Name(), "hart-ips://" + where);
    EXPECT_EQ(hart::Decode(link->Exchange(hart::Encode(kCommand1), milliseconds(2000))).command, 1);
  }
  try {
    services::OpenLink("hart-ip://" + where);
    ADD_FAILURE() << "a version-1 session beyond loopback";
  } catch (const hart::LinkError& error) {
    EXPECT_NE(std::string(error.what()).find("version not supported (status 14)"), std::string::npos) << error.what();
  }
  // Keys where they do not belong, or missing where they do.
  EXPECT_THROW(services::OpenLink("hart-ips://" + where), std::invalid_argument);
  EXPECT_THROW(services::OpenLink("hart-ip://" + where, {}, {client_key.Path(), std::nullopt}), std::invalid_argument);
  EXPECT_THROW(services::OpenLink("hart-ips://" + where, {}, {server_keys.Path(), std::nullopt}),
               hart::tls::KeyFileError);  // two identities, none named
}

TEST(Links, ServesVersion1BeyondLoopbackOnlyWhenAllowed) {
  const struct {
    const char* address;
    bool allow_insecure;
    bool version1;
  } kCases[] = {
      {"127.0.0.1", false, true}, {"::1", false, true},      {"0.0.0.0", false, false},
      {"0.0.0.0", true, true},    {"192.168.1.20", false, false}, {"::", true, true},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.address);
    EXPECT_EQ(services::ServesVersion1({.listen_address = test.address, .allow_insecure = test.allow_insecure}),
              test.version1);
  }
  // Beyond loopback with neither keys nor leave to serve version 1 it would
  // serve nothing.
  Answering responder;
  Serving nothing(responder, {.listen_address = "0.0.0.0", .port = 0});
  EXPECT_THROW(nothing.Port(), std::invalid_argument);
}

}  // namespace
