// The web interface's API against the simulated transmitter, through an HTTP
// client on an ephemeral loopback port: the token, the menus, writes that
// reach the device or are refused with the range, method dialogs, windows
// that wait for each other, and a stored configuration edited offline.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/configuration.h"
#include "services/method_roles.h"
#include "services/session.h"
#include "sim/transmitter.h"
#include "tools/ui_server.h"
#include "scratch.h"
#include "../plugin_under_test.h"

namespace {

using nlohmann::json;

// An answer's status and JSON body. No answer at all, or a body that is no
// JSON, fails the test that asked (status 0, a null body) rather than
// crashing the whole run.
std::pair<int, json> Answer(const httplib::Result& response, const std::string& what) {
  if (!response) {
    ADD_FAILURE() << what << ": no answer (" << httplib::to_string(response.error()) << ")";
    return {0, json()};
  }
  json body = json::parse(response->body, nullptr, false);
  if (body.is_discarded()) {
    ADD_FAILURE() << what << ": the answer is no JSON: " << response->body;
    return {response->status, json()};
  }
  return {response->status, body};
}

// Delays that end only when the test says: each waits until it is answered
// or ended by EndOne(); the seconds each asked for are kept.
class HeldDelays final : public tools::DelayClock {
 public:
  void Wait(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, std::chrono::seconds seconds,
            const std::function<bool()>& answered) override {
    std::uint64_t mine = 0;
    {
      const std::lock_guard own(mutex_);
      asked_.push_back(seconds.count());
      mine = asked_.size();
    }
    // Looks again now and then: EndOne does not take the host's lock.
    while (!answered() && ended_.load() < mine) changed.wait_for(lock, std::chrono::milliseconds(5));
  }
  void EndOne() { ++ended_; }
  std::vector<std::int64_t> Asked() const {
    const std::lock_guard own(mutex_);
    return asked_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::int64_t> asked_;
  std::atomic<std::uint64_t> ended_{0};
};

class UiApi : public tools_test::ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    services::SessionOptions options = test_support::Options();
    options.simulated = transmitter;
    session.emplace(test_support::Library().CreateDataModel(), nullptr, options);
    tools::UiOptions ui;
    ui.files = tools::FindUiFolder();
    ui.configurations = root_;
    ui.info = test_support::Library().CreateKernelInformation();
    ui.plugin.project = test_support::Library().ProjectName();
    ui.plugin.device = *services::IdentityFromProjectName(ui.plugin.project);
    ui.delay_clock = delays;
    server.emplace(*session, ui);
    port = server->Bind("127.0.0.1", 0);
    server->Start();
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(30, 0);
  }
  void TearDown() override {
    server.reset();
    ScratchFolder::TearDown();
  }

  httplib::Headers Window(const std::string& window = "tab-1") {
    return {{"X-Token", server->Token()}, {"X-Window", window}};
  }
  json Get(const std::string& path) {
    auto [status, body] = Answer(client->Get(path.c_str(), Window()), path);
    EXPECT_EQ(status, 200) << path << ": " << body.dump();
    return body;
  }
  std::pair<int, json> Post(const std::string& path, const json& body, const std::string& window = "tab-1") {
    return Answer(client->Post(path.c_str(), Window(window), body.dump(), "application/json"), path);
  }
  static json Entry(const json& menu, const std::string& name) {
    for (const json& entry : menu["entries"])
      if (entry["name"] == name) return entry;
    ADD_FAILURE() << "no entry " << name;
    return {};
  }
  static json Variable(const json& variables, const std::string& name) {
    for (const json& variable : variables)
      if (variable["variable"] == name) return variable;
    ADD_FAILURE() << "no variable " << name << " in " << variables.dump();
    return {};
  }

  // Waits (with the server's long poll) until the job shows a prompt other
  // than `seen`, or has ended.
  json NextPrompt(std::int64_t seen) {
    std::int64_t generation = -1;
    for (int polls = 0; polls < 20; ++polls) {
      const json changes = Get("/api/changes?since=" + std::to_string(generation));
      generation = changes.value("generation", std::int64_t{-1});
      const json& job = changes["job"];
      if (!job.value("running", false)) return job;
      if (job.contains("prompt") && job["prompt"]["id"] != seen) return job;
    }
    ADD_FAILURE() << "the job showed no new prompt";
    return {};
  }

  std::shared_ptr<HeldDelays> delays = std::make_shared<HeldDelays>();
  std::shared_ptr<sim::Transmitter> transmitter = std::make_shared<sim::Transmitter>();
  std::optional<services::DeviceSession> session;
  std::optional<tools::UiServer> server;
  std::uint16_t port = 0;
  std::unique_ptr<httplib::Client> client;
};

TEST(UiToken, ComparesWholeTokens) {
  const std::string token = tools::RandomToken();
  EXPECT_EQ(token.size(), 32u);
  EXPECT_NE(token, tools::RandomToken());
  EXPECT_TRUE(tools::SameToken(token, token));
  for (const std::string& other : {std::string(), token.substr(0, 31), token + "0", std::string(32, '0')})
    EXPECT_FALSE(tools::SameToken(other, token)) << other;
  EXPECT_FALSE(tools::SameToken("", ""));
}

// The page's files come without a token; every API call needs it.
TEST_F(UiApi, RefusesCallsWithoutTheToken) {
  struct Case {
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {{{}, 401}, {{{"X-Token", "0123"}}, 403}, {{{"X-Token", server->Token()}}, 200}};
  for (const Case& c : cases) {
    for (const char* path : {"/api/info", "/api/menu?name=root_menu", "/api/status"}) {
      auto response = client->Get(path, c.headers);
      ASSERT_TRUE(response);
      EXPECT_EQ(response->status, c.status) << path;
    }
    auto write = client->Post("/api/write", c.headers, R"({"variable":"empty_value","value":"5"})", "application/json");
    ASSERT_TRUE(write);
    EXPECT_EQ(write->status, c.status);
  }
  EXPECT_EQ(session->DeviceValue("empty_value").ToNumber(), 5.0);  // the one call with the token
  auto token_in_query = client->Get(("/api/info?token=" + server->Token()).c_str());
  ASSERT_TRUE(token_in_query);
  EXPECT_EQ(token_in_query->status, 200);
  auto page = client->Get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("app.js"), std::string::npos);
}

