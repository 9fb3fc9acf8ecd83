#include "tools/ui_server.h"

#include <httplib.h>
#include <sys/random.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <algorithm>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "refhost/items.h"
#include "refhost/recording.h"
#include "refhost/texts.h"
#include "services/download.h"
#include "services/menu_entries.h"
#include "services/method_roles.h"
#include "services/offline_edit.h"
#include "services/report.h"
#include "services/shown.h"
#include "services/typed_values.h"
#include "services/upload.h"
#include "services/write.h"
#include "tools/web_user.h"

#ifndef KTX_UI_SOURCE_DIR
#define KTX_UI_SOURCE_DIR ""
#endif
#ifndef KTX_UI_DIR_FROM_BINDIR
#define KTX_UI_DIR_FROM_BINDIR "../share/ktx/ui"
#endif

namespace tools {
namespace fs = std::filesystem;
using nlohmann::json;

std::string RandomToken() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random source for the page's token");
    }
    got += static_cast<std::size_t>(n);
  }
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char byte : bytes) {
    token += digits[byte >> 4];
    token += digits[byte & 15];
  }
  return token;
}

bool SameToken(const std::string& given, const std::string& expected) {
  // Every byte of the expected token is looked at whatever the given one is.
  unsigned difference = given.size() == expected.size() ? 0u : 1u;
  for (std::size_t i = 0; i < expected.size(); ++i)
    difference |= static_cast<unsigned char>(expected[i]) ^
                  static_cast<unsigned char>(i < given.size() ? given[i] : 0);
  return difference == 0 && !expected.empty();
}

fs::path FindUiFolder() {
  std::error_code error;
  std::vector<fs::path> candidates;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    candidates.push_back(self.parent_path() / "ui");
    candidates.push_back((self.parent_path() / KTX_UI_DIR_FROM_BINDIR).lexically_normal());
  }
  if (*KTX_UI_SOURCE_DIR) candidates.emplace_back(KTX_UI_SOURCE_DIR);
  for (const fs::path& folder : candidates)
    if (fs::is_regular_file(folder / "index.html", error)) return folder;
  return {};
}

namespace {

// Passes each command on and keeps what the device answered last.
class StatusKeepingDevice final : public refhost::DeviceSide {
 public:
  explicit StatusKeepingDevice(std::shared_ptr<refhost::DeviceSide> device) : device_(std::move(device)) {}
  Response Send(const Exchange& exchange, refhost::Host& host) override {
    Response response;
    try {
      response = device_->Send(exchange, host);
    } catch (const std::exception& error) {
      lost = error.what();
      throw;
    }
    answered = std::chrono::system_clock::now();
    lost.clear();
    last = response;
    command = exchange.number;
    command_text = exchange.command ? refhost::ResponseCodeText(*exchange.command, response.code)
                                    : refhost::UniversalResponseCodeText(response.code);
    return response;
  }
  std::optional<Response> last;
  std::chrono::system_clock::time_point answered;  // when the device last answered
  std::string lost;  // why the last command got no answer; empty once one comes
  std::int16_t command = 0;
  std::string command_text;

 private:
  std::shared_ptr<refhost::DeviceSide> device_;
};

// A failed request: its HTTP status and a message the page shows.
struct Refused {
  int status;
  std::string message;
  json extra = json::object();
};

// An answer's text. Names and values the page sent come back in messages;
// bytes in them that are no UTF-8 are shown replaced rather than failing the
// answer.
std::string JsonText(const json& body) { return body.dump(-1, ' ', false, json::error_handler_t::replace); }

// A name the page sent, shown in a message: quoted, and cut when long.
std::string Echoed(const std::string& name) {
  constexpr std::size_t kShown = 64;
  return "\"" + (name.size() <= kShown ? name : name.substr(0, kShown) + "…") + "\"";
}

// A request body's field, refused when it has another type than the page
// sends. Integers are taken only whole and within the range.
std::string TextField(const json& body, const char* name) {
  if (!body.contains(name)) return {};
  if (!body[name].is_string()) throw Refused{400, std::string("\"") + name + "\" is no text"};
  return body[name].get<std::string>();
}
bool FlagField(const json& body, const char* name) {
  if (!body.contains(name)) return false;
  if (!body[name].is_boolean()) throw Refused{400, std::string("\"") + name + "\" is neither true nor false"};
  return body[name].get<bool>();
}
std::int64_t WholeField(const json& body, const char* name) {
  if (!body.contains(name)) return 0;
  const json& field = body[name];
  if (field.is_number_integer() && (!field.is_number_unsigned() || field.get<std::uint64_t>() <= INT64_MAX))
    return field.get<std::int64_t>();
  throw Refused{400, std::string("\"") + name + "\" is no whole number"};
}
// A whole number in a query (the page's `since`); `otherwise` when absent.
std::int64_t WholeParameter(const httplib::Request& request, const char* name, std::int64_t otherwise) {
  if (!request.has_param(name)) return otherwise;
  const std::string text = request.get_param_value(name);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    throw Refused{400, std::string(name) + "=" + Echoed(text) + " is no whole number"};
  return value;
}

const char* EditorKind(services::Editor::Kind kind) {
  switch (kind) {
    case services::Editor::Kind::Enumeration: return "enumeration";
    case services::Editor::Kind::Number: return "number";
    case services::Editor::Kind::Text: return "text";
    case services::Editor::Kind::Date: return "date";
    case services::Editor::Kind::None: break;
  }
  return "none";
}

json EditorJson(const services::Editor& editor) {
  json out = {{"kind", EditorKind(editor.kind)}, {"current", editor.current}};
  if (editor.kind == services::Editor::Kind::Enumeration) {
    out["choices"] = json::array();
    for (const auto& [value, text] : editor.choices) out["choices"].push_back({{"value", value}, {"text", text}});
  }
  if (editor.kind == services::Editor::Kind::Number) {
    out["whole"] = editor.whole;
    out["range"] = editor.range;
    if (editor.min) out["min"] = *editor.min;
    if (editor.max) out["max"] = *editor.max;
  }
  if (editor.kind == services::Editor::Kind::Text) out["length"] = editor.length;
  return out;
}

const char* EntryKind(services::EntryView::Kind kind) {
  switch (kind) {
    case services::EntryView::Kind::Menu: return "menu";
    case services::EntryView::Kind::Variable: return "variable";
    case services::EntryView::Kind::Method: return "method";
    case services::EntryView::Kind::Unresolved: return "unresolved";
    case services::EntryView::Kind::Other: break;
  }
  return "other";
}

// A download's report as the page shows it.
json DownloadJson(refhost::Host& host, const services::DownloadReport& report, const std::string& language) {
  json variables = json::array();
  std::size_t changed = 0;
  for (const services::DownloadLine& line : services::Described(host, report, language)) {
    if (line.state != services::DownloadedVariable::State::Unchanged) ++changed;
    variables.push_back({{"variable", line.variable},
                         {"label", line.label},
                         {"state", services::StateName(line.state)},
                         {"stored", line.stored},
                         {"device", line.device_before},
                         {"read_back", line.device_after},
                         {"detail", line.detail},
                         {"outcome", line.Outcome()}});
  }
  json writes = json::array();
  for (const services::PlannedRead& write : report.writes) writes.push_back(write.Text());
  return {{"variables", variables}, {"changed", changed}, {"writes", writes}, {"replacement", report.replacement},
          {"stopped", report.stopped}, {"failed", report.Failed()}};
}

// Connections are served each on a thread of its own, up to `most` at once;
// more wait until one ends. A kept connection ends once it has been idle for
// the keep-alive time, so idle connections hold threads only briefly and
// never all of them. Threads start only when every one there is busy.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t most) : most_(most) {}
  ~ConnectionThreads() override { shutdown(); }
  void enqueue(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // Tasks not yet taken are counted with the threads not yet woken.
    if (tasks_.size() > idle_ && threads_.size() < most_) threads_.emplace_back([this] { Work(); });
    else ready_.notify_one();
  }
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_)
      if (thread.joinable()) thread.join();
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      --idle_;
      if (tasks_.empty()) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }
  const std::size_t most_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// The most a request's body may hold: the page sends a few hundred bytes.
