// The web interface: an HTTP server on one device session (or on a stored
// configuration, offline) that serves the page's files and a small JSON
// API over the host services. Every API call carries the token the server
// was started with; without it the call is refused.
//
// One method, edit or write runs at a time, on a worker thread, owned by
// the page (window) that started it; its questions are answered by that
// page, and writes from other windows are refused until it ends.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "host/plugin.h"
#include "refhost/host.h"
#include "services/configuration.h"
#include "services/session.h"
#include "tools/web_user.h"

namespace httplib {
class Server;
class Request;
class Response;
}  // namespace httplib

namespace tools {

// A token for the page: 32 hex digits from the system's random source.
std::string RandomToken();
// Equal texts, compared in a time that does not depend on where they differ.
bool SameToken(const std::string& given, const std::string& expected);

// Where the page's files are: `ui/` beside the program, else the installed
// folder (KTX_UI_DIR_FROM_BINDIR beside the program's folder), else the
// source folder the build names; empty when none holds index.html.
std::filesystem::path FindUiFolder();

struct UiOptions {
  std::string language = "en";
  std::filesystem::path files;          // the page's files
  std::string token;                    // RandomToken() when empty
  std::filesystem::path configurations = ".";  // where configurations are saved and opened
  services::PlugInIdentity plugin;
  // The plug-in's identity for printed reports; no printing without it.
  host::KernelInformationPtr info;
  // How long a page's wait for changes is held before it is answered anyway.
  std::chrono::milliseconds longest_poll{10000};
  // How long a method's delays last (the steady clock when none).
  std::shared_ptr<DelayClock> delay_clock;
};

class UiServer {
 public:
  // Online: the session's device.
  UiServer(services::DeviceSession& session, UiOptions options);
  // Offline: a stored configuration in `host` (built), from `file`.
  UiServer(refhost::Host& host, services::Configuration configuration, std::filesystem::path file, UiOptions options);
  ~UiServer();

  // Binds; 0 picks a free port. Raises std::invalid_argument when it cannot.
  std::uint16_t Bind(const std::string& address, std::uint16_t port);
  // Serves until Stop (on this thread), or in the background.
  void Serve();
  void Start();
  void Stop();

  const std::string& Token() const { return options_.token; }
  std::uint16_t Port() const { return port_; }

 private:
  struct State;
  struct Call;
  void Routes();
  // Serves `path` with `handler`, once the token is checked; the handler
  // holds the server's lock unless `locked` is false.
  void Api(const char* method, const std::string& path, std::function<void(Call&)> handler, bool locked = true);
  // Throws a refusal for a request no page of this server sends (another
  // Host, another site's page, no JSON, the token in a change's address).
  void CheckSender(const httplib::Request& request) const;
  // The cookie the page's token is kept in (one per port: cookies are not).
  std::string CookieName() const { return "ktx_token_" + std::to_string(port_); }

  UiOptions options_;
  std::unique_ptr<State> state_;
  std::unique_ptr<httplib::Server> server_;
  std::uint16_t port_ = 0;
  std::string address_;  // as bound
  std::thread serving_;
  std::atomic<bool> served_{false};
};

}  // namespace tools