// What another site or program on the machine may send is refused, each
// before it reaches the device: a Host that is not this server's (a name
// made to point here), a call from another site's page, a change that is no
// JSON or carries the token in its address, a body too large to be read,
// and a file name too long, answered without the name or the folder.
TEST_F(UiApi, RefusesWhatOnlyAnotherSiteSends) {
  const std::string here = "127.0.0.1:" + std::to_string(port);
  const std::string write = R"({"variable":"empty_value","value":"7"})";
  const std::string long_name(100000, 'a');
  struct Case {
    const char* what;
    std::string path;
    httplib::Headers headers;  // besides X-Window
    std::string body;          // empty: a GET
    std::string type = "application/json";
    int status;
  };
  const httplib::Headers token = {{"X-Token", server->Token()}};
  const auto with = [&](httplib::Headers more) {
    more.insert(token.begin(), token.end());
    return more;
  };
  const Case cases[] = {
      {"another Host", "/api/info", with({{"Host", "rebound.example:" + std::to_string(port)}}), "", "", 421},
      {"another port in Host", "/api/info", with({{"Host", "127.0.0.1:1"}}), "", "", 421},
      {"another site's Origin", "/api/write", with({{"Origin", "http://other.example"}}), write, "application/json", 403},
      {"another port's Origin", "/api/write", with({{"Origin", "http://127.0.0.1:1"}}), write, "application/json", 403},
      {"a cross-site fetch", "/api/write", with({{"Sec-Fetch-Site", "cross-site"}}), write, "application/json", 403},
      {"a text/plain body", "/api/write", token, write, "text/plain", 415},
      {"a form", "/api/write", token, "variable=empty_value&value=7", "application/x-www-form-urlencoded", 415},
      {"the token in a change's address", "/api/write?token=" + server->Token(), {}, write, "application/json", 400},
      {"a body over 1 MB without the token", "/api/write", {},
       R"({"variable":"empty_value","value":"7","x":")" + std::string(2 << 20, 'x') + "\"}", "application/json", 413},
      {"a 100 KB file name", "/api/config/save", token, json({{"file", long_name + ".json"}}).dump(), "application/json",
       400},
      {"an unknown name, echoed cut", "/api/write", token, json({{"variable", long_name}, {"value", "1"}}).dump(),
       "application/json", 404},
      // What this server's own page sends passes.
      {"localhost", "/api/info", with({{"Host", "localhost:" + std::to_string(port)}}), "", "", 200},
      {"[::1]", "/api/info", with({{"Host", "[::1]:" + std::to_string(port)}}), "", "", 200},
      {"the page's Origin", "/api/info", with({{"Origin", "http://" + here}, {"Sec-Fetch-Site", "same-origin"}}), "",
       "", 200},
      {"a JSON change with a charset", "/api/write", with({{"Origin", "http://" + here}}),
       R"({"variable":"empty_value","value":"8"})", "application/json; charset=utf-8", 200},
  };
  for (const Case& c : cases) {
    httplib::Headers headers = c.headers;
    headers.emplace("X-Window", "tab-1");
    httplib::Client fresh("127.0.0.1", port);  // a refused body may end the connection
    fresh.set_read_timeout(30, 0);
    const auto answer = c.body.empty() ? fresh.Get(c.path.c_str(), headers)
                                       : fresh.Post(c.path.c_str(), headers, c.body, c.type.c_str());
    ASSERT_TRUE(answer) << c.what << ": " << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, c.status) << c.what << ": " << answer->body;
    EXPECT_LT(answer->body.size(), 1000u) << c.what;
    EXPECT_EQ(answer->body.find(root_.string()), std::string::npos) << c.what << ": " << answer->body;
  }
  EXPECT_EQ(session->DeviceValue("empty_value").ToNumber(), 8.0);  // only the page's own write
  EXPECT_TRUE(std::filesystem::is_empty(root_));
}

// The page trades the token of its address for a cookie only this server's
// pages send; every answer forbids framing, sniffing and referrers.
TEST_F(UiApi, TheTokenBecomesAnHttpOnlyCookie) {
  auto refused = client->Post("/api/session", {{"X-Token", "0123"}}, "{}", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_FALSE(refused->has_header("Set-Cookie"));
  auto traded = client->Post("/api/session", Window(), "{}", "application/json");
  ASSERT_TRUE(traded);
  ASSERT_EQ(traded->status, 200);
  const std::string cookie = traded->get_header_value("Set-Cookie");
  const std::string name = "ktx_token_" + std::to_string(port);
  EXPECT_EQ(cookie, name + "=" + server->Token() + "; Path=/; HttpOnly; SameSite=Strict");
  const httplib::Headers with_cookie = {{"Cookie", "other=1; " + name + "=" + server->Token()}, {"X-Window", "w"}};
  auto info = client->Get("/api/info", with_cookie);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, 200);
  auto written = client->Post("/api/write", with_cookie, R"({"variable":"empty_value","value":"9"})", "application/json");
  ASSERT_TRUE(written);
  EXPECT_EQ(written->status, 200) << written->body;
  auto other_port = client->Get("/api/info", {{"Cookie", "ktx_token_1=" + server->Token()}});
  ASSERT_TRUE(other_port);
  EXPECT_EQ(other_port->status, 401);

  for (const char* path : {"/index.html", "/api/info"}) {
    auto answer = client->Get(path, Window());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->get_header_value("Referrer-Policy"), "no-referrer") << path;
    EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff") << path;
    EXPECT_EQ(answer->get_header_value("Content-Security-Policy"), "default-src 'self'; frame-ancestors 'none'")
        << path;
  }
}