constexpr std::size_t kLargestBody = 1 << 20;
// Connections served at once (each window keeps one or two).
constexpr std::size_t kMostConnections = 128;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A header's media type: "application/json" of "Application/JSON; charset=utf-8".
std::string MediaType(const std::string& header) {
  std::string type = Lower(header.substr(0, header.find(';')));
  const auto first = type.find_first_not_of(" \t");
  const auto last = type.find_last_not_of(" \t");
  return first == std::string::npos ? std::string() : type.substr(first, last - first + 1);
}

// The value of the cookie `name` in the request's Cookie headers.
std::string CookieValue(const httplib::Request& request, const std::string& name) {
  for (std::size_t i = 0; i < request.get_header_value_count("Cookie"); ++i) {
    const std::string header = request.get_header_value("Cookie", i);
    std::size_t at = 0;
    while (at < header.size()) {
      std::size_t end = header.find(';', at);
      if (end == std::string::npos) end = header.size();
      std::string pair = header.substr(at, end - at);
      pair.erase(0, pair.find_first_not_of(' '));
      if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 && pair[name.size()] == '=')
        return pair.substr(name.size() + 1);
      at = end + 1;
    }
  }
  return {};
}

// A message without the folder the configurations are kept in: a file in it
// is named as the page names it.
std::string WithoutFolder(std::string text, const fs::path& folder) {
  std::error_code error;
  for (std::string prefix : {fs::absolute(folder, error).lexically_normal().string(), folder.string()}) {
    if (prefix.empty() || prefix == ".") continue;
    if (prefix.back() != '/') prefix += '/';
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix)) text.erase(at, prefix.size());
  }
  return text;
}

// "0A3F17"
std::string DeviceId(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(id & 0xFFFFFF));
  return text;
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
  return text;
}

}  // namespace

struct UiServer::State {
  std::mutex mutex;
  // Shared with the web user, which the session keeps after the server ends.
  std::shared_ptr<std::condition_variable> changed = std::make_shared<std::condition_variable>();
  std::int64_t generation = 0;
  services::DeviceSession* session = nullptr;
  refhost::Host* host = nullptr;
  std::shared_ptr<StatusKeepingDevice> device;
  std::shared_ptr<WebUser> user;
  // Offline: the configuration the server was started with.
  std::optional<services::Configuration> configuration;
  fs::path file;
  bool unsaved = false;
  // Stored configurations opened in windows of their own, by file name,
  // each in a host of its own; edits change them until they are saved.
  struct Opened {
    std::unique_ptr<refhost::Host> host;
    services::Configuration configuration;
    fs::path file;
    bool unsaved = false;  // edited since opened or saved under its own name
  };
  std::map<std::string, Opened> opened;

  struct Job {
    std::int64_t id = 0;
    std::string kind;   // "method", "edit", "write"
    std::string name;   // the method, or the variable edited or written
    std::string label;
    std::string owner;  // the window that started it
    bool running = false;
    std::string result;  // "completed", "stopped", "aborted", "failed", "written", "ready"
    std::string error;
    std::vector<std::string> messages;
    json outcome;  // a download's or an upload's, per variable
  };
  Job job;
  std::int64_t jobs = 0;
  std::thread worker;
  bool stopping = false;  // long polls return at once

  // How far the running upload or download has come. The job holds the
  // lock while it goes on, so this has a lock of its own.
  struct Progress {
    std::mutex mutex;
    std::int64_t job = 0;
    std::string step, what;
    std::size_t done = 0, total = 0;
  };
  Progress progress;
  void Tell(std::int64_t id, const std::string& step, std::size_t done, std::size_t total, const std::string& what) {
    std::lock_guard lock(progress.mutex);
    progress.job = id;
    progress.step = step;
    progress.done = done;
    progress.total = total;
    progress.what = what;
  }

  std::vector<std::string> languages;
  // The variables an offline menu marks read-only, with that menu.
  std::optional<std::map<std::string, std::string>> offline_read_only;
  const std::map<std::string, std::string>& OfflineReadOnly() {
    if (!offline_read_only) {
      offline_read_only.emplace();
      for (const auto& [name, menu] : services::OfflineMenuVariables(*host))
        if (!menu.empty()) offline_read_only->emplace(name, menu);
    }
    return *offline_read_only;
  }
  // The languages of the model's labels, found once.
  const std::vector<std::string>& Languages() {
    if (languages.empty()) languages = services::Languages(*host);
    return languages;
  }
  std::optional<services::UploadPlan> trend_plan;
  // What each method is run as: found once, by dry runs of every method.
  std::optional<std::vector<services::MethodRole>> roles;
  const std::vector<services::MethodRole>& Roles() {
    if (!roles) roles = services::MethodRoles(*host, "en");
    return *roles;
  }
  // The model's diagnostics by item, found again when the list or a value
  // changed (values change without the page being told: reads, methods).
  struct Attributed {
    std::int32_t count = -1;
    std::vector<host::Variant> values;
    std::string language;
    std::vector<services::ItemDiagnostic> found;
  };
  Attributed attributed;
  const std::vector<services::ItemDiagnostic>& Diagnostics(const std::string& language) {
    const std::int32_t count = host->Model()->Diagnostics()->Count();
    if (count == 0) return attributed.found = {};
    std::vector<host::Variant> values;
    for (const auto& item : host->Items())
      if (item.kind == host::ItemKind::Variable) values.push_back(host->Value(item.name));
    if (count != attributed.count || values != attributed.values || language != attributed.language)
      attributed = {count, std::move(values), language, services::DiagnosticsByItem(*host, language)};
    return attributed.found;
  }
  std::optional<services::UploadPlan> status_plan;  // planned once: the page asks every few seconds
  // A host of its own to show values of configurations in, never the device's.
  std::optional<refhost::Host> scratch;
  refhost::Host& Scratch() {
    if (!scratch) {
      scratch.emplace(host->Component());
      scratch->Build();
    }
    return *scratch;
  }

  // Reads the tag again, which the header shows: after a write, a download
  // or an upload the device may hold another than the host thought.
  void ReadTag() {
    if (!session || !host->Find("tag", host::ItemKind::Variable)) return;
    if (!tag_plan) tag_plan = services::PlanReads(*host, {"tag"});
    try {
      services::Upload(*host, *device, *tag_plan);
    } catch (const std::exception&) {
      // The header then tells since when the device has not answered.
    }
  }
  std::optional<services::UploadPlan> tag_plan;

