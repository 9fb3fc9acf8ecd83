// HART-IP version 2 over loopback: the key file, our client against our
// server in TLS 1.2 and 1.3 beside version-1 sessions, the refusals a client
// is told of in words, and connections that misbehave before, during and
// after the TLS handshake, each closed alone while the server goes on.
#include <openssl/ssl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <pwd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "hart/hartip.h"
#include "hart/hartip_link.h"
#include "hart/hartip_server.h"
#include "hart/psk_tls.h"
#include "hex.h"
#include "link_test_support.h"
#include "raw_client.h"

namespace hart_test {
namespace {

namespace fs = std::filesystem;
using hart::LinkError;
using hart::posix::UniqueFd;
using hart::tls::KeyFileError;
using std::chrono::milliseconds;
using Kind = LinkError::Kind;

// 32 hex digits make 16 bytes, the shortest key the reader takes, so a row that cuts two digits
// off lands at 15 bytes and is refused.
const std::string kKeyHex = "00112233445566778899aabbccddeeff";
const std::string kOtherKeyHex = "ffeeddccbbaa99887766554433221100";

// A folder of the test's own for key files, removed at the end.
class KeyFolder {
 public:
  KeyFolder() {
    // mkdtemp overwrites the six X in place, so the pattern has to be a modifiable string; path_
    // is taken from it only after the call, when it holds the real name.
    std::string pattern = (fs::temp_directory_path() / "ktx-keys-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~KeyFolder() { fs::remove_all(path_); }
  // Writes `text` into NAME with `mode`; its path.
  std::string Write(const std::string& name, const std::string& text, mode_t mode = 0600) const {
    const fs::path file = path_ / name;
    // The stream is a temporary, closed and flushed at the end of this statement. The mode is set
    // afterwards so that it is exactly `mode`, whatever the umask made of the new file, and so
    // that a read-only mode such as 0400 does not hinder the writing.
    std::ofstream(file) << text;
    ::chmod(file.c_str(), mode);
    return file.string();
  }

 private:
  fs::path path_;
};

hart::tls::Psk Key(const std::string& identity, const std::string& hex) { return {identity, Hex(hex)}; }

TEST(KeyFile, ReadsALinePerIdentity) {
  KeyFolder folder;
  // Three identities in a deliberately untidy file: an empty line between them, leading blanks,
  // tabs as separator, trailing blanks before a CR LF, and upper-case hex digits. The key of x is
  // the first 15 bytes of kKeyHex followed by 0x0A. Mode 0400 shows that stricter than 0600 is
  // accepted too.
  const std::string path =
      folder.Write("keys", "plant-a " + kKeyHex + "\n\n  plant-b\t\t" + kOtherKeyHex + "  \r\nx " + kKeyHex.substr(0, 30) + "0A\n", 0400);
  const auto keys = hart::tls::ReadKeyFile(path);
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys.Pick("plant-b").key, Hex(kOtherKeyHex));
  EXPECT_EQ(ToHex(keys.Pick("x").key), ToHex(Hex(kKeyHex.substr(0, 30) + "0A")));
  const auto* identity = reinterpret_cast<const std::uint8_t*>("plant-a");
  // Find takes the identity as bytes with a length, without a terminating NUL. All 7 bytes of
  // plant-a match; the first 6 must not, so a prefix of an identity finds nothing.
  ASSERT_NE(keys.Find({identity, 7}), nullptr);
  EXPECT_EQ(keys.Find({identity, 7})->key, Hex(kKeyHex));
  EXPECT_EQ(keys.Find({identity, 6}), nullptr);
  EXPECT_EQ(WhatOf([&] { keys.Pick(std::nullopt); }),
            "key file " + path + " holds 3 identities: the one to use must be named");
  EXPECT_EQ(WhatOf([&] { keys.Pick("plant-c"); }), "key file " + path + " has no line for the identity \"plant-c\"");
  // The length 12 is given because a plain literal would end at the NUL: 7 letters, the NUL, the
  // escape and three more characters. The message must show both control bytes as \x text, so that
  // a terminal is not driven by what it prints.
  EXPECT_EQ(WhatOf([&] { keys.Pick(std::string("plant-a\0\x1b[2J", 12)); }),
            "key file " + path + " has no line for the identity \"plant-a\\x00\\x1B[2J\"");

  // With a single identity in the file none has to be named, and the last line needs no line end.
  const auto only = hart::tls::ReadKeyFile(folder.Write("only", "solo " + kKeyHex));
  EXPECT_EQ(only.Pick(std::nullopt).identity, "solo");
}

// Every refusal names the file (and the line) and why; none shows a key.
TEST(KeyFile, RefusesFilesItCannotTrust) {
  KeyFolder folder;
  // Two digits a byte, so this is one byte more than kMaxKey: 1026 digits for the 512 bytes the
  // row's message states.
  const std::string long_key(2 * (hart::tls::kMaxKey + 1), 'a');
  // PATH stands for the file's path, which is not known until a row is written; the loop below
  // puts it in before comparing.
  const std::string mode_error =
      ": a key file must be readable by its owner only, mode 0600 or stricter (chmod 600 PATH)";
  const std::string short_key_error = ", line 1: the key is shorter than 16 bytes (32 hex digits, 128 bits)";
  const std::string identity_error = ": only printable ASCII characters other than the blank are allowed";
  // Turns the file written into what the row tests; a reason when the row
  // cannot run here.
  using Make = std::function<std::optional<std::string>(const std::string& path)>;
  // The regular file just written has to go first, since mkfifo fails on a name that exists.
  const Make fifo = [](const std::string& path) -> std::optional<std::string> {
    fs::remove(path);
    if (::mkfifo(path.c_str(), 0600) != 0) return "cannot make a FIFO";
    return std::nullopt;
  };
  // Giving a file away needs root, so elsewhere this returns a reason and the row is skipped
  // instead of failing.
  const Make another_owner = [](const std::string& path) -> std::optional<std::string> {
    if (::geteuid() != 0) return "not running as root: cannot give a file to another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) return "no user \"nobody\"";
    if (::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return "chown failed";
    return std::nullopt;
  };
  // Looked up here as well because the expected message is built with the table. The "?" is never
  // compared: without this user another_owner returns a reason and its row is skipped. The same
  // row may say uid 0 outright, since it runs as root only.
  const passwd* nobody = ::getpwnam("nobody");
  const std::string nobody_uid = nobody ? std::to_string(nobody->pw_uid) : "?";
  // Some rows fix which check speaks first. A folder gets the default mode of a new directory yet
  // must be reported as a directory, so the kind of file comes before its mode. The row "not hex"
  // has 34 digits, an even number, so that the odd-digits error cannot hide it, and its leading
  // empty line shows that empty lines are counted. In "three fields" all after the first field is
  // the key, and the blank in it is what is not hex.
  const struct {
    const char* what;
    std::string text;
    mode_t mode;
    std::string error;  // after "key file PATH"
    // Left null by rows that test the file just as Write made it.
    Make make = nullptr;
  } kCases[] = {
      {"readable by the group", "a " + kKeyHex, 0640, " has mode 0640" + mode_error},
      {"readable by everyone", "a " + kKeyHex, 0644, " has mode 0644" + mode_error},
      {"executable", "a " + kKeyHex, 0700, " has mode 0700" + mode_error},
      {"a FIFO (not waited on)", "", 0600, " is a FIFO: a key file must be a regular file", fifo},
      {"a folder", "", 0700, " is a directory: a key file must be a regular file",
       [](const std::string& path) -> std::optional<std::string> {
         fs::remove(path);
         fs::create_directory(path);
         return std::nullopt;
       }},
      {"owned by another user", "a " + kKeyHex, 0600,
       " is owned by uid " + nobody_uid + ", not by the user running (uid 0): a key file must belong to the user that reads it",
       another_owner},
      {"no key", "plant-a\n", 0600, ", line 1: an identity, a blank and the key in hex expected"},
      {"odd digits", "a " + kKeyHex + "f", 0600, ", line 1: the key has an odd number of hex digits"},
      {"not hex", "\nb " + kKeyHex + "x1", 0600,
       ", line 2: the key is not in hex (digits and a to f only, after a single field of identity)"},
      {"three fields", "a b " + kKeyHex, 0600,
       ", line 1: the key is not in hex (digits and a to f only, after a single field of identity)"},
      {"an identity twice", "a " + kKeyHex + "\na " + kOtherKeyHex, 0600,
       ", line 2: the identity \"a\" has a line already"},
      {"a key of 1 byte", "a 0a", 0600, short_key_error},
      {"a key of 15 bytes", "a " + kKeyHex.substr(2), 0600, short_key_error},
      {"a key too long", "a " + long_key, 0600, ", line 1: the key is longer than 512 bytes"},
      {"an identity too long", std::string(257, 'i') + " " + kKeyHex, 0600,
       ", line 1: the identity is longer than 256 bytes"},
      {"a NUL in the identity", std::string("plant-a\0zz ", 11) + kKeyHex, 0600,
       ", line 1: the identity holds the byte 0x00" + identity_error},
      {"an escape in the identity", "plant-a\x1b[2J " + kKeyHex, 0600,
       ", line 1: the identity holds the byte 0x1B" + identity_error},
      {"a delete in the identity", "plant\x7f " + kKeyHex, 0600,
       ", line 1: the identity holds the byte 0x7F" + identity_error},
      {"a letter beyond ASCII in the identity", "plant-\xc3\xa9 " + kKeyHex, 0600,
       ", line 1: the identity holds the byte 0xC3" + identity_error},
      {"empty", "\n\n", 0600, " holds no key"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    // Each row uses the same name, so whatever it leaves must be removed before the next one:
    // opening a leftover FIFO for writing would block, and a leftover folder cannot be written as
    // a file.
    const std::string path = folder.Write("keys", test.text, test.mode);
    if (test.make) {
      // A reason means the row's condition could not be set up here; it is printed, so that a run
      // shows which rows it did not cover.
      if (const auto cannot = test.make(path)) {
        std::printf("[  SKIPPED ] the row \"%s\": %s\n", test.what, cannot->c_str());
        fs::remove_all(path);
        continue;
      }
    }
    std::string expected = "key file " + path + test.error;
    if (const auto at = expected.find("PATH"); at != std::string::npos) expected.replace(at, 4, path);
    // A failsafe for a read that blocks (on a FIFO): a writer set it free.
    auto reading = std::async(std::launch::async, [&] { return WhatOf([&] { hart::tls::ReadKeyFile(path); }); });
    // The read runs on a thread of its own, so a block shows as a timeout of 10 seconds and not as
    // a hung test. The launch policy matters: a deferred call would not start until get().
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "reading the key file blocked";
      // A reader stuck in opening the FIFO is released once a writer opens it. O_NONBLOCK makes
      // this open fail at once instead of waiting when no reader is there. Without the release,
      // get() below would wait for ever.
      UniqueFd writer(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
    }
    const std::string error = reading.get();
    EXPECT_EQ(error, expected);
    // Both keys are looked for in every row, since a message that quotes the offending line would
    // put a key into logs.
    EXPECT_EQ(error.find(kKeyHex), std::string::npos);
    EXPECT_EQ(error.find(kOtherKeyHex), std::string::npos);
    fs::remove_all(path);
  }
  // rfind with position 0 matches at the start only, which makes this a test of the prefix; the
  // path and the reason that follow are left open.
  EXPECT_EQ(WhatOf([&] { hart::tls::ReadKeyFile(folder.Write("missing", "", 0600) + ".not"); }).rfind("cannot open key file ", 0),
            0u);
}

// Keys made in the program are held to the file's rules where TLS takes
// them: the client's and each of the server's.
TEST(KeyFile, TlsTakesNoKeyTheFileWouldRefuse) {
  // The second identity is given with its length 10 so that the NUL and the zz behind it are part
  // of it; the error must show them rather than stop at plant-a.
  const struct {
    const char* what;
    hart::tls::Psk key;
    std::string error;
  } kCases[] = {
      {"a key of 1 byte", {"plant-a", {0x0a}},
       "the key of the identity \"plant-a\" cannot be used: the key is shorter than 16 bytes (32 hex digits, 128 bits)"},
      {"a NUL in the identity", {std::string("plant-a\0zz", 10), Hex(kKeyHex)},
       "the key of the identity \"plant-a\\x00zz\" cannot be used: the identity holds the byte 0x00: only printable "
       "ASCII characters other than the blank are allowed"},
      {"an empty identity", {"", Hex(kKeyHex)}, "the key of the identity \"\" cannot be used: the identity is empty"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(WhatOf([&] { hart::tls::Context::Client(test.key); }), test.error);
    // The bad key stands second, behind a good one, so checking just the first of the server's
    // keys would not pass.
    EXPECT_EQ(WhatOf([&] { hart::tls::Context::Server(hart::tls::Keys({Key("plant-b", kKeyHex), test.key})); }),
              test.error);
  }
}

// A plain TCP connection that opens a version-2 session by hand and then
// speaks TLS through a Channel, for what HartIpTransport would never send.
class RawTlsClient {
 public:
  explicit RawTlsClient(std::uint16_t port) : raw_(port) {}
  // Bytes go out exactly as given. Before the handshake they are plain messages, afterwards the
  // records that the Channel has produced, or broken ones a test makes up.
  void SendRaw(const std::vector<std::uint8_t>& bytes) { raw_.Send(bytes); }
  // The next whole message in plain, of whatever version.
  std::optional<hart::ip::Message> ReceivePlain() { return raw_.Receive(); }
  // The plain session initiate of version 2 and its answer's status.
  std::uint8_t InitiatePlain(std::uint32_t inactivity_ms = 60000) { return raw_.Initiate(2, inactivity_ms); }
  // The TLS handshake with `key`; throws TlsError.
  void Handshake(const hart::tls::Psk& key) {
    // The Channel does no input or output of its own: it is fed the bytes received and asked for
    // those to send. This class moves them over the socket, which lets a test stop or spoil the
    // stream at any point.
    tls_ = std::make_unique<hart::tls::Channel>(hart::tls::Context::Client(key));
    // The first call has nothing to read yet and leaves the ClientHello as output. After that each
    // round sends what the Channel wants sent, waits for an answer and feeds it, until Handshake()
    // reports the end.
    while (!tls_->Handshake()) {
      SendRaw(tls_->TakeOutput());
      // Any bytes will do, even part of a record: if they do not complete a step, the loop comes
      // round and reads more.
      const auto bytes = ReadUntil(raw_.Fd(), kTimeout, [](const std::vector<std::uint8_t>& got) { return !got.empty(); });
      if (bytes.empty()) throw std::runtime_error("no answer during the handshake");
      tls_->Feed(bytes);
    }
    // Reaching the end can itself produce output. In TLS 1.3 the client's Finished is the last
    // message of the handshake, and without this send the server would go on waiting for it.
    SendRaw(tls_->TakeOutput());
  }
  // Returns nothing because ASSERT_EQ leaves the function with a plain return. The plain initiate
  // has to be answered with status 0 before any TLS byte is sent.
  void Open(std::uint32_t inactivity_ms = 60000) {
    ASSERT_EQ(InitiatePlain(inactivity_ms), 0);
    Handshake(Key("plant-a", kKeyHex));
  }
  // `bytes` inside TLS.
  void Send(const std::vector<std::uint8_t>& bytes) {
    tls_->Write(bytes);
    SendRaw(tls_->TakeOutput());
  }
  // The next whole version-2 message inside TLS, or nothing.
  std::optional<hart::ip::Message> Receive(milliseconds timeout = kTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      // TLS keeps no message boundaries, so plain_ may hold part of a message or several. The
      // header is 8 bytes and its byte_count includes them; both tests are needed, in this order,
      // as the count can be read only once the header is whole.
      if (plain_.size() >= 8 && plain_.size() >= hart::ip::DecodeHeader(plain_, 2).byte_count) {
        const std::size_t count = hart::ip::DecodeHeader(plain_, 2).byte_count;
        auto message = hart::ip::Decode(std::span(plain_).first(count), 2);
        // Bytes beyond this message stay for the next call.
        plain_.erase(plain_.begin(), plain_.begin() + count);
        return message;
      }
      // Waits in slices of 50 ms so that the deadline is looked at again between them; a slice
      // without data feeds nothing and the loop goes on.
      const auto bytes = ReadUntil(raw_.Fd(), milliseconds(50), [](const std::vector<std::uint8_t>& got) { return !got.empty(); });
      tls_->Feed(bytes);
      const auto plain = tls_->Read();
      plain_.insert(plain_.end(), plain.begin(), plain.end());
    }
    return std::nullopt;
  }
  // Looks at the TCP connection itself, beneath TLS.
  bool ClosedWithin(milliseconds timeout) { return raw_.ClosedWithin(timeout); }

 private:
  RawClient raw_;
  // Null until Handshake makes it, so Send and Receive may be called only after that.
  std::unique_ptr<hart::tls::Channel> tls_;
  // Decrypted bytes that Receive has not yet returned as a message.
  std::vector<std::uint8_t> plain_;
};

class HartIpTls : public testing::Test {
 protected:
  // The transport opens its session while being constructed, so a refusal is thrown from here;
  // ErrorOpening relies on that. A newest_tls_version of 0 sets no upper limit, and the tests then
  // expect TLS 1.3.
  hart::HartIpTransport Connect(hart::tls::Psk key = Key("plant-a", kKeyHex), int newest_tls_version = 0,
                                milliseconds inactivity = milliseconds(60000)) {
    return hart::HartIpTransport({.port = server_.Port(), .inactivity_close = inactivity,
                                  .psk = std::move(key), .newest_tls_version = newest_tls_version});
  }
  std::string ErrorOpening(hart::tls::Psk key, int newest_tls_version = 0) {
    return WhatOf([&] { Connect(std::move(key), newest_tls_version); });
  }
  std::string Prefix() const { return "hart-ips://127.0.0.1:" + std::to_string(server_.Port()) + ": "; }
  // Worked out from the device's static Reply, without the server, so it can be compared with what
  // came over any of the connections.
  static std::vector<std::uint8_t> Expected(const hart::Frame& request) {
    return hart::Encode(EchoDevice::Reply(request), 0);
  }

  // The order of the members matters: server_ is built from device_ and keys_ and is destroyed
  // before them, so the device outlives the server that refers to it.
  EchoDevice device_;
  hart::tls::Keys keys_{{Key("plant-a", kKeyHex), Key("plant-b", kOtherKeyHex)}};
  // The minimum of 100 ms lies below the 200 and 300 ms of inactivity that tests ask for, so that
  // they need not wait long for a timer.
  hart::HartIpServer server_{device_, {.port = 0, .min_inactivity = milliseconds(100),
                                       .tls = hart::tls::Context::Server(keys_)}};
};

TEST_F(HartIpTls, ExchangesFramesInTls12And13BesideAVersion1Session) {
  // No key given, so this is a version-1 session. It stays open through both rounds and takes
  // turns with the TLS link on the same port.
  hart::HartIpTransport plain({.port = server_.Port()});
  for (const int newest : {TLS1_2_VERSION, 0}) {
    SCOPED_TRACE(newest);
    // The second of the server's keys, so the server has to choose by identity and not simply take
    // its first.
    auto link = Connect(Key("plant-b", kOtherKeyHex), newest);
    EXPECT_EQ(link.Name(), "hart-ips://127.0.0.1:" + std::to_string(server_.Port()));
    const auto command0 = Request(0);
    EXPECT_EQ(ToHex(link.Exchange(hart::Encode(command0), kTimeout)), ToHex(Expected(command0)));
    for (std::uint8_t i = 0; i < 3; ++i) {
      const auto echo = Request(static_cast<std::uint8_t>(128 + i), {i, 0x55});
      EXPECT_EQ(link.Exchange(hart::Encode(echo), kTimeout), Expected(echo));
      EXPECT_EQ(plain.Exchange(hart::Encode(echo), kTimeout), Expected(echo));
    }
  }
  // Each link ends with its round, but the server notices the close in its own time, hence the
  // wait. The one connection left is the version-1 session.
  EXPECT_TRUE(Eventually(kTimeout, [&] { return server_.Connections() == 1; }));
}

TEST_F(HartIpTls, KeepsAnIdleSessionAliveInsideTls) {
  // With 300 ms of inactivity a keep-alive is due every 150 ms, so the third comes at about 450
  // ms, after the session would have expired without them.
  auto link = Connect(Key("plant-a", kKeyHex), 0, milliseconds(300));
  // Three keep-alives, one every half inactivity time, answered on the one
  // session: it outlived its inactivity time because of them.
  ASSERT_TRUE(Eventually(kTimeout, [&] { return server_.KeepAlives() >= 3; })) << server_.KeepAlives();
  // Still one connection, and the exchange below uses the same link.
  EXPECT_EQ(server_.Connections(), 1u);
  const auto echo = Request(5, {1});
  EXPECT_EQ(link.Exchange(hart::Encode(echo), kTimeout), Expected(echo));
}

// A wrong key or an unknown identity fails the handshake, told alike (the
// alert does not show which identities the server knows); the server goes on
// serving the session opened before.
TEST_F(HartIpTls, TellsAClientItsKeyOrIdentityIsWrongAlike) {
  auto good = Connect();
  const auto echo = Request(9, {7});
  for (const int newest : {TLS1_2_VERSION, 0}) {
    SCOPED_TRACE(newest);
    const std::string wrong_key = ErrorOpening(Key("plant-a", kOtherKeyHex), newest);
    const std::string unknown_identity = ErrorOpening(Key("plant-z", kKeyHex), newest);
    // The alert depends on the version, not on the mistake. In TLS 1.2 a wrong key shows when the
    // client's encrypted Finished does not decrypt; in TLS 1.3 the ClientHello already carries a
    // binder made with the key, and that does not verify.
    const std::string alert = newest == TLS1_2_VERSION ? "bad record mac" : "illegal parameter";
    // The two errors may differ in nothing but the identity, which the client itself supplied.
    for (const auto& [error, identity] : {std::pair{wrong_key, "plant-a"}, std::pair{unknown_identity, "plant-z"}}) {
      EXPECT_EQ(error, Prefix() + "TLS handshake failed: the server holds another key for the identity \"" + identity +
                           "\", or none (the peer sent the alert \"" + alert + "\")");
      EXPECT_EQ(error.find(kKeyHex), std::string::npos);
      EXPECT_EQ(error.find(kOtherKeyHex), std::string::npos);
    }
    // The failed attempts must not linger: just the session of `good` remains.
    EXPECT_TRUE(Eventually(kTimeout, [&] { return server_.Connections() == 1; })) << server_.Connections();
    EXPECT_EQ(good.Exchange(hart::Encode(echo), kTimeout), Expected(echo));
  }
}

TEST(HartIpTlsRefusals, SaysWhyTheServerRefusedTheSession) {
  EchoDevice device;
  hart::HartIpServer without_keys(device, {.port = 0});
  const auto key = Key("plant-a", kKeyHex);
  EXPECT_EQ(WhatOf([&] { hart::HartIpTransport({.port = without_keys.Port(), .psk = key}); }),
            "hart-ips://127.0.0.1:" + std::to_string(without_keys.Port()) +
                ": the server refused the session: security not initialized (status 9): it holds no pre-shared "
                "keys for version-2 sessions");

  // A single place and no version 1, so that each refusal can be brought about with few clients.
  // The version-1 client is turned away first and must not use up the place, or `first` could not
  // open.
  hart::HartIpServer secure_only(device, {.port = 0, .max_sessions = 1,
                                          .tls = hart::tls::Context::Server(hart::tls::Keys({key})),
                                          .accept_version1 = false});
  EXPECT_EQ(WhatOf([&] { hart::HartIpTransport({.port = secure_only.Port()}); }),
            "hart-ip://127.0.0.1:" + std::to_string(secure_only.Port()) +
                ": the server refused the session: version not supported (status 14); the server speaks HART-IP "
                "version 2, this client version 1 (version 2: hart-ips:// with a pre-shared key)");
  // Has to stay alive while the next client tries, since it holds the only session.
  hart::HartIpTransport first({.port = secure_only.Port(), .psk = key});
  EXPECT_EQ(WhatOf([&] { hart::HartIpTransport({.port = secure_only.Port(), .psk = key}); }),
            "hart-ips://127.0.0.1:" + std::to_string(secure_only.Port()) +
                ": the server refused the session: all available sessions in use (status 15)");
}

TEST_F(HartIpTls, AnswersSessionMessagesInsideTls) {
  using hart::ip::MessageId;
  using hart::ip::MessageType;
  RawTlsClient client(server_.Port());
  client.Open();
  // The order matters: the close comes last because the server ends the connection after answering
  // it. The initiate in the middle must be refused without harm to the session, which the PDU
  // after it shows.
  const struct {
    MessageId id;
    MessageType type;
    std::uint8_t status;
  } kAnswers[] = {
      {MessageId::KeepAlive, MessageType::Response, 0},
      {MessageId::SessionInitiate, MessageType::Response, hart::ip::session_status::kAlreadyEstablished},
      {MessageId::TokenPassingPdu, MessageType::Response, 0},
      {MessageId::SessionClose, MessageType::Response, 0},
  };
  // Counted up before each request, so the four carry 101 to 104, and an answer with the wrong
  // sequence number cannot pass for the right one.
  std::uint16_t sequence = 100;
  for (const auto& expected : kAnswers) {
    SCOPED_TRACE(static_cast<int>(expected.id));
    hart::ip::Message request{{.version = 2, .id = expected.id, .sequence = ++sequence}, {}};
    if (expected.id == MessageId::SessionInitiate) request.body = hart::ip::EncodeSessionInitiate({1, 60000});
    if (expected.id == MessageId::TokenPassingPdu) request.body = hart::Encode(Request(0), 0);
    client.Send(hart::ip::Encode(request));
    const auto answer = client.Receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->header.version, 2);
    EXPECT_EQ(answer->header.id, expected.id);
    EXPECT_EQ(answer->header.type, expected.type);
    EXPECT_EQ(answer->header.status, expected.status);
    EXPECT_EQ(answer->header.sequence, sequence);
    if (expected.id == MessageId::TokenPassingPdu) {
      EXPECT_EQ(answer->body, Expected(Request(0)));
    }
  }
  // The server closes the TCP connection once it has answered the session close.
  EXPECT_TRUE(client.ClosedWithin(kTimeout));
}

// Each connection that misbehaves is closed, alone: in the handshake, by
// letting it expire, or inside TLS; the session opened before goes on.
TEST_F(HartIpTls, ClosesOnlyTheConnectionThatMisbehaves) {
  // Taken from the default options because the fixture's server does not set its own. Rows that
  // just stall are closed by this timer, so they are allowed it and kTimeout on top.
  const milliseconds initiate_timeout = hart::HartIpServerOptions{}.initiate_timeout;
  // Each row does its harm in `act` and must then see its connection closed within the time given.
  // The row with a PDU that is no frame has a correct header, 13 bytes in all, but its check byte
  // is wrong: 02, 80, 00 and 00 combine by exclusive or to 82, and it sends 83.
  const struct {
    const char* what;
    std::function<void(RawTlsClient&)> act;
    milliseconds closed_within;
  } kCases[] = {
      {"garbage instead of the handshake",
       [](RawTlsClient& c) {
         ASSERT_EQ(c.InitiatePlain(), 0);
         // The framing is right and the content is not: a handshake record of 5 bytes that hold no
         // handshake message, then an application data record of 1 byte before any keys are
         // agreed.
         c.SendRaw(Hex("16 03 01 00 05 de ad be ef 00 17 03 03 00 01 ff"));
       },
       kTimeout},
      {"a version-1 message instead of the handshake",
       [](RawTlsClient& c) {
         ASSERT_EQ(c.InitiatePlain(), 0);
         // A whole version-1 header with a byte count of 8 and no body. Its first byte, 01, is no
         // TLS record type.
         c.SendRaw(Hex("01 00 02 00 00 02 00 08"));
       },
       kTimeout},
      {"a handshake that never ends", [](RawTlsClient& c) { ASSERT_EQ(c.InitiatePlain(), 0); },
       initiate_timeout + kTimeout},
      {"a handshake begun and left",
       [](RawTlsClient& c) {
         ASSERT_EQ(c.InitiatePlain(), 0);
         // The start of a plausible ClientHello: the record announces 0x0200, 512 bytes, and the
         // message in it 0x01fc, 508, but only 6 bytes follow. The server can find no error in
         // that, so the timer has to end it.
         c.SendRaw(Hex("16 03 01 02 00 01 00 01 fc 03 03"));
       },
       initiate_timeout + kTimeout},
      {"garbage inside TLS", [](RawTlsClient& c) { c.Open(); c.Send(Hex("de ad be ef 00 11 22 33 44 55")); }, kTimeout},
      {"a version-1 header inside TLS",
       [](RawTlsClient& c) { c.Open(); c.Send(Hex("01 00 02 00 00 02 00 08")); }, kTimeout},
      {"a message above the size limit inside TLS",
       [](RawTlsClient& c) {
         c.Open();
         // The header announces 0x07d0, 2000 bytes, but only 8 + 1200 are sent. The server
         // therefore has to refuse on the header alone; waiting for the whole message would not
         // end in time.
         c.Send(Hex("02 00 03 00 00 02 07 d0 " + std::string(2400, '0')));
       },
       kTimeout},
      {"a PDU that is no frame inside TLS",
       [](RawTlsClient& c) { c.Open(); c.Send(Hex("02 00 03 00 00 02 00 0d 02 80 00 00 83")); }, kTimeout},
      {"silence beyond the inactivity timer inside TLS", [](RawTlsClient& c) { c.Open(200); }, kTimeout},
      {"bytes after the session initiate that are no TLS",
       [](RawTlsClient& c) {
         // The initiate is 13 bytes long, 0x0d, and 8 more follow in the same send. They must be
         // taken as the start of the TLS stream, not dropped as a leftover of the plain part.
         c.SendRaw(Hex("02 00 00 00 00 01 00 0d 01 00 00 ea 60 de ad be ef de ad be ef"));
       },
       kTimeout},
  };
  // Opened before the first row and used after each one, so harm done to another session shows in
  // the row that caused it.
  auto good = Connect();
  const auto echo = Request(9, {7});
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    RawTlsClient bad(server_.Port());
    test.act(bad);
    EXPECT_TRUE(bad.ClosedWithin(test.closed_within));
    // Waits until the server has let go of the bad connection too; otherwise it could be counted
    // in the next row.
    EXPECT_TRUE(Eventually(kTimeout, [&] { return server_.Connections() == 1; })) << server_.Connections();
    EXPECT_EQ(good.Exchange(hart::Encode(echo), kTimeout), Expected(echo));
  }
}

// A version-2 session counts among the 8 once its handshake has succeeded.
// Connections without the key that initiate and then stay silent, or stop in
// the ClientHello, hold places for handshakes only: the oldest go as new ones
// come, and clients with the key still get all 8 sessions; a ninth is told
// all sessions are in use, in plain, in a version-2 header.
TEST_F(HartIpTls, KeylessClientsHoldNoSessions) {
  // Holds the connections open: a client destroyed early would free its place by itself and hide
  // whether the server makes room.
  std::vector<std::unique_ptr<RawTlsClient>> keyless;
  for (int i = 0; i < 10; ++i) {
    keyless.push_back(std::make_unique<RawTlsClient>(server_.Port()));
    ASSERT_EQ(keyless.back()->InitiatePlain(), 0);
    // The odd ones stop 6 bytes into a ClientHello announced as 512, the even ones send nothing
    // after the initiate, so both ways of stalling hold places.
    if (i % 2 == 1) keyless.back()->SendRaw(Hex("16 03 01 02 00 01 00 01 fc 03 03"));
  }
  // Places for 8 handshakes: the 2 that began first are gone.
  EXPECT_TRUE(keyless[0]->ClosedWithin(kTimeout));
  EXPECT_TRUE(keyless[1]->ClosedWithin(kTimeout));

  std::vector<std::unique_ptr<hart::HartIpTransport>> sessions;
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // A connection beside them for the keyless ones still trying.
    keyless.push_back(std::make_unique<RawTlsClient>(server_.Port()));
    // Accepted with status 0 even with the handshake places full, since the oldest waiting one
    // makes way.
    ASSERT_EQ(keyless.back()->InitiatePlain(), 0);
    // The first two sessions are version 1 and the other six use TLS: both kinds draw on the same
    // 8 places.
    if (i < 2) {
      sessions.push_back(std::make_unique<hart::HartIpTransport>(hart::HartIpOptions{.port = server_.Port()}));
      continue;
    }
    // The setup timeout bounds this, only as a failsafe.
    sessions.push_back(std::make_unique<hart::HartIpTransport>(
        hart::HartIpOptions{.port = server_.Port(), .psk = Key(i % 2 ? "plant-a" : "plant-b", i % 2 ? kKeyHex : kOtherKeyHex)}));
    // An exchange straight away shows that the session is really usable and was not pushed out by
    // the waiting handshakes.
    const auto echo = Request(9, {static_cast<std::uint8_t>(i)});
    EXPECT_EQ(sessions.back()->Exchange(hart::Encode(echo), kTimeout), Expected(echo));
  }
  RawTlsClient ninth(server_.Port());
  // The refusal comes in answer to the initiate, before TLS, because all places are held by
  // finished sessions now.
  EXPECT_EQ(ninth.InitiatePlain(), hart::ip::session_status::kAllSessionsInUse);
  EXPECT_TRUE(ninth.ClosedWithin(kTimeout));
}

// Places taken by others while a client was in its handshake: the session it
// finishes is closed (in TLS), and the one that took the place goes on.
TEST(HartIpTlsSessions, ClosesAHandshakeFinishedWhenTheSessionsAreTaken) {
  EchoDevice device;
  const auto key = Key("plant-a", kKeyHex);
  hart::HartIpServer server(device, {.port = 0, .max_sessions = 1,
                                     .tls = hart::tls::Context::Server(hart::tls::Keys({key}))});
  RawTlsClient late(server.Port());
  // Accepted because no session exists yet; an initiate alone reserves no place.
  ASSERT_EQ(late.InitiatePlain(), 0);
  // Runs through its whole handshake here and so takes the only place while `late` is still
  // between its initiate and its handshake.
  hart::HartIpTransport first({.port = server.Port(), .psk = key});
  // Both outcomes are fine: the client may finish its side before the server turns it down, or
  // meet the close on the way, which throws. What counts is checked below.
  try {
    late.Handshake(key);  // its end may finish first
  } catch (const std::exception&) {
  }
  EXPECT_TRUE(late.ClosedWithin(kTimeout));
  const auto echo = Request(9, {1});
  EXPECT_EQ(first.Exchange(hart::Encode(echo), kTimeout), hart::Encode(EchoDevice::Reply(echo), 0));
}

// A session initiate of a version above 2 is answered "version not
// supported" in a version-2 header: the newest this server speaks.
TEST_F(HartIpTls, AnswersAVersionAboveTwoWithTheVersionItSpeaks) {
  RawTlsClient client(server_.Port());
  // Version 3, sequence number 5 and 13 bytes in all; the inactivity time 0x0000ea60 is 60000 ms.
  // Apart from the version it is an ordinary initiate, so that nothing else can be the reason for
  // the refusal.
  client.SendRaw(Hex("03 00 00 00 00 05 00 0d 01 00 00 ea 60"));
  const auto answer = client.ReceivePlain();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->header.version, 2);
  EXPECT_EQ(answer->header.id, hart::ip::MessageId::SessionInitiate);
  EXPECT_EQ(answer->header.status, hart::ip::session_status::kVersionNotSupported);
  EXPECT_EQ(answer->header.sequence, 5);
  EXPECT_TRUE(client.ClosedWithin(kTimeout));
}

// ---------------------------------------------------------------------------
// Our server against an independent TLS client: openssl s_client, through a
// relay that opens the version-2 session in plain and then passes bytes
// through both ways.

// Accepts one connection, opens a version-2 session for it on the server in
// plain, then relays bytes both ways until either side closes.
class Relay {
 public:
  // ListenOnLoopback fills in port_, so port() is valid as soon as the constructor returns and a
  // client may connect before the thread has begun to accept.
  explicit Relay(std::uint16_t server_port) : listener_(ListenOnLoopback(port_)) {
    thread_ = std::thread([this, server_port] {
      pollfd waiting{listener_.get(), POLLIN, 0};
      // The limit of 10 seconds lets the thread end when no client ever comes; the destructor's
      // join would otherwise hang.
      if (::poll(&waiting, 1, 10000) <= 0) return;
      UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      UniqueFd server = ConnectToLoopback(server_port);
      const auto initiate = hart::ip::Encode({{.version = 2, .id = hart::ip::MessageId::SessionInitiate, .sequence = 1},
                                              hart::ip::EncodeSessionInitiate({1, 60000})});
      ::send(server.get(), initiate.data(), initiate.size(), MSG_NOSIGNAL);
      // The answer is an 8-byte header and a 5-byte body. It has to be taken off the stream here,
      // because the TLS client would read it as a broken record.
      const auto answer = ReadUntil(server.get(), kTimeout, [](const std::vector<std::uint8_t>& got) { return got.size() >= 13; });
      // Byte 3 of the header is the status; -1 tells a missing or short answer from any status. It
      // is stored before the first byte is relayed, so a test that has received an answer through
      // the relay can read it.
      initiate_status_ = answer.size() == 13 ? answer[3] : -1;
      for (;;) {
        pollfd ends[] = {{client.get(), POLLIN, 0}, {server.get(), POLLIN, 0}};
        if (::poll(ends, 2, 10000) <= 0) return;
        for (int from = 0; from < 2; ++from) {
          // Any event counts, a hang-up or an error as well: recv then returns 0 or less, and the
          // relay ends.
          if (!ends[from].revents) continue;
          std::uint8_t buffer[4096];
          const ssize_t n = ::recv(ends[from].fd, buffer, sizeof buffer, 0);
          // Leaving the thread's function closes both sockets, so the end of one side is passed on
          // to the other.
          if (n <= 0) return;
          ::send(ends[1 - from].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        }
      }
    });
  }
  // Joins first, because the thread uses the members. It ends when either side closes, so a client
  // still connected has to be stopped before the relay is destroyed.
  ~Relay() { thread_.join(); }
  std::uint16_t port() const { return port_; }
  int initiate_status() const { return initiate_status_; }

 private:
  // Declared before listener_, whose initializer writes to it; the other way round, the 0 here
  // would wipe out the port.
  std::uint16_t port_ = 0;
  UniqueFd listener_;
  // Written by the relay's thread and read by the test's, hence atomic.
  std::atomic<int> initiate_status_{-1};
  std::thread thread_;
};

// A program with its standard input and output on pipes the test holds.
class Piped {
 public:
  explicit Piped(std::vector<std::string> words) {
    int in[2], out[2];
    // O_CLOEXEC keeps the test's own ends out of the child. If the child inherited the writing end
    // of its own input, it would never see that input end. The copies made for descriptors 0 and 1
    // below do not carry the flag and stay open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The pointers lead into `words`, which must not change until the program has been started.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // posix_spawn returns the error number itself rather than -1, so anything but 0 is a failure.
    const int failed = ::posix_spawn(&pid_, words[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The child's ends are closed on this side first, so that reading its output ends when it
    // exits. The other two go into members before the throw below, whose destructors then close
    // them; ~Piped does not run for a constructor that throws, so pid_ at -1 does not reach kill.
    in_.Reset(in[1]);
    out_.Reset(out[0]);
    if (failed != 0) throw std::runtime_error("cannot start " + words[0]);
  }
  ~Piped() {
    // Ends the program's input first, then asks it to stop, and waits for it so that no zombie is
    // left.
    in_.Reset();
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  void Write(const std::vector<std::uint8_t>& bytes) {
    // The messages are small enough for the pipe to take in one piece, so a short write is treated
    // as a failure.
    ASSERT_EQ(::write(in_.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int out() const { return out_.get(); }

 private:
  pid_t pid_ = -1;
  UniqueFd in_, out_;
};

// Bytes 6 and 7 of the header are the length of the whole message, high byte first. Reading stops
// after 10 seconds at the latest, so callers check the size of what they got.
std::vector<std::uint8_t> WholeMessage(int fd) {
  return ReadUntil(fd, milliseconds(10000), [](const std::vector<std::uint8_t>& got) {
    return got.size() >= 8 && got.size() >= static_cast<std::size_t>(got[6] << 8 | got[7]);
  });
}

TEST_F(HartIpTls, AnswersAnIndependentTlsClientAsItAnswersVersion1) {
  const std::string openssl = "/usr/bin/openssl";
  if (::access(openssl.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << openssl << " (Debian's openssl package)";
  // The same request, command 0 with sequence number 2, for both versions; it differs in the
  // version byte alone, which is what allows the answers to be compared byte by byte.
  const auto pdu = [](std::uint8_t version) {
    hart::ip::Message request = hart::ip::Pdu(hart::ip::MessageType::Request, 2, Request(0));
    request.header.version = version;
    return hart::ip::Encode(request);
  };
  // Command 0 over version 1, for comparison.
  std::vector<std::uint8_t> over_version1;
  {
    UniqueFd plain = ConnectToLoopback(server_.Port());
    const auto initiate = hart::ip::Encode({{.id = hart::ip::MessageId::SessionInitiate, .sequence = 1},
                                            hart::ip::EncodeSessionInitiate({1, 60000})});
    ::send(plain.get(), initiate.data(), initiate.size(), MSG_NOSIGNAL);
    // The initiate's answer, 8 + 5 bytes, must be read before the request is sent; otherwise the
    // next read could return it in place of the PDU's answer.
    ASSERT_EQ(WholeMessage(plain.get()).size(), 13u);
    const auto request = pdu(1);
    ::send(plain.get(), request.data(), request.size(), MSG_NOSIGNAL);
    over_version1 = WholeMessage(plain.get());
  }
  // Longer than a bare header, so the comparison below covers a real reply and not two empty ones.
  ASSERT_GT(over_version1.size(), 8u);

  const struct {
    const char* what;
    std::vector<std::string> options;
  } kClients[] = {
      {"TLS 1.2, PSK-AES128-GCM-SHA256", {"-tls1_2", "-cipher", "PSK-AES128-GCM-SHA256"}},
      {"TLS 1.3", {"-tls1_3"}},
  };
  for (const auto& test : kClients) {
    SCOPED_TRACE(test.what);
    // Declared before the client, so it is destroyed after it: stopping the program closes its
    // connection, which ends the relay's thread and lets the join return.
    Relay relay(server_.Port());
    // -quiet keeps session details out of the standard output, leaving the decrypted bytes alone
    // there. -nocommands stops s_client from taking certain letters in its input as commands,
    // which binary messages could contain.
    std::vector<std::string> words{openssl, "s_client", "-connect", "127.0.0.1:" + std::to_string(relay.port()),
                                   "-psk_identity", "plant-a", "-psk", kKeyHex, "-quiet", "-nocommands"};
    words.insert(words.end(), test.options.begin(), test.options.end());
    Piped client(words);
    // Sent without waiting for the handshake: the pipe holds the bytes until the program reads
    // them.
    client.Write(pdu(2));
    const auto answer = WholeMessage(client.out());
    EXPECT_EQ(relay.initiate_status(), 0);
    ASSERT_EQ(answer.size(), over_version1.size()) << ToHex(answer);
    EXPECT_EQ(answer[0], 2);  // the version
    // From the second byte on, header and body must equal the version-1 answer, the sequence
    // number and the length included.
    EXPECT_EQ(ToHex(std::vector<std::uint8_t>(answer.begin() + 1, answer.end())),
              ToHex(std::vector<std::uint8_t>(over_version1.begin() + 1, over_version1.end())));
  }
}

}  // namespace
}  // namespace hart_test