// Saved configurations get the mode the umask leaves, like any other file.
TEST_F(UiApi, SavedFilesHonourTheUmask) {
  for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{077, 0600}, {022, 0644}, {002, 0664}}) {
    const mode_t before = ::umask(mask);
    const std::string file = "mask" + std::to_string(mask) + ".json";
    const int status = Post("/api/config/save", {{"file", file}}).first;
    ::umask(before);
    ASSERT_EQ(status, 200);
    struct stat saved {};
    ASSERT_EQ(::stat((root_ / file).c_str(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 0777, mode) << file;
  }
}

// A write the device refuses is told in the device's words with the value
// given, and what the page shows is what the device kept. A text the device
// cannot hold is refused before anything is sent.
TEST_F(UiApi, ARefusedWriteShowsWhatTheDeviceKept) {
  const json before = Get("/api/variable?name=empty_value");
  transmitter->SetWriteProtect(true);
  auto [status, body] = Post("/api/write", {{"variable", "empty_value"}, {"value", "33"}});
  ASSERT_EQ(status, 200) << body.dump();
  EXPECT_EQ(body["job"]["result"], "failed");
  const std::string error = body["job"]["error"];
  EXPECT_NE(error.find("\"33\""), std::string::npos) << error;
  EXPECT_NE(error.find("(response code 7)"), std::string::npos) << error;
  EXPECT_NE(error.find("it keeps " + before["value"].get<std::string>()), std::string::npos) << error;
  EXPECT_EQ(body["value"], before["value"]);
  EXPECT_EQ(Get("/api/variable?name=empty_value")["value"], before["value"]);
  transmitter->SetWriteProtect(false);

  auto [refused, why] = Post("/api/write", {{"variable", "tag"}, {"value", "TANK\xC3\x89"}});
  EXPECT_EQ(refused, 400);
  EXPECT_NE(why["error"].get<std::string>().find("'\xC3\x89' cannot be stored in tag: HART packed ASCII holds"), std::string::npos)
      << why.dump();
  auto [written, tag] = Post("/api/write", {{"variable", "tag"}, {"value", "tank-7"}});
  ASSERT_EQ(written, 200);
  EXPECT_EQ(tag["job"]["result"], "written") << tag.dump();
  EXPECT_EQ(Get("/api/status")["header"]["tag"].get<std::string>().substr(0, 6), "TANK-7");
}

// Whatever a request carries, the answer is a refusal with a reason, never a
// server failure, and the device is not touched.
TEST_F(UiApi, MalformedRequestsAreRefusedWithAReason) {
  struct Case {
    const char* path;
    std::string body;  // empty: a GET
    int status;
  };
  const Case cases[] = {
      {"/api/write", "[1,2]", 400},
      {"/api/write", "\"empty_value\"", 400},
      {"/api/write", "{\"variable\":", 400},
      {"/api/write", R"({"variable":5,"value":"5"})", 400},
      {"/api/write", R"({"variable":"empty_value","value":5})", 400},
      {"/api/write", "{\"variable\":\"empty\xff\xfe\",\"value\":\"5\"}", 400},  // no UTF-8: nlohmann refuses it
      {"/api/run", R"({"method":["switch_simulation"]})", 400},
      {"/api/config/save", R"({"file":"a.json","force":"yes"})", 400},
      {"/api/answer", R"({"prompt":1e300,"answer":"1"})", 409},  // nothing is asked
      {"/api/menu?name=root\xff\xfe", "", 404},
      {"/api/changes?since=lots", "", 400},
      {"/api/changes?since=99999999999999999999", "", 400},
  };
  for (const Case& c : cases) {
    auto response = c.body.empty() ? client->Get(c.path, Window())
                                    : client->Post(c.path, Window(), c.body, "application/json");
    ASSERT_TRUE(response) << c.path << " " << c.body;
    EXPECT_EQ(response->status, c.status) << c.path << " " << c.body << ": " << response->body;
    const json answer = json::parse(response->body, nullptr, false);
    EXPECT_TRUE(answer.is_object() && answer["error"].is_string()) << c.path << ": " << response->body;
  }
  EXPECT_EQ(session->DeviceValue("empty_value").ToNumber(), 0.0);
  // A prompt number beyond what a whole number holds is refused, not narrowed.
  ASSERT_TRUE(Post("/api/run", {{"method", "switch_simulation"}}).second["job"]["running"]);
  auto [status, body] = Post("/api/answer", json::parse(R"({"prompt":18446744073709551615,"answer":"0"})"));
  EXPECT_EQ(status, 400) << body.dump();
  auto [fraction, fraction_body] = Post("/api/answer", json::parse(R"({"prompt":1.5,"answer":"0"})"));
  EXPECT_EQ(fraction, 400) << fraction_body.dump();
}

TEST_F(UiApi, MenusCarryLabelsValuesAndWhatMayBeEdited) {
  const json root = Get("/api/menu?name=root_menu");
  EXPECT_EQ(root["label"], "Online");
  EXPECT_EQ(Entry(root, "matrix_parameters")["kind"], "menu");
  const json calibration = Get("/api/menu?name=CALIBRATION");
  EXPECT_EQ(calibration["label"], "CALIBRATION");
  const json empty = Entry(calibration, "empty_value");
  EXPECT_EQ(empty["label"], "EMPTY CALIBRATION");
  EXPECT_EQ(empty["value"], "0.00 %");
  EXPECT_FALSE(empty["read_only"]);
  EXPECT_TRUE(Entry(calibration, "measured_parameter")["read_only"]);  // its handling is read only
  EXPECT_EQ(Entry(Get("/api/menu?name=CALIBRATION&lang=de"), "current_low_limit")["value"], "AUS");

  const json editor = Get("/api/variable?name=empty_value")["editor"];
  EXPECT_EQ(editor["kind"], "number");
  EXPECT_EQ(editor["range"], "-9999 .. 9999");
  const json alarm = Get("/api/variable?name=alarm_selection_code_1")["editor"];
  EXPECT_EQ(alarm["kind"], "enumeration");
  EXPECT_FALSE(alarm["choices"].empty());
  EXPECT_EQ(Get("/api/variable?name=tag")["editor"]["kind"], "text");
  EXPECT_EQ(Answer(client->Get("/api/menu?name=no_such_menu", Window()), "no_such_menu").first, 404);
}

TEST_F(UiApi, AWriteReachesTheDeviceAndOutOfRangeValuesAreRefusedWithTheRange) {
  auto [status, written] = Post("/api/write", {{"variable", "empty_value"}, {"value", "12.5"}});
  ASSERT_EQ(status, 200) << written.dump();
  EXPECT_EQ(written["job"]["result"], "written");
  EXPECT_EQ(written["value"], "12.50 %");
  EXPECT_EQ(session->DeviceValue("empty_value").ToNumber(), 12.5);
  EXPECT_EQ(Entry(Get("/api/menu?name=CALIBRATION"), "empty_value")["value"], "12.50 %");

  for (const char* value : {"10000", "-10000.5"}) {
    auto [refused, body] = Post("/api/write", {{"variable", "empty_value"}, {"value", value}});
    EXPECT_EQ(refused, 400) << value;
    EXPECT_EQ(body["range"], "-9999 .. 9999");
    EXPECT_NE(body["error"].get<std::string>().find("empty_value"), std::string::npos);
  }
  EXPECT_EQ(Post("/api/write", {{"variable", "empty_value"}, {"value", "lots"}}).first, 400);
  EXPECT_EQ(Post("/api/write", {{"variable", "measured_parameter"}, {"value", "3"}}).first, 403);
  EXPECT_EQ(session->DeviceValue("empty_value").ToNumber(), 12.5);
}

// switch_simulation asks with a list, sim_level for values until the user
// stops; a cancel ends the entry (its normal end), the value entered before
// stays written, and the page is told the transmitter is still simulating.
TEST_F(UiApi, MethodDialogsRoundTripAndCancel) {
  json job = Post("/api/run", {{"method", "switch_simulation"}}).second["job"];
  ASSERT_TRUE(job["running"]) << job.dump();
  ASSERT_EQ(job["prompt"]["kind"], "select");
  EXPECT_EQ(job["prompt"]["options"], json({"OFF", "ON"}));
  job = Post("/api/answer", {{"prompt", job["prompt"]["id"]}, {"answer", "1"}}).second["job"];
  EXPECT_FALSE(job["running"]);
  EXPECT_EQ(job["result"], "completed");
  EXPECT_EQ(session->DeviceValue("switch_sim").ToNumber(), 1.0);

  job = Post("/api/run", {{"method", "sim_level"}}).second["job"];
  ASSERT_EQ(job["prompt"]["kind"], "value") << job.dump();
  EXPECT_EQ(job["prompt"]["variable"], "sim_level_volume_local");
  const json first = job["prompt"];
  auto [refused, why] = Post("/api/answer", {{"prompt", first["id"]}, {"answer", "abc"}});
  EXPECT_EQ(refused, 400);
  EXPECT_EQ(why["job"]["prompt"]["id"], first["id"]);  // still asked
  job = Post("/api/answer", {{"prompt", first["id"]}, {"answer", "50"}}).second["job"];
  ASSERT_TRUE(job["running"]) << job.dump();
  ASSERT_NE(job["prompt"]["id"], first["id"]);
  EXPECT_EQ(Post("/api/answer", {{"prompt", first["id"]}, {"answer", "60"}}).first, 400);  // an old question
  job = Post("/api/answer", {{"prompt", job["prompt"]["id"]}, {"cancel", true}}).second["job"];
  EXPECT_FALSE(job["running"]);
  EXPECT_EQ(job["result"], "stopped");
  ASSERT_FALSE(job["messages"].empty());
  EXPECT_EQ(job["messages"].back(),
            "the transmitter is still simulating: its outputs follow the simulated values until switch_simulation "
            "switches simulation OFF");
  EXPECT_EQ(session->DeviceValue("simulation_level").ToNumber(), 50.0);
  EXPECT_EQ(Get("/api/status")["simulation"], "ON ");
}

// A live display: the page is told the delay's seconds, the method waits
// that long on the clock and no longer, then reads the device again and
// shows the new value; stopping it offers the reset, declined here.
TEST_F(UiApi, ALiveDisplayWaitsItsDelayThenReadsAgain) {
  transmitter->RaiseDiagnostic(1201);
  json job = Post("/api/run", {{"method", "last_diag_meth"}}).second["job"];
  ASSERT_TRUE(job.value("running", false)) << job.dump();
  ASSERT_EQ(job["prompt"]["kind"], "delay") << job.dump();
  EXPECT_EQ(job["prompt"]["seconds"], 3);
  EXPECT_NE(job["prompt"]["text"].get<std::string>().find("1201"), std::string::npos) << job.dump();
  EXPECT_EQ(delays->Asked(), (std::vector<std::int64_t>{3}));

  // The device's diagnostic changes while the display waits; the delay's
  // end brings the next reading.
  transmitter->RaiseDiagnostic(1305);
  const std::uint64_t frames = transmitter->Answered();
  const std::int64_t first = job["prompt"]["id"];
  delays->EndOne();
  job = NextPrompt(first);
  ASSERT_TRUE(job.value("running", false)) << job.dump();
  ASSERT_EQ(job["prompt"]["kind"], "delay") << job.dump();
  EXPECT_NE(job["prompt"]["text"].get<std::string>().find("1305"), std::string::npos) << job.dump();
  EXPECT_EQ(transmitter->Answered(), frames + 1);  // one read of the parameter
  EXPECT_EQ(delays->Asked(), (std::vector<std::int64_t>{3, 3}));

  // Stopped during its delay: the reset is offered and declined.
  job = Post("/api/answer", {{"prompt", job["prompt"]["id"]}, {"cancel", true}}).second["job"];
  ASSERT_TRUE(job.contains("prompt")) << job.dump();
  ASSERT_EQ(job["prompt"]["kind"], "select") << job.dump();
  job = Post("/api/answer", {{"prompt", job["prompt"]["id"]}, {"answer", "0"}}).second["job"];
  EXPECT_FALSE(job.value("running", true)) << job.dump();
  EXPECT_EQ(transmitter->Answered(), frames + 1);  // nothing written back
  EXPECT_EQ(delays->Asked().size(), 2u);
}

// The trend reads the trend menu's variables from the device on every call,
// each with its label and unit, and leaves the device alone while a method
// runs.
TEST_F(UiApi, TheTrendReadsTheDeviceUnlessAMethodRuns) {
  const json menu = Get("/api/menu?name=menuObserveTrend");
  std::vector<std::string> shown;
  for (const json& entry : menu["entries"])
    if (entry.contains("name")) shown.push_back(entry["name"]);

  std::uint64_t frames = transmitter->Answered();
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    const json trend = Get("/api/trend");
    EXPECT_EQ(trend["read"], true);
    EXPECT_GT(transmitter->Answered(), frames);
    frames = transmitter->Answered();
    ASSERT_TRUE(trend["values"].is_array() && !trend["values"].empty()) << trend.dump();
    std::vector<std::string> names;
    for (const json& value : trend["values"]) {
      names.push_back(value["name"]);
      EXPECT_TRUE(value["value"].is_number()) << value.dump();
      EXPECT_FALSE(value["label"].get<std::string>().empty()) << value.dump();
    }
    EXPECT_EQ(names, shown) << "the trend's variables are the trend menu's";
    for (const json& value : trend["values"]) {
      if (value["name"] == "measured_parameter") {
        EXPECT_EQ(value["unit"], "%");
        EXPECT_NEAR(value["value"].get<double>(), transmitter->Measured().measured, 1.0);
      }
      if (value["name"] == "temperature_value") {
        EXPECT_NEAR(value["value"].get<double>(), transmitter->Measured().temperature, 1.0);
      }
    }
  }

  const json job = Post("/api/run", {{"method", "switch_simulation"}}).second["job"];
  ASSERT_TRUE(job.value("running", false)) << job.dump();
  const std::uint64_t during = transmitter->Answered();
  const json trend = Get("/api/trend");
  EXPECT_EQ(trend["read"], false);
  EXPECT_EQ(transmitter->Answered(), during);
  EXPECT_EQ(Post("/api/answer", {{"prompt", job["prompt"]["id"]}, {"cancel", true}}).first, 200);
}