  // What the page's header shows: which device, how it is reached, when it
  // last answered, and its health from the status byte and command 48.
  json Header(const std::string& language) {
    json out = {{"online", session != nullptr}};
    const auto shown = [&](const char* name) {
      return host->Find(name, host::ItemKind::Variable) ? services::ShownValue(*host, name, language) : std::string();
    };
    out["tag"] = shown("tag");
    if (!session) return out;
    out["device"] = session->Options().device;
    out["simulated"] = session->Options().device.rfind("sim", 0) == 0;
    if (const auto identity = session->Identity()) {
      out["manufacturer"] = shown("manufacturer_id");
      out["device_type"] = shown("device_type");
      out["revision"] = identity->device_revision;
      out["device_id"] = identity->device_id;
      out["identity"] = services::IdentityText(identity->manufacturer, identity->device_type, identity->device_revision);
    }
    if (device && device->answered.time_since_epoch().count() != 0)
      out["answered"] =
          std::chrono::duration_cast<std::chrono::milliseconds>(device->answered.time_since_epoch()).count();
    if (device && !device->lost.empty()) out["lost"] = device->lost;
    // Badges: each with whether it is on now.
    const std::uint8_t status = device && device->last ? device->last->device_status : 0;
    const bool comm = device && ((device->last && device->last->comm_status != 0) || !device->lost.empty());
    const host::Variant simulation =
        host->Find("switch_sim", host::ItemKind::Variable) ? host->Value("switch_sim") : host::Variant();
    const host::Variant protect =
        host->Find("write_protect", host::ItemKind::Variable) ? host->Value("write_protect") : host::Variant();
    const auto on = [](const host::Variant& value) { return value.IsNumeric() && !value.IsEmpty() && value.ToNumber() != 0; };
    out["badges"] = json::array({
        {{"key", "simulation"}, {"text", "simulation active"}, {"on", on(simulation)}},
        {{"key", "changed"}, {"text", "configuration changed"}, {"on", (status & 0x40) != 0}},
        {{"key", "protected"}, {"text", "write protected"}, {"on", on(protect)}},
        {{"key", "malfunction"}, {"text", "malfunction"}, {"on", (status & 0x80) != 0}},
        {{"key", "more"}, {"text", "more status available"}, {"on", (status & 0x10) != 0}},
        {{"key", "comm"}, {"text", "communication errors"}, {"on", comm}},
    });
    return out;
  }

  void Bump() {
    ++generation;
    changed->notify_all();
  }
  std::int64_t Generation() const { return generation + (user ? user->Generation() : 0); }

  json JobJson() const {
    json out = {{"id", job.id},         {"kind", job.kind},   {"name", job.name},   {"label", job.label},
                {"owner", job.owner},   {"running", job.running}, {"result", job.result}, {"error", job.error},
                {"messages", user ? user->Messages() : std::vector<std::string>()}};
    if (!job.outcome.is_null()) out["outcome"] = job.outcome;
    if (user && user->Pending()) {
      const PendingPrompt& p = *user->Pending();
      json prompt = {{"id", p.id}, {"kind", p.kind}, {"text", p.text}};
      if (p.kind == "select") prompt["options"] = p.options;
      if (p.kind == "value") {
        prompt["variable"] = p.variable;
        prompt["editor"] = EditorJson(p.editor);
      }
      if (p.kind == "delay") prompt["seconds"] = p.seconds;
      if (p.kind == "local") {
        prompt["current"] = p.current_local;
        if (p.editor.kind != services::Editor::Kind::None) prompt["editor"] = EditorJson(p.editor);
      }
      out["prompt"] = prompt;
    }
    return out;
  }
};

UiServer::UiServer(services::DeviceSession& session, UiOptions options)
    : options_(std::move(options)), state_(std::make_unique<State>()) {
  if (options_.token.empty()) options_.token = RandomToken();
  state_->session = &session;
  state_->host = &session.HostOf();
  state_->device = std::make_shared<StatusKeepingDevice>(session.DevicePtr());
  state_->user = std::make_shared<WebUser>(session.HostOf(), options_.language, state_->changed,
                                           options_.delay_clock ? options_.delay_clock : SteadyDelayClock());
  session.Attach(state_->user, state_->device);
  Routes();
}

UiServer::UiServer(refhost::Host& host, services::Configuration configuration, fs::path file, UiOptions options)
    : options_(std::move(options)), state_(std::make_unique<State>()) {
  if (options_.token.empty()) options_.token = RandomToken();
  state_->host = &host;
  state_->configuration = std::move(configuration);
  state_->file = std::move(file);
  services::Apply(*state_->configuration, host);
  Routes();
}

UiServer::~UiServer() {
  Stop();
  {
    std::lock_guard lock(state_->mutex);
    if (state_->user) state_->user->CancelAll();
  }
  if (state_->worker.joinable()) state_->worker.join();
  // The session keeps the web user, which from now on cancels every question.
}

std::uint16_t UiServer::Bind(const std::string& address, std::uint16_t port) {
  address_ = address;
  if (port == 0) {
    const int bound = server_->bind_to_any_port(address);
    if (bound <= 0) throw std::invalid_argument("cannot listen on " + address);
    port_ = static_cast<std::uint16_t>(bound);
  } else {
    if (!server_->bind_to_port(address, port))
      throw std::invalid_argument("cannot listen on " + address + ":" + std::to_string(port));
    port_ = port;
  }
  return port_;
}

void UiServer::Serve() { server_->listen_after_bind(); }

void UiServer::Start() {
  // The socket listens since Bind: requests wait in its queue until the
  // thread takes them.
  serving_ = std::thread([this] {
    Serve();
    served_ = true;
  });
}

void UiServer::Stop() {
  if (!serving_.joinable()) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->changed->notify_all();
  }
  // Stopping before the server runs would be lost.
  while (!served_ && !server_->is_running()) std::this_thread::yield();
  server_->stop();
  serving_.join();
}

void UiServer::CheckSender(const httplib::Request& request) const {
  // A name another site made point here arrives with that name as its Host.
  const std::string port = std::to_string(port_);
  const std::string host = Lower(request.get_header_value("Host"));
  const auto literal = [](std::string address) {  // "::1" as "[::1]", "::ffff:1.2.3.4" as "1.2.3.4"
    if (address.rfind("::ffff:", 0) == 0 && address.find('.') != std::string::npos) address.erase(0, 7);
    return Lower(address.find(':') != std::string::npos ? "[" + address + "]" : address);
  };
  std::vector<std::string> hosts = {"localhost", "127.0.0.1", "[::1]"};
  if (!address_.empty()) hosts.push_back(literal(address_));
  if (!request.local_addr.empty()) hosts.push_back(literal(request.local_addr));
  const bool known = std::any_of(hosts.begin(), hosts.end(), [&](const std::string& name) {
    return host == name + ":" + port || (port_ == 80 && host == name);
  });
  if (!known)
    throw Refused{421, "this server answers only to the address it listens on, localhost, 127.0.0.1 or [::1] "
                       "with its port"};
  // Browsers tell where a call comes from: only this server's own page calls.
  const std::string same = "calls come only from this server's own page";
  if (request.has_header("Origin")) {
    const std::string origin = Lower(request.get_header_value("Origin"));
    if (origin != "http://" + host && origin != "https://" + host) throw Refused{403, same};
  }
  const std::string site = request.get_header_value("Sec-Fetch-Site");
  if (!site.empty() && site != "same-origin" && site != "none") throw Refused{403, same};
  if (request.method != "GET" && request.method != "HEAD") {
    if (request.has_param("token"))
      throw Refused{400, "the token never goes in a change's address: send it in the X-Token header"};
    // Another site's page can send text/plain without asking first; JSON it cannot.
    if (MediaType(request.get_header_value("Content-Type")) != "application/json")
      throw Refused{415, "a change is sent as JSON (Content-Type: application/json)"};
  }
}

