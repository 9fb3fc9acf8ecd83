// The web interface's API fed any requests. An input is a sequence of
// requests, one per line ('\n' ends each):
//
//   byte 0   the endpoint (GET or POST), an index into kEndpoints
//   byte 1   bit 0: the second window; bit 1: no token; bit 2 (first
//            request only): serve a stored configuration instead of the
//            device; bit 3: on the configuration the window opened
//            (stored.json); bits 4-5: the window's language
//   the rest the body of a POST, or the query of a GET
//
// What must hold: every request is answered; no answer is a server failure
// (5xx: the transmitter in process answers everything, so only a fault of
// the server fails); an API call without the token is refused (or the
// request was no HTTP at all); an API answer that accepts carries JSON
// (printing needs the plug-in's resources, which are not linked here, and is
// refused); and after the input the server still answers the page's first
// call.
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "frame/data_model.h"
#include "fuzz/fuzz_bodies.h"
#include "refhost/host.h"
#include "services/configuration.h"
#include "services/session.h"
#include "tools/ui_server.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;

struct Endpoint {
  bool post;
  const char* path;
};

constexpr Endpoint kEndpoints[] = {
    {false, "/api/info"},   {false, "/api/menu"},     {false, "/api/methods"},       {false, "/api/variable"},
    {false, "/api/changes"}, {false, "/api/status"},  {false, "/api/trend"},         {false, "/api/configs"},
    {false, "/api/config/print"}, {true, "/api/edit"}, {true, "/api/write"},         {true, "/api/run"},
    {true, "/api/answer"},  {true, "/api/config/save"}, {true, "/api/config/compare"}, {true, "/api/read"},
    {true, "/api/config/open"}, {true, "/api/download/plan"}, {true, "/api/download"}, {true, "/api/upload"},
    {false, "/api/progress"},
};
// The languages a window may ask for: the server's, two of the model's, one
// it does not have.
constexpr const char* kLanguages[] = {"", "de", "kt", "xx"};
constexpr std::size_t kMaxRequests = 12;

struct Request {
  const Endpoint* endpoint;
  bool second_window;
  bool without_token;
  bool offline;
  bool opened;
  const char* language;
  std::string text;
};

std::vector<Request> Requests(const std::uint8_t* data, std::size_t size) {
  std::vector<Request> requests;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  while (at < input.size() && requests.size() < kMaxRequests) {
    std::size_t end = input.find('\n', at);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    const auto choice = static_cast<std::uint8_t>(line[0]);
    const auto flags = line.size() > 1 ? static_cast<std::uint8_t>(line[1]) : std::uint8_t{0};
    requests.push_back({&kEndpoints[choice % std::size(kEndpoints)], (flags & 1) != 0, (flags & 2) != 0,
                        (flags & 4) != 0, (flags & 8) != 0, kLanguages[(flags >> 4) & 3],
                        std::string(line.substr(std::min<std::size_t>(2, line.size())))});
  }
  return requests;
}

// A server on the transmitter in process and one on a stored configuration,
// both kept for the whole run (opening a session costs far more than an
// input), each with its own folder for configurations. What an input leaves
// behind (values written, files saved) the next one finds; a method or an
// edit still running when the input ends is cancelled, so that no input
// starts with the server busy.
struct Served {
  explicit Served(bool online) {
    plugin.project = KTX_PROJECT_NAME;
    plugin.version = "fuzz";
    plugin.device = *services::IdentityFromProjectName(plugin.project);
    char name[] = "/tmp/web_api_fuzz.XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    folder = name;
    services::SessionOptions options;
    options.expected = plugin.device;
    session.emplace(std::make_shared<frame::DDDataModel>(), nullptr, options);
    const services::Configuration stored = services::Capture(*session, plugin);
    services::WriteFileAtomically(folder / "stored.json", services::ToJson(stored, session->HostOf()).dump(2), true);
    tools::UiOptions ui;
    ui.configurations = folder;
    ui.plugin = plugin;
    ui.longest_poll = std::chrono::milliseconds(20);
    if (online) {
      server.emplace(*session, ui);
    } else {
      host.emplace(std::make_shared<frame::DDDataModel>());
      host->Build();
      server.emplace(*host, stored, folder / "stored.json", ui);
    }
    client.emplace("127.0.0.1", server->Bind("127.0.0.1", 0));
    server->Start();
    client->set_read_timeout(30, 0);
  }
  ~Served() {
    server.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // Cancels what a window still runs; true once nothing runs.
  bool Idle() {
    for (int attempt = 0; attempt < 200; ++attempt) {
      const auto changes = client->Get("/api/changes?since=-2", Headers(server->Token(), "window-a"));
      if (!changes || changes->status != 200) return false;
      const auto job = nlohmann::json::parse(changes->body, nullptr, false)["job"];
      if (!job.is_object() || !job.value("running", false)) return true;
      if (!job.contains("prompt")) continue;  // busy with the device; asks or ends soon
      const nlohmann::json cancel = {{"cancel", true}, {"prompt", job["prompt"].value("id", 0)}};
      client->Post("/api/answer", Headers(server->Token(), job.value("owner", "")), cancel.dump(), "application/json");
    }
    return false;
  }

  static httplib::Headers Headers(const std::string& token, const std::string& window) {
    return {{"X-Token", token}, {"X-Window", window}};
  }

  services::PlugInIdentity plugin;
  fs::path folder;
  std::optional<services::DeviceSession> session;
  std::optional<refhost::Host> host;
  std::optional<tools::UiServer> server;
  std::optional<httplib::Client> client;
};

void Check(const Request& request, const httplib::Result& answer) {
  const std::string what = std::string(request.endpoint->post ? "POST " : "GET ") + request.endpoint->path;
  if (!answer) throw Violation(what + ": no answer (" + httplib::to_string(answer.error()) + ")");
  const int status = answer->status;
  if (status >= 500) throw Violation(what + ": answered " + std::to_string(status) + ": " + answer->body);
  if (request.without_token) {
    if (status != 401 && status != 403 && status != 400)
      throw Violation(what + " without the token: answered " + std::to_string(status));
    return;
  }
  if (status != 200 || std::string_view(request.endpoint->path) == "/api/config/print") return;
  if (!nlohmann::json::accept(answer->body)) throw Violation(what + ": answered no JSON: " + answer->body);
}

}  // namespace

int FuzzWebApi(const std::uint8_t* data, std::size_t size) {
  static Served online(true);
  static Served offline(false);
  const std::vector<Request> requests = Requests(data, size);
  Served& served = !requests.empty() && requests.front().offline ? offline : online;
  for (const Request& request : requests) {
    httplib::Headers headers{{"X-Window", request.second_window ? "window-b" : "window-a"}};
    if (!request.without_token) headers.emplace("X-Token", served.server->Token());
    if (request.opened) headers.emplace("X-Config", "stored.json");
    if (*request.language) headers.emplace("X-Lang", request.language);
    if (request.endpoint->post)
      Check(request, served.client->Post(request.endpoint->path, headers, request.text, "application/json"));
    else
      Check(request, served.client->Get(std::string(request.endpoint->path) + "?" + request.text, headers));
  }
  if (!served.Idle()) throw Violation("a method or edit still runs after every question was cancelled");
  const auto info = served.client->Get("/api/info", Served::Headers(served.server->Token(), "window-a"));
  if (!info || info->status != 200) throw Violation("the server no longer answers /api/info after the input");
  return 0;
}

}  // namespace fuzz