// The page's method list: the methods a user starts, each with its label,
// none of the actions and hooks the host runs by itself; each one listed
// starts from the page.
TEST_F(UiApi, TheMethodListHoldsWhatAUserStarts) {
  const json groups = Get("/api/methods")["groups"];
  ASSERT_TRUE(groups.is_array() && !groups.empty()) << groups.dump();
  json methods = json::array();
  for (const json& group : groups)
    for (const json& method : group["methods"]) methods.push_back(method);
  std::vector<std::string> names;
  for (const json& method : methods) {
    const std::string name = method["name"];
    names.push_back(name);
    EXPECT_NE(method["label"], name);
    for (const char* hook : {"__KTX__pre_", "__KTX__post_", "pre_edit_", "post_edit_", "meth_", "rewrite_", "abort_"})
      EXPECT_NE(name.rfind(hook, 0), 0u) << name << " is run by the host, not by a user";
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "switch_simulation"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "last_diag_meth"), names.end());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    json job = Post("/api/run", {{"method", name}}).second["job"];
    EXPECT_EQ(job["name"], name) << job.dump();
    // Cancel whatever it asks until it ends.
    for (int asked = 0; asked < 10 && job.value("running", false); ++asked) {
      if (!job.contains("prompt")) {
        job = NextPrompt(-1);
        continue;
      }
      job = Post("/api/answer", {{"prompt", job["prompt"]["id"]}, {"cancel", true}}).second["job"];
    }
    EXPECT_FALSE(job.value("running", true)) << job.dump();
  }
}

TEST_F(UiApi, AMethodInOneWindowBlocksWritesFromAnother) {
  const json job = Post("/api/run", {{"method", "switch_simulation"}}, "tab-1").second["job"];
  ASSERT_TRUE(job["running"]);
  const json before = Get("/api/changes?since=-1");
  EXPECT_EQ(before["job"]["owner"], "tab-1");

  auto [status, body] = Post("/api/write", {{"variable", "empty_value"}, {"value", "7"}}, "tab-2");
  EXPECT_EQ(status, 409);
  EXPECT_EQ(body["error"], "another window is running SIMULATION (switch_simulation); changes wait until it ends");
  EXPECT_EQ(Post("/api/run", {{"method", "sim_level"}}, "tab-2").first, 409);
  EXPECT_EQ(Post("/api/answer", {{"prompt", job["prompt"]["id"]}, {"answer", "0"}}, "tab-2").first, 403);
  EXPECT_EQ(Post("/api/answer", {{"prompt", job["prompt"]["id"]}, {"cancel", true}}, "tab-1").first, 200);

  // Once it ended the other window writes, and a window waiting for changes
  // hears of it.
  const std::int64_t generation = Get("/api/changes?since=-1")["generation"];
  EXPECT_EQ(Post("/api/write", {{"variable", "empty_value"}, {"value", "7"}}, "tab-2").first, 200);
  EXPECT_GT(Get("/api/changes?since=" + std::to_string(generation))["generation"].get<std::int64_t>(), generation);
  EXPECT_EQ(session->DeviceValue("empty_value").ToNumber(), 7.0);
}