// One API call as its handler sees it: the body read, the server's lock
// taken, the window that sent it; and the checks most calls start with.
struct UiServer::Call {
  Call(State& state, const httplib::Request& request, httplib::Response& response, bool locked,
       const std::string& default_language)
      : s(state), request(request), response(response), window(request.get_header_value("X-Window")) {
    language = request.get_header_value("X-Lang");
    if (language.empty()) language = request.get_param_value("lang");
    if (language.empty()) language = default_language;
    if (request.method == "POST") {
      body = json::parse(request.body, nullptr, false);
      if (!body.is_object()) throw Refused{400, "the request is no JSON object"};
    }
    if (locked) lock = std::unique_lock(s.mutex);
  }

  // The body's text `key` (a POST), or the query's.
  std::string Text(const char* key) const {
    return request.method == "POST" ? TextField(body, key) : request.get_param_value(key);
  }
  // The item the call names with `key`; 404 when the model has none.
  std::string Item(const char* key, host::ItemKind kind) const {
    const std::string name = Text(key);
    if (!s.host->Find(name, kind)) {
      const char* what = kind == host::ItemKind::Menu ? "menu" : kind == host::ItemKind::Method ? "method" : "variable";
      throw Refused{404, std::string("no ") + what + " named " + Echoed(name)};
    }
    return name;
  }
  // What the window works on: the device, or a stored configuration (the
  // one the server was started with, or one the window opened).
  struct Target {
    refhost::Host* host = nullptr;
    services::Configuration* configuration = nullptr;  // null: the device
    fs::path file;
    bool* unsaved = nullptr;  // a configuration's: edited and not saved yet
    bool Device() const { return configuration == nullptr; }
  };
  Target Where() const {
    std::string name = request.get_header_value("X-Config");
    if (name.empty()) name = request.get_param_value("config");
    if (!name.empty()) {
      const auto found = s.opened.find(name);
      if (found == s.opened.end()) throw Refused{404, Echoed(name) + " is not open; open it from the configurations"};
      return {found->second.host.get(), &found->second.configuration, found->second.file, &found->second.unsaved};
    }
    if (s.session) return {s.host, nullptr, {}};
    return {s.host, &*s.configuration, s.file, &s.unsaved};
  }
  // Refused (409) without a device: a stored configuration is open.
  void NeedDevice(const std::string& why) const {
    if (!s.session) throw Refused{409, why};
  }
  // Refused (409) while a job runs: another window's, or this one's.
  void NeedIdle() const {
    if (!s.job.running) return;
    const std::string what = s.job.label + (s.job.label != s.job.name ? " (" + s.job.name + ")" : "");
    if (s.job.owner != window)
      throw Refused{409, "another window is running " + what + "; changes wait until it ends", {{"busy", true}}};
    throw Refused{409, what + " is still running; answer or cancel it first", {{"busy", true}}};
  }
  void Send(const json& out) const { response.set_content(JsonText(out), "application/json"); }

  // A job of this window on `name` (a method or a variable), labelled.
  State::Job Job(const std::string& kind, const std::string& name, host::ItemKind item) const {
    State::Job job;
    job.kind = kind;
    job.name = name;
    job.label = services::LabelOf(*s.host, name, item, language);
    job.owner = window;
    return job;
  }
  // Starts the job on the worker thread: `work` runs with the lock held
  // (released while a question waits) and returns the result word. Then
  // waits (up to 10 s) until the job ends or asks something.
  // The gate, the join and the new thread are one step under the lock, so
  // of two windows starting at once one starts and the other gets 409.
  // An idle worker has left the lock for good (it clears `running` as its
  // last step under it), so joining it here never waits for this lock.
  void Start(State::Job job, std::function<std::string(State::Job&)> work) {
    NeedIdle();
    if (s.worker.joinable()) s.worker.join();
    const std::int64_t before = s.Generation();
    job.id = ++s.jobs;
    job.running = true;
    s.job = std::move(job);
    s.user->Speak(language);
    s.Bump();
    State& state = s;
    s.worker = std::thread([&state, work = std::move(work)] {
      std::unique_lock held(state.mutex);
      state.user->Hold(&held);
      std::string result;
      try {
        result = work(state.job);
      } catch (const host::Error& error) {
        state.job.error = error.Description();
        result = "failed";
      } catch (const std::exception& error) {
        state.job.error = error.what();
        result = "failed";
      }
      state.user->Hold(nullptr);
      state.job.result = result;
      state.job.running = false;
      state.Bump();
    });
    Settle(before, std::chrono::seconds(10));
  }
  // Waits until the job ends or asks something new (or `limit` passes).
  void Settle(std::int64_t after_generation, std::chrono::milliseconds limit) {
    s.changed->wait_for(lock, limit, [&] {
      return !s.job.running || (s.user && s.user->Pending() && s.Generation() > after_generation);
    });
  }

  State& s;
  const httplib::Request& request;
  httplib::Response& response;
  std::unique_lock<std::mutex> lock;
  json body = json::object();
  std::string window;
  std::string language;  // of the labels and texts the window shows
};

void UiServer::Api(const char* method, const std::string& path, std::function<void(Call&)> handler, bool locked) {
  auto guarded = [this, locked, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    try {
      CheckSender(request);
    } catch (const Refused& refused) {
      response.status = refused.status;
      response.set_content(JsonText(json({{"error", refused.message}})), "application/json");
      return;
    }
    // The page's cookie; programs send the header; a GET may name it in its address.
    std::string token = request.get_header_value("X-Token");
    if (token.empty()) token = CookieValue(request, CookieName());
    if (token.empty() && request.method == "GET") token = request.get_param_value("token");
    if (!SameToken(token, options_.token)) {
      response.status = token.empty() ? 401 : 403;
      response.set_content(JsonText(json({{"error", token.empty() ? "the token is missing" : "wrong token"}})),
                           "application/json");
      return;
    }
    try {
      Call call(*state_, request, response, locked, options_.language);
      handler(call);
    } catch (const Refused& refused) {
      json body = refused.extra;
      body["error"] = WithoutFolder(refused.message, options_.configurations);
      response.status = refused.status;
      response.set_content(JsonText(body), "application/json");
    } catch (const host::Error& error) {
      response.status = 500;
      response.set_content(JsonText(json({{"error", WithoutFolder(error.Description(), options_.configurations)}})),
                           "application/json");
    } catch (const std::exception& error) {
      response.status = 500;
      response.set_content(JsonText(json({{"error", WithoutFolder(error.what(), options_.configurations)}})),
                           "application/json");
    }
  };
  if (std::string(method) == "GET") server_->Get(path, guarded);
  else server_->Post(path, guarded);
}