// Windows starting jobs at the same moment, on every endpoint that starts
// one: each answer is a start (200) or "busy" (409), a job that waits for an
// answer is started once however many ask, and the server answers afterwards.
TEST_F(UiApi, JobsStartedAtOnceFromManyWindowsStartOneAtATime) {
  ASSERT_EQ(Post("/api/config/save", {{"file", "tank.json"}}).first, 200);
  struct Case {
    const char* path;
    json body;
    const char* kind;
    const char* result;  // of a job that ended; null: it asks and stays running
  };
  const Case cases[] = {
      {"/api/run", {{"method", "switch_simulation"}}, "method", nullptr},
      {"/api/edit", {{"variable", "empty_value"}}, "edit", "ready"},
      {"/api/write", {{"variable", "empty_value"}, {"value", "7"}}, "write", "written"},
      {"/api/download", {{"file", "tank.json"}}, "download", "downloaded"},
      {"/api/upload", json::object(), "upload", "uploaded"},
  };
  // Four at once: the server's listen queue holds five connections waiting to
  // be taken.
  constexpr int kWindows = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<int> statuses(kWindows, 0);
    std::vector<json> answers(kWindows);
    std::vector<httplib::Headers> headers;
    for (int i = 0; i < kWindows; ++i) headers.push_back(Window("tab-" + std::to_string(i)));
    std::latch ready(kWindows);
    std::vector<std::thread> windows;
    for (int i = 0; i < kWindows; ++i)
      windows.emplace_back([&, i] {
        httplib::Client window("127.0.0.1", port);
        window.set_read_timeout(60, 0);
        ready.arrive_and_wait();
        std::tie(statuses[i], answers[i]) =
            Answer(window.Post(c.path, headers[i], c.body.dump(), "application/json"), c.path);
      });
    for (std::thread& window : windows) window.join();

    int started = 0;
    std::string owner;
    for (int i = 0; i < kWindows; ++i) {
      const json& answer = answers[i];
      ASSERT_TRUE(answer.is_object()) << "window " << i << " answered " << statuses[i];
      if (statuses[i] == 409) {
        EXPECT_EQ(answer["busy"], true) << answer.dump();
        continue;
      }
      ASSERT_EQ(statuses[i], 200) << "window " << i << ": " << answer.dump();
      ++started;
      const json& job = answer["job"];
      ASSERT_TRUE(job.is_object()) << answer.dump();
      EXPECT_EQ(job["kind"], c.kind);
      if (c.result && !job["running"].get<bool>()) {
        EXPECT_EQ(job["result"], c.result) << job.dump();
      }
      if (!c.result) {
        EXPECT_EQ(job["owner"], "tab-" + std::to_string(i));
        owner = job["owner"];
      }
    }
    EXPECT_GE(started, 1);
    if (!c.result) {
      EXPECT_EQ(started, 1);  // the job waits for its answer: every other window was refused
    }

    // The server still answers; the job that asks is cancelled by its window,
    // and the next round starts once no job runs.
    json job = Get("/api/changes?since=-1")["job"];
    ASSERT_TRUE(job.is_object());
    if (!c.result) {
      ASSERT_TRUE(job["prompt"].is_object()) << job.dump();
      auto [cancelled, body] = Post("/api/answer", {{"prompt", job["prompt"]["id"]}, {"cancel", true}}, owner);
      EXPECT_EQ(cancelled, 200) << body.dump();
    }
    for (json changes = Get("/api/changes?since=-1"); changes["job"]["running"] == true;)
      changes = Get("/api/changes?since=" + std::to_string(changes["generation"].get<std::int64_t>()));
  }
  EXPECT_EQ(session->DeviceValue("empty_value").ToNumber(), 0.0);  // written 7, then the download's 0
}

// A configuration saved from the device, then compared with the device after
// a write: the written variable differs, shown as a person reads it.
TEST_F(UiApi, ConfigurationsAreSavedComparedAndPrinted) {
  auto [saved, body] = Post("/api/config/save", {{"file", "tank.json"}});
  ASSERT_EQ(saved, 200) << body.dump();
  EXPECT_TRUE(std::filesystem::exists(root_ / "tank.json"));
  EXPECT_EQ(Post("/api/config/save", {{"file", "tank.json"}}).first, 409);  // exists
  for (const char* name : {"../tank.json", "tank", "/etc/x.json", ""})
    EXPECT_EQ(Post("/api/config/save", {{"file", name}}).first, 400) << name;
  EXPECT_EQ(Get("/api/configs")["files"], json({"tank.json"}));

  json same = Post("/api/config/compare", {{"file", "tank.json"}}).second;
  EXPECT_TRUE(same["differences"].empty()) << same.dump();
  ASSERT_EQ(Post("/api/write", {{"variable", "empty_value"}, {"value", "21"}}).first, 200);
  const json differ = Post("/api/config/compare", {{"file", "tank.json"}}).second;
  ASSERT_EQ(differ["differences"].size(), 1u) << differ.dump();
  EXPECT_EQ(differ["differences"][0]["variable"], "empty_value");
  EXPECT_EQ(differ["differences"][0]["stored"], "0.00 %");
  EXPECT_EQ(differ["differences"][0]["now"], "21.00 %");

  auto print = client->Get("/api/config/print", Window());
  ASSERT_TRUE(print);
  EXPECT_EQ(print->status, 200);
  EXPECT_NE(print->body.find("EMPTY CALIBRATION"), std::string::npos);
}

// A stored configuration downloaded from the page: first what it would
// write (the device's value beside the stored one; nothing written), then
// the download through the download service, each variable's outcome told.
TEST_F(UiApi, DownloadsAStoredConfigurationAfterListingWhatItWrites) {
  ASSERT_EQ(Post("/api/config/save", {{"file", "tank.json"}}).first, 200);
  ASSERT_EQ(Post("/api/write", {{"variable", "empty_value"}, {"value", "21"}}).first, 200);

  auto [planned, plan] = Post("/api/download/plan", {{"file", "tank.json"}});
  ASSERT_EQ(planned, 200) << plan.dump();
  EXPECT_EQ(plan["changed"], 1);
  EXPECT_EQ(plan["writes"].size(), 1u);
  const json empty = Variable(plan["variables"], "empty_value");
  EXPECT_EQ(empty["state"], "would write");
  EXPECT_EQ(empty["label"], "EMPTY CALIBRATION");
  EXPECT_EQ(empty["stored"], "0.00 %");
  EXPECT_EQ(empty["device"], "21.00 %");
  EXPECT_EQ(Variable(plan["variables"], "tag")["state"], "unchanged");
  EXPECT_EQ(session->DeviceValue("empty_value").ToNumber(), 21.0);  // a plan writes nothing

  auto [status, body] = Post("/api/download", {{"file", "tank.json"}});
  ASSERT_EQ(status, 200) << body.dump();
  const json job = body["job"];
  EXPECT_EQ(job["kind"], "download");
  EXPECT_EQ(job["result"], "downloaded") << job.dump();
  EXPECT_EQ(Variable(job["outcome"]["variables"], "empty_value")["state"], "written");
  EXPECT_EQ(session->DeviceValue("empty_value").ToNumber(), 0.0);
  EXPECT_EQ(Entry(Get("/api/menu?name=CALIBRATION"), "empty_value")["value"], "0.00 %");
  const json progress = Get("/api/progress");
  EXPECT_EQ(progress["job"], job["id"]);
  EXPECT_EQ(progress["done"], progress["total"]);

  // A write-protected device: the plan says so, and the download fails
  // with nothing written.
  ASSERT_EQ(Post("/api/write", {{"variable", "empty_value"}, {"value", "21"}}).first, 200);
  transmitter->SetWriteProtect(true);
  EXPECT_EQ(Post("/api/download/plan", {{"file", "tank.json"}}).second["stopped"],
            "nothing written: the device is write protected (write_protect is Yes)");
  const json refused = Post("/api/download", {{"file", "tank.json"}}).second["job"];
  EXPECT_EQ(refused["result"], "failed");
  EXPECT_EQ(refused["error"], "nothing written: the device is write protected (write_protect is Yes)");
  EXPECT_EQ(session->DeviceValue("empty_value").ToNumber(), 21.0);
}

// Downloads are refused like writes: without the token, while another
// window runs a method, without a device, and for a file not in the folder.
TEST_F(UiApi, RefusesDownloadsThatMayNotRun) {
  ASSERT_EQ(Post("/api/config/save", {{"file", "tank.json"}}).first, 200);
  const std::string body = R"({"file":"tank.json"})";
  for (const char* path : {"/api/download/plan", "/api/download"}) {
    auto bare = client->Post(path, body, "application/json");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 401) << path;
    auto wrong = client->Post(path, {{"X-Token", "0123"}}, body, "application/json");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 403) << path;
    EXPECT_EQ(Post(path, {{"file", "missing.json"}}).first, 404) << path;
    EXPECT_EQ(Post(path, {{"file", "../tank.json"}}).first, 400) << path;
  }
  const json job = Post("/api/run", {{"method", "switch_simulation"}}, "tab-1").second["job"];
  ASSERT_TRUE(job["running"]);
  for (const char* path : {"/api/download/plan", "/api/download"}) {
    auto [status, refused] = Post(path, {{"file", "tank.json"}}, "tab-2");
    EXPECT_EQ(status, 409) << path;
    EXPECT_EQ(refused["busy"], true);
  }
  EXPECT_EQ(Post("/api/answer", {{"prompt", job["prompt"]["id"]}, {"cancel", true}}, "tab-1").first, 200);
  EXPECT_EQ(Post("/api/download", {{"file", "tank.json"}}, "tab-2").second["job"]["result"], "downloaded");
}

// Uploading again reads the device's values over the host's, as a job whose
// progress is told read by read.
TEST_F(UiApi, UploadsAgainWithItsProgress) {
  services::ApplySimulationSetting(session->HostOf(), *transmitter, "empty_value=33");  // changed at the device
  auto [status, body] = Post("/api/upload", json::object());
  ASSERT_EQ(status, 200) << body.dump();
  json job = body["job"];
  EXPECT_EQ(job["kind"], "upload");
  EXPECT_EQ(job["result"], "uploaded") << job.dump();
  EXPECT_EQ(job["outcome"]["reads"], session->Uploaded()->plan.reads.size());
  const json progress = Get("/api/progress");
  EXPECT_EQ(progress["job"], job["id"]);
  EXPECT_EQ(progress["done"], progress["total"]);
  EXPECT_EQ(progress["total"], session->Uploaded()->plan.reads.size());
  EXPECT_EQ(Entry(Get("/api/menu?name=CALIBRATION"), "empty_value")["value"], "33.00 %");
}

// A stored configuration opened beside the device: a window that names it
// sees its offline menus, edits it without touching the device, saves it,
// and downloads it as edited into the device.
TEST_F(UiApi, AnOpenedConfigurationIsEditedSavedAndDownloaded) {
  ASSERT_EQ(Post("/api/config/save", {{"file", "tank.json"}}).first, 200);
  httplib::Headers opened = Window("tab-2");
  opened.emplace("X-Config", "tank.json");
  EXPECT_EQ(Answer(client->Get("/api/info", opened), "info").first, 404);  // not open yet
  const auto post = [&](const std::string& path, const json& body) {
    return Answer(client->Post(path.c_str(), opened, body.dump(), "application/json"), path);
  };
  ASSERT_EQ(post("/api/config/open", {{"file", "tank.json"}}).first, 200);
  const json info = Answer(client->Get("/api/info", opened), "info").second;
  EXPECT_FALSE(info["online"]);
  EXPECT_TRUE(info["has_device"]);
  EXPECT_EQ(info["root"], "offline_root_menu");

  auto [written, value] = post("/api/write", {{"variable", "display_value_at_20_mA"}, {"value", "80"}});
  ASSERT_EQ(written, 200) << value.dump();
  EXPECT_EQ(value["value"], "80.00 %");
  const json calibration = Answer(client->Get("/api/menu?name=CALIBRATION", opened), "CALIBRATION").second;
  EXPECT_EQ(Entry(calibration, "display_value_at_20_mA")["value"], "80.00 %");
  EXPECT_EQ(Entry(Get("/api/menu?name=CALIBRATION"), "display_value_at_20_mA")["value"], "100.00 %");  // the device's
  EXPECT_EQ(session->DeviceValue("display_value_at_20_mA").ToNumber(), 100.0);
  // Each stored value says where it came from; the device's values are no stored ones.
  EXPECT_EQ(Entry(calibration, "display_value_at_20_mA")["origin"].get<std::string>().rfind("edited offline 20", 0), 0u)
      << calibration.dump();
  EXPECT_EQ(Entry(calibration, "full_value")["origin"].get<std::string>().rfind("read from ", 0), 0u)
      << calibration.dump();
  EXPECT_FALSE(Entry(Get("/api/menu?name=CALIBRATION"), "display_value_at_20_mA").contains("origin"));
  // What an offline menu marks read-only is so in every offline view.
  EXPECT_TRUE(Entry(calibration, "full_value")["read_only"]);
  EXPECT_FALSE(Entry(Get("/api/menu?name=CALIBRATION"), "full_value")["read_only"]);
  EXPECT_EQ(post("/api/edit", {{"variable", "full_value"}}).first, 403);
  EXPECT_EQ(post("/api/write", {{"variable", "full_value"}, {"value", "90"}}).first, 400);
  // As `ddhost edit` edits: a packed-ASCII text as the device keeps it, and a
  // new temperature unit converting the stored temperatures by its actions.
  EXPECT_EQ(post("/api/write", {{"variable", "descriptor"}, {"value", "tank seven"}}).second["value"],
            "TANK SEVEN      ");
  const json changes = post("/api/write", {{"variable", "temperature_units_edit"}, {"value", "33"}}).second["changes"];
  bool converted = false;
  for (const json& change : changes)
    if (change["variable"] == "temperature_value_max")
      converted = change["by"].get<std::string>().find("meth_synchronise_temperature_units") != std::string::npos;
  EXPECT_TRUE(converted) << changes.dump();
  // Opening it again keeps the edit; comparing shows it against the file.
  ASSERT_EQ(post("/api/config/open", {{"file", "tank.json"}}).first, 200);
  const json compared = post("/api/config/compare", {{"file", "tank.json"}}).second;
  ASSERT_FALSE(compared["differences"].empty()) << compared.dump();
  EXPECT_EQ(compared["differences"][0]["variable"], "descriptor") << compared.dump();
  EXPECT_EQ(compared["against"], "tank.json as edited");

  auto [planned, plan] = post("/api/download/plan", json::object());
  ASSERT_EQ(planned, 200) << plan.dump();
  EXPECT_EQ(plan["file"], "tank.json");
  EXPECT_EQ(Variable(plan["variables"], "display_value_at_20_mA")["stored"], "80.00 %");
  EXPECT_EQ(Variable(plan["variables"], "display_value_at_20_mA")["device"], "100.00 %");
  const json job = post("/api/download", json::object()).second["job"];
  EXPECT_EQ(job["result"], "downloaded") << job.dump();
  EXPECT_EQ(session->DeviceValue("display_value_at_20_mA").ToNumber(), 80.0);
  EXPECT_EQ(post("/api/download/plan", json::object()).second["changed"], 0);
  // Without a configuration of its own, a window names the file.
  EXPECT_EQ(Post("/api/download/plan", json::object()).first, 400);
}