void UiServer::Routes() {
  server_ = std::make_unique<httplib::Server>();
  // Each open connection holds a thread while it is kept alive, and every
  // window keeps a long poll waiting: a thread for each, up to a bound.
  server_->new_task_queue = [] { return new ConnectionThreads(kMostConnections); };
  server_->set_keep_alive_timeout(2);
  server_->set_keep_alive_max_count(1000);
  server_->set_read_timeout(5, 0);
  // Headers and body go out in two writes: without this the body waits for
  // the browser's delayed acknowledgement on a kept connection.
  server_->set_tcp_nodelay(true);
  // Larger bodies are refused before they are read, before the token is looked at.
  server_->set_payload_max_length(kLargestBody);
  server_->set_default_headers({{"Referrer-Policy", "no-referrer"},
                                {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
                                {"X-Content-Type-Options", "nosniff"},
                                {"X-Frame-Options", "DENY"}});
  if (!options_.files.empty()) server_->set_mount_point("/", options_.files.string());
  State& s = *state_;

  // The page trades the token in its address for a cookie, which only this
  // server's own pages send, and takes the token out of the address.
  Api("POST", "/api/session", [this](Call& call) {
    call.response.set_header("Set-Cookie",
                             CookieName() + "=" + options_.token + "; Path=/; HttpOnly; SameSite=Strict");
    call.Send(json::object());
  }, false);

  // What the window works on: the device, or a stored configuration (then
  // `has_device` says whether a device is there to download it into).
  Api("GET", "/api/info", [&s](Call& call) {
    const Call::Target where = call.Where();
    json info = {{"online", where.Device()},
                 {"has_device", s.session != nullptr},
                 {"root", where.Device() ? "root_menu" : "offline_root_menu"},
                 {"language", call.language},
                 {"languages", s.Languages()},
                 {"generation", s.Generation()}};
    if (s.session) {
      info["device"] = s.session->Options().device;
      info["named"] = services::DeviceText(s.session->Options().device);
      info["identified"] = s.session->IdentityWords();
      if (const auto identity = s.session->Identity())
        info["identity"] = services::IdentityText(identity->manufacturer, identity->device_type,
                                                  identity->device_revision);
    }
    if (!where.Device()) {
      info["file"] = where.file.filename().string();
      info["unsaved"] = *where.unsaved;
    }
    if (where.host->Find("tag", host::ItemKind::Variable))
      info["tag"] = services::ShownValue(*where.host, "tag", call.language);
    call.Send(info);
  });

  Api("GET", "/api/menu", [&s](Call& call) {
    const std::string name = call.Item("name", host::ItemKind::Menu);
    const Call::Target where = call.Where();
    const services::MenuView view = services::ViewMenu(*where.host, name, call.language);
    json entries = json::array();
    for (const services::EntryView& entry : view.entries) {
      json e = {{"kind", EntryKind(entry.kind)}, {"name", entry.name}, {"label", entry.label},
                {"registered", entry.registered}, {"read_only", entry.read_only}, {"valid", entry.valid}};
      if (entry.kind == services::EntryView::Kind::Variable) {
        e["value"] = entry.value;
        e["has_value"] = entry.has_value;
      }
      if (entry.kind == services::EntryView::Kind::Method && !where.Device()) e["read_only"] = true;
      if (entry.kind == services::EntryView::Kind::Variable && !where.Device() && s.OfflineReadOnly().count(entry.name))
        e["read_only"] = true;
      if (entry.kind == services::EntryView::Kind::Variable && !where.Device() && entry.has_value &&
          std::any_of(where.configuration->values.begin(), where.configuration->values.end(),
                      [&](const auto& value) { return value.first == entry.name; }))
        e["origin"] = services::OriginOf(*where.configuration, entry.name).Text();
      if (entry.repeated) e["repeated"] = true;
      if (!entry.faults.empty()) e["faults"] = entry.faults;
      entries.push_back(std::move(e));
    }
    call.Send({{"name", view.name}, {"label", view.label}, {"entries", entries}, {"generation", s.Generation()}});
  });

  // The methods the user starts, grouped by the menu that offers them, each
  // with its label and help; edit actions, abort methods and the host's
  // hooks are not tasks of their own.
  Api("GET", "/api/methods", [&s](Call& call) {
    json groups = json::array();
    if (s.session)
      for (const services::MethodGroup& group : services::MethodsByMenu(*s.host, s.Roles(), "root_menu", call.language)) {
        json methods = json::array();
        for (const services::OfferedMethod& method : group.methods)
          methods.push_back({{"name", method.name}, {"label", method.label}, {"help", method.help}});
        groups.push_back({{"menu", group.menu}, {"label", group.label}, {"methods", methods}});
      }
    call.Send({{"groups", groups}});
  });

  // The window's menus as a tree: each menu once, below the nearest menu
  // that leads to it, labelled in the window's language.
  Api("GET", "/api/tree", [](Call& call) {
    const Call::Target where = call.Where();
    const std::string root = where.Device() ? "root_menu" : "offline_root_menu";
    const std::function<json(const services::MenuNode&)> node = [&](const services::MenuNode& menu) {
      json children = json::array();
      for (const services::MenuNode& child : menu.children) children.push_back(node(child));
      return json{{"name", menu.name}, {"label", menu.label}, {"children", children}};
    };
    call.Send(node(services::MenuTree(*where.host, root, call.language)));
  });

  Api("GET", "/api/variable", [](Call& call) {
    const std::string name = call.Item("name", host::ItemKind::Variable);
    refhost::Host& host = *call.Where().host;
    call.Send({{"name", name},
               {"label", services::LabelOf(host, name, host::ItemKind::Variable, call.language)},
               {"value", services::ShownValue(host, name, call.language)},
               {"has_value", !host.Value(name).IsEmpty()},
               {"read_only", services::WriteForbidden(host, name)},
               {"valid", host.ComputeValidity(name, host::ItemKind::Variable)},
               {"editor", EditorJson(services::EditorOf(host, name, call.language))}});
  });

  // Opens the editor: the variable's pre-edit actions run first (online).
  Api("POST", "/api/edit", [&s](Call& call) {
    const std::string name = call.Item("variable", host::ItemKind::Variable);
    if (services::WriteForbidden(*s.host, name)) throw Refused{403, name + " is read-only"};
    call.NeedIdle();
    if (const Call::Target where = call.Where(); !where.Device()) {
      if (const auto marked = s.OfflineReadOnly().find(name); marked != s.OfflineReadOnly().end())
        throw Refused{403, name + " is read-only in the offline menu " + marked->second};
      call.Send({{"job", nullptr}, {"editor", EditorJson(services::EditorOf(*where.host, name, call.language))}});
      return;
    }
    // The editor starts from the device's value, never from one made up.
    if (s.host->Value(name).IsEmpty())
      throw Refused{409, services::LabelOf(*s.host, name, host::ItemKind::Variable, call.language) +
                             " has not been read from the device; read it first", {{"not_read", true}}};
    std::vector<std::string> actions;
    const auto item = host::Query<refhost::VariableItem>(s.host->Compute(name, host::ItemKind::Variable), "ui");
    if (item->pre_edit_actions && item->pre_edit_actions->methods)
      for (std::int32_t i = 0; i < item->pre_edit_actions->methods->Count(); ++i)
        actions.push_back(item->pre_edit_actions->methods->Item(i)->Name());
    call.Start(call.Job("edit", name, host::ItemKind::Variable), [&s, actions](State::Job& running) {
      for (const std::string& action : actions) {
        const services::MethodOutcome outcome = s.session->Run(action);
        if (outcome.Failed()) {
          running.error = "pre-edit action " + action + " " + outcome.Described();
          return std::string("aborted");
        }
      }
      return std::string("ready");
    });
    json out = {{"job", s.JobJson()}};
    if (!s.job.running && s.job.result == "ready")
      out["editor"] = EditorJson(services::EditorOf(*s.host, name, call.language));
    call.Send(out);
  });

  Api("POST", "/api/write", [&s](Call& call) {
    const std::string name = call.Item("variable", host::ItemKind::Variable);
    if (services::WriteForbidden(*s.host, name)) throw Refused{403, name + " is read-only"};
    call.NeedIdle();
    host::Variant value;
    try {
      value = services::CheckedValue(*s.host, name, call.Text("value"), call.language);
    } catch (const host::Error& error) {
      const services::Editor editor = services::EditorOf(*s.host, name, call.language);
      throw Refused{400, error.Description(), {{"range", editor.range}}};
    }
    // Offline the configuration is edited as `ddhost edit` edits a file: the
    // variable's edit actions run offline and may change other values.
    if (const Call::Target where = call.Where(); !where.Device()) {
      services::OfflineEdit edit;
      try {
        edit = services::EditOffline(where.host->Component(), *where.configuration, where.file.filename().string(),
                                     {{name, call.Text("value")}}, call.language);
      } catch (const services::EditRefused& refused) {
        throw Refused{400, refused.Description()};
      }
      *where.configuration = std::move(edit.configuration);
      *where.unsaved = true;
      services::Apply(*where.configuration, *where.host);
      json changes = json::array();
      for (const services::OfflineChange& change : edit.changes)
        changes.push_back({{"variable", change.variable}, {"before", change.before}, {"after", change.after},
                           {"by", change.by}});
      s.Bump();
      call.Send({{"job", nullptr},
                 {"value", services::ShownValue(*where.host, name, call.language)},
                 {"changes", changes},
                 {"notes", edit.unit_notes}});
      return;
    }
    const std::string given = call.Text("value");
    call.Start(call.Job("write", name, host::ItemKind::Variable),
               [&s, name, value, given, language = call.language](State::Job& running) {
      const services::WriteResult result = services::WriteVariable(*s.session, *s.device, name, value, {}, language);
      if (!result.done) {
        // A refusal in the words of the device's response code, and what it kept.
        running.error = !result.code ? result.error
                                     : "the device refused " + Echoed(given) + ": " +
                                           refhost::TextInLanguage(result.code_text, language) + " (response code " +
                                           std::to_string(*result.code) + "); it keeps " +
                                           services::ShownValue(*s.host, name, language);
        s.ReadTag();
        return std::string("failed");
      }
      s.ReadTag();
      // A unit written: what became of the values it is the unit of.
      if (!result.units.empty()) {
        json units = json::array();
        for (const services::UnitChange& unit : result.units)
          units.push_back({{"variable", unit.variable},
                           {"label", services::LabelOf(*s.host, unit.variable, host::ItemKind::Variable, language)},
                           {"before", unit.before},
                           {"after", unit.after},
                           {"converted", unit.converted}});
        running.outcome = {{"units", units}};
      }
      return std::string("written");
    });
    call.Send({{"job", s.JobJson()}, {"value", services::ShownValue(*s.host, name, call.language)}});
  });

  Api("POST", "/api/run", [&s](Call& call) {
    call.NeedDevice("methods need a device; this is a stored configuration");
    const std::string name = call.Item("method", host::ItemKind::Method);
    call.NeedIdle();
    call.Start(call.Job("method", name, host::ItemKind::Method), [&s, name](State::Job& running) {
      const services::MethodOutcome outcome = s.session->Run(name);
      // What the device is left doing comes last among the run's messages.
      if (!outcome.note.empty()) s.user->Show(refhost::Prompt{"Note", outcome.note, nullptr, {}, {}});
      if (outcome.state == services::MethodOutcome::State::Completed) return std::string("completed");
      if (outcome.state == services::MethodOutcome::State::Stopped) return std::string("stopped");
      running.error = outcome.reason + (outcome.note.empty() ? "" : "; " + outcome.note);
      return std::string(outcome.state == services::MethodOutcome::State::Refused ? "failed" : "aborted");
    });
    call.Send({{"job", s.JobJson()}});
  });

  Api("POST", "/api/answer", [&s](Call& call) {
    if (!s.job.running || !s.user) throw Refused{409, "nothing is asked now"};
    if (s.job.owner != call.window) throw Refused{403, "the question belongs to another window"};
    std::optional<std::string> answer;
    if (!FlagField(call.body, "cancel")) {
      const json& given = call.body.contains("answer") ? call.body["answer"] : json("");
      answer = given.is_string() ? given.get<std::string>() : JsonText(given);
    }
    const std::int64_t before = s.Generation();
    if (const std::string problem = s.user->Answer(WholeField(call.body, "prompt"), answer); !problem.empty())
      throw Refused{400, problem, {{"job", s.JobJson()}}};
    call.Settle(before + 1, std::chrono::seconds(10));
    call.Send({{"job", s.JobJson()}});
  });

  // Configurations: saved in and opened from one folder, by plain names.
  const fs::path folder = options_.configurations;
  const auto file_in_folder = [folder](const std::string& name) {
    const auto allowed = [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
             c == '-';
    };
    constexpr std::size_t kLongest = 255;  // the longest name a folder holds
    if (name.size() > kLongest)
      throw Refused{400, "a configuration's name has at most " + std::to_string(kLongest) + " characters"};
    const bool plain = name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0 && name[0] != '.' &&
                       name[0] != '-' && std::all_of(name.begin(), name.end(), allowed);
    if (!plain) throw Refused{400, "a configuration is named NAME.json (letters, digits, . _ -): " + Echoed(name)};
    return folder / name;
  };
  // The window's configuration now: the device's, or the stored one as edited.
  const auto current = [this, &s](const Call::Target& where) {
    return where.Device() ? services::Capture(*s.session, options_.plugin) : *where.configuration;
  };
  const auto read_file = [this](State& state, const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Refused{404, file.filename().string() + ": cannot be read"};
    std::ostringstream text;
    text << in.rdbuf();
    try {
      return services::ParseConfiguration(text.str(), file.filename().string(), state.Scratch(), options_.plugin);
    } catch (const host::Error& error) {
      throw Refused{400, error.Description()};
    }
  };

  // The stored configurations: each file's name, and what it holds: when it
  // was made, the tag and device id it was read with, whether values in it
  // were edited offline, and whether a window has it open with unsaved edits.
  Api("GET", "/api/configs", [&s, folder, read_file](Call& call) {
    json files = json::array();
    json details = json::array();
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder, error))
      if (entry.is_regular_file() && entry.path().extension() == ".json") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      files.push_back(name);
      json detail = {{"file", name}};
      try {
        const services::Configuration stored = read_file(s, folder / name);
        detail["date"] = services::TimeText(stored.created);
        detail["tag"] = stored.tag.value_or("");
        if (stored.device_id) detail["device_id"] = DeviceId(*stored.device_id);
        detail["edited"] = std::any_of(stored.origins.begin(), stored.origins.end(), [](const auto& origin) {
          return origin.second.kind == services::ValueOrigin::Kind::Edited;
        });
      } catch (const Refused& refused) {
        detail["problem"] = refused.message;
      }
      const auto opened = s.opened.find(name);
      detail["unsaved"] = opened != s.opened.end() && opened->second.unsaved;
      details.push_back(std::move(detail));
    }
    call.Send({{"files", files}, {"configurations", details}, {"online", s.session != nullptr}});
  });

  Api("POST", "/api/config/save", [file_in_folder, current](Call& call) {
    const fs::path file = file_in_folder(call.Text("file"));
    call.NeedIdle();
    const Call::Target where = call.Where();
    const services::Configuration configuration = current(where);
    try {
      services::WriteFileAtomically(file, services::ToJson(configuration, *where.host, call.language).dump(2) + "\n",
                                    FlagField(call.body, "force"));
    } catch (const host::Error& error) {
      throw Refused{409, error.Description()};
    }
    if (!where.Device() && file.filename() == where.file.filename()) *where.unsaved = false;
    call.Send({{"file", file.filename().string()}, {"values", configuration.values.size()}});
  });

  // Opens a stored configuration for a window of its own: its offline menus,
  // edits, save, compare and download. One open already is kept as edited.
  Api("POST", "/api/config/open", [&s, file_in_folder, read_file](Call& call) {
    const fs::path file = file_in_folder(call.Text("file"));
    const std::string name = file.filename().string();
    if (!s.opened.count(name)) {
      State::Opened opened;
      opened.configuration = read_file(s, file);
      opened.file = file;
      opened.host = std::make_unique<refhost::Host>(s.host->Component());
      opened.host->Build();
      services::Apply(opened.configuration, *opened.host);
      s.opened.emplace(name, std::move(opened));
    }
    call.Send({{"file", name}});
  });

  // The variables whose values differ between a stored configuration and the
  // device (offline: the configuration as edited), by menu.
  Api("POST", "/api/config/compare", [&s, file_in_folder, current, read_file](Call& call) {
    const fs::path file = file_in_folder(call.Text("file"));
    call.NeedIdle();
    const services::Configuration stored = read_file(s, file);
    const Call::Target where = call.Where();
    const services::Configuration now = current(where);
    refhost::Host& scratch = s.Scratch();
    const auto shown = [&](const std::string& name, const host::Variant& value) {
      if (value.IsEmpty()) return std::string("(none)");
      scratch.SetValue(name, value);
      return services::ShownValue(scratch, name, call.language);
    };
    services::Apply(now, scratch);  // units follow the values now
    json differences = json::array();
    for (const services::Difference& d : services::Compare(stored, now, scratch))
      differences.push_back({{"variable", d.variable},
                             {"label", services::LabelOf(scratch, d.variable, host::ItemKind::Variable, call.language)},
                             {"menu", services::LabelOf(scratch, d.menu, host::ItemKind::Menu, call.language)},
                             {"stored", shown(d.variable, d.first)},
                             {"now", shown(d.variable, d.second)}});
    call.Send({{"file", file.filename().string()},
               {"against", where.Device() ? "the device" : where.file.filename().string() + " as edited"},
               {"differences", differences}});
  });

  // Downloads: first what would be written (the device's values read and
  // compared, nothing written), then the download itself as a job, through
  // the same download service as `ddhost download`.
  // What a download writes: a stored file as it is, or (without one) the
  // configuration the window opened, as edited.
  const auto downloaded = [&s, file_in_folder, read_file](const Call& call) {
    if (call.Text("file").empty()) {
      const Call::Target where = call.Where();
      if (where.Device()) throw Refused{400, "name the configuration to download"};
      return std::pair(*where.configuration, where.file.filename().string());
    }
    const fs::path file = file_in_folder(call.Text("file"));
    return std::pair(read_file(s, file), file.filename().string());
  };

  Api("POST", "/api/download/plan", [&s, downloaded](Call& call) {
    call.NeedDevice("a download needs a device; this is a stored configuration");
    call.NeedIdle();
    const auto [stored, name] = downloaded(call);
    services::DownloadOptions options;
    options.dry_run = true;
    options.device = s.device;
    options.language = call.language;
    json out = DownloadJson(*s.host, services::Download(*s.session, stored, options), call.language);
    out["file"] = name;
    s.Bump();  // the device's values were read again
    call.Send(out);
  });

  Api("POST", "/api/download", [&s, downloaded](Call& call) {
    call.NeedDevice("a download needs a device; this is a stored configuration");
    call.NeedIdle();
    auto [file_values, name] = downloaded(call);
    const services::Configuration stored = std::move(file_values);  // a lambda below keeps it
    State::Job job;
    job.kind = "download";
    job.name = job.label = "the download of " + name;
    job.owner = call.window;
    call.Start(job, [&s, language = call.language, stored](State::Job& running) {
      services::DownloadOptions options;
      options.device = s.device;
      options.language = language;
      options.progress_by_label = true;
      const std::int64_t id = running.id;
      options.progress = [&s, id](const std::string& step, std::size_t done, std::size_t total, const std::string& what) {
        if (total > 0) s.Tell(id, step, done, total, what);
      };
      const services::DownloadReport report = services::Download(*s.session, stored, options);
      s.ReadTag();
      running.outcome = DownloadJson(*s.host, report, language);
      if (!report.Failed()) return std::string("downloaded");
      running.error = !report.stopped.empty() ? report.stopped
                                              : "some values were refused or read back otherwise";
      return std::string("failed");
    });
    call.Send({{"job", s.JobJson()}});
  });

  // Reads the upload menu's variables from the device again, as when ddhost
  // ui started, as a job whose progress the page shows.
  Api("POST", "/api/upload", [&s](Call& call) {
    call.NeedDevice("an upload needs a device; this is a stored configuration");
    call.NeedIdle();
    State::Job job;
    job.kind = "upload";
    job.name = job.label = "the upload";
    job.owner = call.window;
    call.Start(job, [&s, language = call.language](State::Job& running) {
      const std::int64_t id = running.id;
      const services::UploadOutcome& outcome = s.session->UploadAgain(
          [&s, id, language](std::size_t done, std::size_t total, const services::PlannedRead& read,
                             const refhost::DeviceSide::Response&) {
            s.Tell(id, "read", done, total, services::CarriedLabels(*s.host, read, language));
          });
      s.ReadTag();
      json refused = json::array();
      for (const auto& [read, response] : outcome.refused)
        refused.push_back(services::RefusalText(*s.host, read, response.code, language));
      const std::size_t read = outcome.plan.wanted.size() - outcome.plan.uncarried.size();
      running.outcome = {{"reads", outcome.plan.reads.size()},
                         {"refused", refused},
                         {"summary", std::to_string(read) + " variables read in " +
                                         std::to_string(outcome.plan.reads.size()) + " commands"}};
      if (refused.empty()) return std::string("uploaded");
      running.error = std::to_string(refused.size()) + " reads refused: " + refused[0].get<std::string>();
      return std::string("failed");
    });
    call.Send({{"job", s.JobJson()}});
  });

  // How far the running upload or download has come; answered while the job
  // holds the lock.
  Api("GET", "/api/progress", [&s](Call& call) {
    std::lock_guard lock(s.progress.mutex);
    call.Send({{"job", s.progress.job},
               {"step", s.progress.step},
               {"done", s.progress.done},
               {"total", s.progress.total},
               {"what", s.progress.what}});
  }, false);

  // The print menu as an HTML report: the device's, or the configuration's.
  Api("GET", "/api/config/print", [this, &s](Call& call) {
    if (!options_.info) throw Refused{409, "printing needs the plug-in's identity"};
    if (s.job.running) throw Refused{409, "a method is running; print once it ends", {{"busy", true}}};
    services::Report report;
    const Call::Target where = call.Where();
    if (where.Device()) {
      services::DeviceReport read = services::ReadDeviceReport(*s.session, *options_.info, options_.plugin, call.language);
      if (!read.refused.empty())
        throw Refused{502, std::to_string(read.refused.size()) + " reads refused; nothing printed"};
      report = std::move(read.report);
    } else {
      report = services::ConfigurationReport(s.Scratch(), *options_.info, options_.plugin, *where.configuration,
                                             where.file.filename().string(), call.language);
    }
    // The report is one file with its style and icon inside.
    call.response.headers.erase("Content-Security-Policy");
    call.response.set_header("Content-Security-Policy",
                             "default-src 'none'; style-src 'unsafe-inline'; img-src data:; frame-ancestors 'none'");
    call.response.set_content(services::Render(report, services::ReportFormat::Html), "text/html; charset=utf-8");
  });

  // Reads a menu's variables from the device again, or one variable.
  Api("POST", "/api/read", [&s](Call& call) {
    call.NeedDevice("a stored configuration has no device to read from");
    const bool one = call.body.contains("variable");
    const std::string name = one ? call.Item("variable", host::ItemKind::Variable) : call.Item("menu", host::ItemKind::Menu);
    call.NeedIdle();
    const services::UploadPlan plan =
        services::PlanReads(*s.host, one ? std::vector<std::string>{name} : services::MenuVariables(*s.host, name));
    if (one && plan.reads.empty())
      throw Refused{409, services::LabelOf(*s.host, name, host::ItemKind::Variable, call.language) +
                             " is not read from the device by any command; the host keeps it"};
    json refused = json::array();
    services::Upload(*s.host, *s.device, plan,
                     [&](std::size_t, const services::PlannedRead& read, const refhost::DeviceSide::Response& r) {
                       if (r.code != 0) refused.push_back(services::RefusalText(*s.host, read, r.code, call.language));
                     });
    s.Bump();
    call.Send({{"reads", plan.reads.size()}, {"refused", refused}});
  });

  // Waits (up to the longest poll) until something changed after `since`.
  const std::chrono::milliseconds longest_poll = options_.longest_poll;
  Api("GET", "/api/changes", [&s, longest_poll](Call& call) {
    const std::int64_t since = WholeParameter(call.request, "since", -1);
    s.changed->wait_for(call.lock, longest_poll, [&] { return s.stopping || s.Generation() != since; });
    call.Send({{"generation", s.Generation()}, {"job", s.JobJson()}});
  });

  Api("GET", "/api/status", [&s](Call& call) {
    json out = {{"online", s.session != nullptr}};
    const std::vector<std::string> specific_names = {"xmtr_specific_status_0", "xmtr_specific_status_1"};
    if (s.session && !s.job.running) {
      if (!s.status_plan) s.status_plan = services::PlanReads(*s.host, specific_names);
      try {
        services::Upload(*s.host, *s.device, *s.status_plan);
      } catch (const std::exception& error) {
        out["unanswered"] = error.what();  // the header tells since when
      }
    }
    if (s.device && s.device->last) {
      const auto& last = *s.device->last;
      out["command"] = s.device->command;
      out["response_code"] = last.code;
      out["response_text"] = refhost::TextInLanguage(s.device->command_text, call.language);
      out["device_status"] = Hex(last.device_status);
      if (s.host->Find("device_status", host::ItemKind::Variable)) {
        s.host->SetValue("device_status", host::Variant::Byte(last.device_status));
        out["device_status_text"] = services::ShownValue(*s.host, "device_status", call.language);
      }
      out["configuration_changed"] = (last.device_status & 0x40) != 0;
    }
    json specific = json::array();
    for (const std::string& name : specific_names)
      if (s.host->Find(name, host::ItemKind::Variable))
        specific.push_back({{"name", name},
                            {"label", services::LabelOf(*s.host, name, host::ItemKind::Variable, call.language)},
                            {"value", services::ShownValue(*s.host, name, call.language)}});
    out["specific"] = specific;
    // The model's diagnostics, each with the item that gives it.
    json diagnostics = json::array();
    for (const services::ItemDiagnostic& d : s.Diagnostics(call.language)) {
      json shown = {{"text", d.text}, {"item", d.item}, {"label", d.label}};
      if (!d.item.empty()) shown["kind"] = refhost::KindText(d.kind);
      diagnostics.push_back(std::move(shown));
    }
    out["diagnostics"] = diagnostics;
    for (const char* name : {"switch_sim"})
      if (s.host->Find(name, host::ItemKind::Variable))
        out["simulation"] = services::ShownValue(*s.host, name, call.language);
    out["header"] = s.Header(call.language);
    call.Send(out);
  });

  // The trend menu's values, read from the device now (unless a method runs).
  Api("GET", "/api/trend", [&s](Call& call) {
    const std::string menu = "menuObserveTrend";
    if (!s.host->Find(menu, host::ItemKind::Menu)) throw Refused{404, "no trend menu"};
    const std::vector<std::string> wanted = services::MenuVariables(*s.host, menu);
    bool read = false;
    if (s.session && !s.job.running) {
      if (!s.trend_plan) s.trend_plan = services::PlanReads(*s.host, wanted);
      services::Upload(*s.host, *s.device, *s.trend_plan);
      read = true;
    }
    json values = json::array();
    for (const std::string& name : wanted) {
      const host::Variant value = s.host->Value(name);
      std::string unit = services::RelationUnit(*s.host, name, call.language);
      const auto item = host::Query<refhost::VariableItem>(s.host->Compute(name, host::ItemKind::Variable), "ui");
      if (item->constant_unit && !item->constant_unit->empty()) unit = *item->constant_unit;
      json v = {{"name", name},
                {"label", services::LabelOf(*s.host, name, host::ItemKind::Variable, call.language)},
                {"unit", unit},
                {"shown", services::ShownValue(*s.host, name, call.language)}};
      v["value"] = value.IsNumeric() && !value.IsEmpty() ? json(value.ToNumber()) : json(nullptr);
      values.push_back(std::move(v));
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    call.Send({{"time", std::chrono::duration_cast<std::chrono::milliseconds>(now).count()},
               {"read", read},
               {"values", values}});
  });
}

}  // namespace tools