// A date is edited as a date and refused when the device's date bytes
// cannot hold it; labels come in the language the window asks for.
TEST_F(UiApi, DatesAndLanguages) {
  EXPECT_EQ(Get("/api/variable?name=date")["editor"]["kind"], "date");
  auto [written, body] = Post("/api/write", {{"variable", "date"}, {"value", "2025-06-30"}});
  ASSERT_EQ(written, 200) << body.dump();
  EXPECT_EQ(body["job"]["result"], "written") << body.dump();
  session->HostOf().SetValue("date", host::Variant());
  ASSERT_EQ(Post("/api/read", {{"menu", "device_data"}}).first, 200);  // the device holds it
  EXPECT_EQ(Get("/api/variable?name=date")["editor"]["current"], "2025-06-30");
  for (const char* bad : {"30.06.2025", "2025-13-01", "1899-12-31", "2025-06-30T12"}) {
    auto [refused, why] = Post("/api/write", {{"variable", "date"}, {"value", bad}});
    EXPECT_EQ(refused, 400) << bad;
    EXPECT_NE(why["error"].get<std::string>().find("is no date"), std::string::npos) << why.dump();
  }

  const json languages = Get("/api/info")["languages"];
  ASSERT_FALSE(languages.empty());
  EXPECT_EQ(languages[0], "en");
  EXPECT_NE(std::find(languages.begin(), languages.end(), "de"), languages.end()) << languages.dump();
  httplib::Headers german = Window();
  german.emplace("X-Lang", "de");
  const json root = Answer(client->Get("/api/menu?name=root_menu", german), "root_menu").second;
  EXPECT_EQ(Entry(root, "device_data")["label"], "GERAETE DATEN");
  EXPECT_EQ(Entry(Get("/api/menu?name=root_menu"), "device_data")["label"], "DEVICE DATA");
}

TEST(UiOffline, EditsChangeTheConfigurationNotADevice) {
  refhost::Host host(test_support::Library().CreateDataModel());
  host.Build();
  services::Configuration configuration;
  configuration.device = *services::IdentityFromProjectName(test_support::Library().ProjectName());
  configuration.values = {{"empty_value", host::Variant::Single(3.0f)},
                          {"display_value_at_20_mA", host::Variant::Single(3.0f)}};
  tools::UiServer server(host, configuration, "tank.json", {});
  const std::uint16_t port = server.Bind("127.0.0.1", 0);
  server.Start();
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);  // the library's 5 s is short for a loaded machine under a sanitizer
  const httplib::Headers headers = {{"X-Token", server.Token()}, {"X-Window", "w"}};
  const json info = Answer(client.Get("/api/info", headers), "info").second;
  EXPECT_FALSE(info["online"]);
  EXPECT_EQ(info["root"], "offline_root_menu");
  EXPECT_EQ(Answer(client.Get("/api/menu?name=offline_root_menu", headers), "offline_root_menu").first, 200);
  auto [written, body] = Answer(
      client.Post("/api/write", headers, R"({"variable":"display_value_at_20_mA","value":"4.5"})", "application/json"),
      "write");
  ASSERT_EQ(written, 200) << body.dump();
  EXPECT_EQ(host.Value("display_value_at_20_mA").ToNumber(), 4.5);
  auto [refused, why] =
      Answer(client.Post("/api/write", headers, R"({"variable":"empty_value","value":"4.5"})", "application/json"),
             "write");
  EXPECT_EQ(refused, 400);
  EXPECT_EQ(why["error"], "tank.json: empty_value is read-only in the offline menu CALIBRATION_OFFLINE");
  EXPECT_EQ(host.Value("empty_value").ToNumber(), 3.0);
  EXPECT_EQ(Answer(client.Post("/api/run", headers, R"({"method":"switch_simulation"})", "application/json"), "run")
                .first,
            409);
  EXPECT_EQ(
      Answer(client.Post("/api/download", headers, R"({"file":"tank.json"})", "application/json"), "download").first,
      409);
}

// The navigation tree holds every menu the menus lead to, each once, below
// a menu that leads to it, labelled in the window's language.
TEST_F(UiApi, TheMenuTreeHoldsEveryReachableMenuOnce) {
  const json tree = Get("/api/tree");
  ASSERT_EQ(tree["name"], "root_menu");
  std::vector<std::string> placed;
  std::map<std::string, std::string> labels;
  const std::function<void(const json&)> walk = [&](const json& node) {
    placed.push_back(node["name"]);
    labels[node["name"]] = node["label"];
    const json menu = Get("/api/menu?name=" + node["name"].get<std::string>());
    for (const json& child : node["children"])
      EXPECT_EQ(Entry(menu, child["name"])["kind"], "menu") << node["name"] << " does not lead to " << child["name"];
    for (const json& child : node["children"]) walk(child);
  };
  walk(tree);
  // What the menus themselves reach, one entry after another.
  std::set<std::string> reached{"root_menu"};
  for (std::vector<std::string> next{"root_menu"}; !next.empty();) {
    const std::string menu = next.back();
    next.pop_back();
    const json entries = Get("/api/menu?name=" + menu)["entries"];
    for (const json& entry : entries)
      if (entry["kind"] == "menu" && entry["registered"] == true && reached.insert(entry["name"]).second)
        next.push_back(entry["name"]);
  }
  EXPECT_EQ(std::set<std::string>(placed.begin(), placed.end()), reached);
  EXPECT_EQ(placed.size(), reached.size()) << "a menu is placed twice";
  EXPECT_EQ(labels["device_data"], "DEVICE DATA");

  httplib::Headers german = Window();
  german.emplace("X-Lang", "de");
  const json in_german = Answer(client->Get("/api/tree", german), "tree").second;
  std::string label;
  const std::function<void(const json&)> find = [&](const json& node) {
    if (node["name"] == "device_data") label = node["label"];
    for (const json& child : node["children"]) find(child);
  };
  find(in_german);
  EXPECT_EQ(label, "GERAETE DATEN");
}

// The methods list holds the tasks a user starts, each once, under the menu
// that offers it: one that lists it, else the one showing the variable it
// is named for. A variable's edit actions, abort methods and the download
// hooks are not among them.
TEST_F(UiApi, MethodsAreGroupedByTheMenuThatOffersThem) {
  const json groups = Get("/api/methods")["groups"];
  ASSERT_FALSE(groups.empty());
  std::map<std::string, json> listed;  // method: its group
  for (const json& group : groups) {
    ASSERT_FALSE(group["methods"].empty()) << group.dump();
    const json menu = group["menu"] == "" ? json() : Get("/api/menu?name=" + group["menu"].get<std::string>());
    if (!menu.is_null()) {
      EXPECT_EQ(group["label"], menu["label"]);
    }
    for (const json& method : group["methods"]) {
      EXPECT_TRUE(listed.emplace(method["name"], group).second) << method["name"] << " listed twice";
      EXPECT_NE(method["label"], "") << method.dump();
      if (menu.is_null()) continue;
      // The menu lists the method, or shows a value of the method's label.
      const bool offered = std::any_of(menu["entries"].begin(), menu["entries"].end(), [&](const json& entry) {
        return entry["name"] == method["name"] || (entry["kind"] == "variable" && entry["label"] == method["label"]);
      });
      EXPECT_TRUE(offered) << group["menu"] << " does not offer " << method["name"];
    }
  }
  const struct {
    const char* method;
    const char* menu;
  } expected[] = {{"switch_simulation", "TRANSMITTER_INFO"}, {"sim_level", "TRANSMITTER_INFO"},
                  {"temp_value_max_meth", "EXTENDED_CAL"}, {"__KTX__ResetCCFMethod", "menu_Diagnosis"}};
  for (const auto& e : expected) {
    ASSERT_TRUE(listed.count(e.method)) << e.method;
    EXPECT_EQ(listed[e.method]["menu"], e.menu) << e.method;
  }
  for (const json& method : listed["__KTX__ResetCCFMethod"]["methods"]) {
    if (method["name"] == "__KTX__ResetCCFMethod") {
      EXPECT_EQ(method["help"].get<std::string>().rfind("Clear the Configuration Changed Flag", 0), 0u) << method.dump();
    }
  }
  for (const services::MethodRole& role : services::MethodRoles(session->HostOf(), "en"))
    if (!role.UserStarts()) {
      EXPECT_FALSE(listed.count(role.name)) << role.name << ": " << role.role;
    }
  EXPECT_FALSE(listed.count("pre_edit_empty_calibration"));
  EXPECT_FALSE(listed.count("__KTX__pre_download"));
}

// The list of stored configurations tells of each file when it was made,
// the tag and device id it was read with and whether it holds offline
// edits; a configuration edited in a window and not saved says so, until it
// is saved under its own name.
TEST_F(UiApi, TheConfigurationListTellsWhatEachFileHolds) {
  ASSERT_EQ(Post("/api/config/save", {{"file", "tank.json"}}).first, 200);
  std::filesystem::create_directory(root_ / "folder.json");  // not a file: not listed
  {
    std::ofstream broken(root_ / "broken.json");
    broken << "{";
  }
  const auto listed = [&](const std::string& file) {
    const json configurations = Get("/api/configs")["configurations"];
    for (const json& c : configurations)
      if (c["file"] == file) return c;
    ADD_FAILURE() << file << " is not listed";
    return json();
  };
  json tank = listed("tank.json");
  EXPECT_EQ(tank["tag"].get<std::string>().substr(0, 6), "LT-101");  // the simulated transmitter's
  char id[16];
  std::snprintf(id, sizeof id, "%06X", static_cast<unsigned>(session->Identity()->device_id));
  EXPECT_EQ(tank["device_id"], id);
  EXPECT_NE(tank["date"], "");
  EXPECT_EQ(tank["date"].get<std::string>().substr(tank["date"].get<std::string>().size() - 4), " UTC");
  EXPECT_EQ(tank["edited"], false);
  EXPECT_EQ(tank["unsaved"], false);
  EXPECT_TRUE(listed("broken.json").contains("problem"));
  EXPECT_EQ(Get("/api/configs")["files"], json({"broken.json", "tank.json"}));

  ASSERT_EQ(Post("/api/config/open", {{"file", "tank.json"}}, "tab-2").first, 200);
  httplib::Headers opened = Window("tab-2");
  opened.emplace("X-Config", "tank.json");
  const auto info = [&] { return Answer(client->Get("/api/info", opened), "info").second; };
  EXPECT_EQ(info()["unsaved"], false);
  const auto post = [&](const std::string& path, const json& body) {
    return Answer(client->Post(path.c_str(), opened, body.dump(), "application/json"), path);
  };
  ASSERT_EQ(post("/api/write", {{"variable", "display_value_at_20_mA"}, {"value", "80"}}).first, 200);
  EXPECT_EQ(info()["unsaved"], true);
  EXPECT_EQ(listed("tank.json")["unsaved"], true);
  EXPECT_EQ(listed("tank.json")["edited"], false);  // the file itself is as read
  ASSERT_EQ(post("/api/config/save", {{"file", "copy.json"}}).first, 200);
  EXPECT_EQ(info()["unsaved"], true) << "a copy leaves the file itself unsaved";
  EXPECT_EQ(listed("copy.json")["edited"], true);
  ASSERT_EQ(post("/api/config/save", {{"file", "tank.json"}, {"force", true}}).first, 200);
  EXPECT_EQ(info()["unsaved"], false);
  tank = listed("tank.json");
  EXPECT_EQ(tank["unsaved"], false);
  EXPECT_EQ(tank["edited"], true);
}

// Progress names each read by the labels of what it carries, never by a
// command's number, name and index.
TEST_F(UiApi, ProgressNamesReadsByTheirLabels) {
  const json job = Post("/api/upload", json::object()).second["job"];
  ASSERT_EQ(job["result"], "uploaded") << job.dump();
  const std::string what = Get("/api/progress")["what"];
  EXPECT_FALSE(what.empty());
  EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(what[0]))) << what;
  EXPECT_EQ(what.find('['), std::string::npos) << what;
}

// The model's diagnostics come with the item whose computation gives them;
// a text no item gives with the values now is told as from before.
TEST_F(UiApi, DiagnosticsNameTheirItem) {
  refhost::Host& host = session->HostOf();
  const host::Variant index = host.Value("variable_array_index");
  host.SetValue("variable_array_index", host::Variant::Integer(200));  // selects nothing in the matrix
  host.Compute("read_unit_parameter", host::ItemKind::Command);
  std::set<std::string> attributed;
  const json given = Get("/api/status")["diagnostics"];
  for (const json& d : given) {
    EXPECT_NE(d["text"], "") << d.dump();
    if (d["item"] == "") continue;
    attributed.insert(d["text"]);
    EXPECT_NE(d["label"], "") << d.dump();
    EXPECT_TRUE(d.contains("kind")) << d.dump();
  }
  ASSERT_FALSE(attributed.empty()) << given.dump();
  host.SetValue("variable_array_index", index);
  const json afterwards = Get("/api/status")["diagnostics"];
  for (const json& d : afterwards) {
    if (attributed.count(d["text"])) {
      EXPECT_EQ(d["item"], "") << d.dump();
    }
  }
}

// A value a method asks for is refused in a person's words, as a write is:
// no name of a value's type.
TEST_F(UiApi, MethodValuesAreRefusedInAPersonsWords) {
  const json simulating = Post("/api/run", {{"method", "switch_simulation"}}).second["job"];
  ASSERT_EQ(simulating["prompt"]["kind"], "select") << simulating.dump();
  ASSERT_EQ(Post("/api/answer", {{"prompt", simulating["prompt"]["id"]}, {"answer", "1"}}).first, 200);  // ON
  const json job = Post("/api/run", {{"method", "sim_level"}}).second["job"];
  ASSERT_EQ(job["prompt"]["kind"], "value") << job.dump();
  auto [refused, why] = Post("/api/answer", {{"prompt", job["prompt"]["id"]}, {"answer", "abc"}});
  EXPECT_EQ(refused, 400);
  const std::string error = why["error"];
  EXPECT_NE(error.find("\"abc\" is no number"), std::string::npos) << error;
  for (const char* type_name : {"Single", "Double", "Long", "Integer", "variant"})
    EXPECT_EQ(error.find(type_name), std::string::npos) << error;
  EXPECT_EQ(Post("/api/answer", {{"prompt", job["prompt"]["id"]}, {"cancel", true}}).first, 200);
}

}  // namespace
