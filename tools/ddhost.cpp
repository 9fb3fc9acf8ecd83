// ddhost: the command-line host. Loads the device's plug-in like a host does
// and shows its identity, builds its data model in the reference host, and
// registers or unregisters it.
#include <CLI/CLI.hpp>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "hart/fields.h"
#include "hart/frame.h"
#include "hart/psk_tls.h"
#include "refhost/host.h"
#include "refhost/items.h"
#include "refhost/model_export.h"
#include "refhost/texts.h"
#include "sim/transmitter.h"
#include "tools/discovery.h"
#include "services/links.h"
#include "services/monitor.h"
#include "services/plant_store.h"
#include "services/configuration.h"
#include "services/report.h"
#include "services/download.h"
#include "services/offline_edit.h"
#include "services/session.h"
#include "services/shown.h"
#include "services/write.h"
#include "tools/menu_view.h"
#include "tools/method_run.h"
#include "tools/plugin_library.h"
#include "tools/show_view.h"
#include "tools/trace_view.h"
#include "tools/ui_server.h"
#include "services/typed_values.h"
#include "services/upload.h"
#include "tools/values.h"

#ifndef KTX_PLUGIN_FILE_NAME
#define KTX_PLUGIN_FILE_NAME "KTXQMV_H5E080102.so"
#endif
#ifndef KTX_PROJECT_NAME
#define KTX_PROJECT_NAME "KTXQMV_H5E080102"
#endif
#ifndef KTX_VERSION
#define KTX_VERSION "unknown"
#endif
#ifndef KTX_INSTALLED_PLUGIN_DIR
#define KTX_INSTALLED_PLUGIN_DIR "../lib/ktx/plugins"
#endif

namespace {

namespace fs = std::filesystem;

// The plug-in ddhost loads unless told otherwise (see tools::FindPlugin),
// with why; the installed plug-in folder is KTX_INSTALLED_PLUGIN_DIR relative
// to ddhost's own folder. Broken manifests on the way are one warning line each.
tools::PluginChoice DefaultPlugin() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return {KTX_PLUGIN_FILE_NAME, "its own file is unknown"};
  const fs::path folder = self.parent_path();
  std::ostringstream warnings;
  tools::PluginChoice choice =
      tools::FindPlugin({folder, tools::RegistryFolders(), (folder / KTX_INSTALLED_PLUGIN_DIR).lexically_normal()},
                        KTX_PLUGIN_FILE_NAME, KTX_PROJECT_NAME, warnings);
  std::istringstream lines(warnings.str());
  for (std::string line; std::getline(lines, line);) std::cerr << "ddhost: " << line << "\n";
  return choice;
}

const char* KindName(host::ItemKind kind) {
  switch (kind) {
    case host::ItemKind::Variable: return "variable";
    case host::ItemKind::Command: return "command";
    case host::ItemKind::Menu: return "menu";
    case host::ItemKind::EditDisplay: return "edit display";
    case host::ItemKind::Method: return "method";
    case host::ItemKind::RefreshRelation: return "refresh relation";
    case host::ItemKind::UnitRelation: return "unit relation";
    case host::ItemKind::Array: return "array";
    case host::ItemKind::Collection: return "collection";
  }
  return "unknown";
}

void PrintIdentity(const tools::PluginLibrary& library) {
  const host::KernelInformationPtr info = library.CreateKernelInformation();
  std::cout << "Device name:        " << info->DeviceName() << "\n"
            << "Device description: " << info->DeviceDescription() << "\n"
            << "Manufacturer:       " << info->ManufacturerName() << "\n"
            << "Server name:        " << info->ServerName() << "   (as the plug-in reports it)\n"
            << "Server path:        " << info->ServerPath() << "\n"
            << "Local version:      \"" << info->GetLocalVersion() << "\"\n"
            << "Help file:          \"" << info->ExternalHelpFile() << "\"\n";
  for (const auto& [label, picture] :
       {std::pair{"Manufacturer icon:  ", info->ManufacturerIcon()},
        std::pair{"Device icon:        ", info->DeviceIcon()}})
    std::cout << label << picture->width << " x " << picture->height << ", "
              << picture->bits_per_pixel << " bits per pixel\n";
  std::cout << "Standard menu entries:\n";
  for (std::int32_t id = 1; id <= 12; ++id) {
    std::cout << "  " << std::setw(2) << id << "  " << info->StdMenuEntry(id) << "\n";
  }
  // The device's own record: its file names and platform are those of the
  // platform it was first made for.
  std::cout << "Version record, as the plug-in reports it (" << library.Path() << "):\n";
  for (const auto& [key, value] : tools::ReadVersionRecord(library.Path()))
    std::cout << "  " << key << " = \"" << value << "\"\n";
}

void PrintModel(refhost::Host& model_host) {
  std::map<host::ItemKind, int> counts;
  const auto items = model_host.Model()->Items();
  std::cout << "Registered items (" << items->Count() << "):\n";
  for (std::int32_t i = 0; i < items->Count(); ++i) {
    const host::ItemRefPtr ref = items->ItemAt(i)->Reference();
    ++counts[ref->Kind()];
    std::cout << "  " << std::left << std::setw(17) << KindName(ref->Kind()) << std::right << " "
              << ref->Name() << "\n";
  }
  std::cout << "Commands in the command list: " << model_host.CommandList()->Count() << "\n"
            << "Relations in the relation list: " << model_host.RelationList()->Count() << "\n";
  for (const auto& [kind, count] : counts) std::cout << "  " << KindName(kind) << "s: " << count << "\n";
}

// Ctrl-C during a method run cancels the prompt the user is at (the method
// then aborts) instead of ending ddhost.
volatile sig_atomic_t interrupted = 0;

void InterruptsCancelPrompts() {
  struct sigaction action {};
  action.sa_handler = [](int) { interrupted = 1; };
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a read in progress returns
  sigaction(SIGINT, &action, nullptr);
}

bool TakeInterrupt() {
  const bool was = interrupted != 0;
  interrupted = 0;
  return was;
}

// Waits `seconds`; false when interrupted meanwhile.
bool Wait(int seconds) {
  for (int tenth = 0; tenth < 10 * seconds; ++tenth) {
    if (interrupted) return false;
    const timespec step{0, 100'000'000};
    nanosleep(&step, nullptr);
  }
  return interrupted == 0;
}

int Fail(const std::string& message) {
  std::cerr << "ddhost: " << message << "\n";
  return 1;
}

// A mistake in what the user asked, found before any device traffic: exit 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::atomic<bool> stop_serving{false};

// What `ddhost serve` does.
struct ServeRequest {
  std::string listen = "127.0.0.1";
  std::uint16_t port = 5094;
  std::optional<std::string> serial;         // PATH[?rts]: a serial line instead of HART-IP
  std::vector<std::string> device_settings;  // NAME=VALUE in the transmitter served
  std::optional<std::string> psk_file;       // version-2 sessions with these keys
  bool allow_insecure = false;               // version-1 sessions beyond loopback
  std::optional<std::string> device_id;      // six hex digits: another transmitter of the same type
  int devices = 1;                           // several transmitters: a multidrop loop, or one port each
};

// Serves until Ctrl-C or SIGTERM.
void ServeOn(sim::Transmitter& transmitter, const ServeRequest& request) {
  if (request.serial) {
    services::ServeSerial(
        transmitter, *request.serial, stop_serving,
        [&] {
          std::cout << "serving the simulated transmitter on serial:" << *request.serial
                    << " at 1200 baud, 8 data bits, odd parity, 1 stop bit (Ctrl-C stops)" << std::endl;
        },
        [](const std::string& text) { std::cerr << "ddhost: warning: " << text << std::endl; });
  } else {
    const services::ServeOptions options{.listen_address = request.listen,
                                         .port = request.port,
                                         .psk_file = request.psk_file,
                                         .allow_insecure = request.allow_insecure};
    const bool version1 = services::ServesVersion1(options);
    services::Serve(transmitter, options, stop_serving, [&](std::uint16_t bound) {
      if (const auto warning = services::ExposureWarning(request.listen); warning && version1)
        std::cerr << "ddhost: warning: " << *warning << std::endl;
      std::string versions;
      if (request.psk_file)
        versions = ", version 2 with the keys of " + *request.psk_file + (version1 ? " and version 1," : " only,");
      std::cout << "serving the simulated transmitter over HART-IP" << versions << " on " << request.listen << ":"
                << bound << " (Ctrl-C stops)" << std::endl;
    });
  }
}

// Sends `command` with `data` to the transmitter as a master would (at its
// polling address 0 when it is new); the device's response code.
std::uint8_t Tell(sim::Transmitter& transmitter, std::uint8_t command, const hart::Bytes& data) {
  hart::Frame request;
  request.address = transmitter.LongAddress();
  request.command = command;
  request.data = data;
  const std::vector<std::uint8_t> reply = transmitter.Answer(hart::Encode(request));
  return reply.empty() ? 0xFF : hart::Decode(reply).ResponseCode();
}

// The transmitters of a multidrop loop on one serial line: a frame reaches
// every device, and the one it is addressed to answers.
class Multidrop final : public hart::Responder {
 public:
  explicit Multidrop(std::vector<std::unique_ptr<sim::Transmitter>>& devices) : devices_(devices) {}
  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request) override {
    std::vector<std::uint8_t> reply;
    for (const auto& device : devices_) {
      std::vector<std::uint8_t> answer = device->Answer(request);
      if (!answer.empty() && reply.empty()) reply = std::move(answer);
    }
    return reply;
  }

 private:
  std::vector<std::unique_ptr<sim::Transmitter>>& devices_;
};

// N transmitters of the type, each its own device id (from the first's on)
// and tag (LT-101, LT-102, ...): on a serial line at polling addresses 1..N
// with the loop current fixed, as a multidrop loop has them; over HART-IP
// each on its own port from the one given.
int ServeMany(const sim::Identity& first, const ServeRequest& request) {
  std::vector<std::unique_ptr<sim::Transmitter>> devices;
  for (int i = 0; i < request.devices; ++i) {
    sim::Identity identity = first;
    identity.device_id = (first.device_id + static_cast<std::uint32_t>(i)) & 0xFFFFFF;
    auto device = std::make_unique<sim::Transmitter>(identity);
    hart::Bytes tag = hart::EncodePackedAscii("LT-" + std::to_string(101 + i), 8);
    const hart::Bytes descriptor = hart::EncodePackedAscii(device->Descriptor(), 16);
    const hart::Bytes date = hart::EncodeDate(device->Date());
    tag.insert(tag.end(), descriptor.begin(), descriptor.end());
    tag.insert(tag.end(), date.begin(), date.end());
    bool ready = Tell(*device, 18, tag) == 0;
    if (request.serial) {
      ready = ready && Tell(*device, 6, {static_cast<std::uint8_t>(i + 1)}) == 0;
      ready = ready && Tell(*device, 40, hart::EncodeFloat(4.0f)) == 0;
    }
    // Set up as delivered: no configuration change to report.
    ready = ready && Tell(*device, 38, {}) == 0;
    if (!ready) throw std::logic_error("the simulated transmitter refused its setup");
    devices.push_back(std::move(device));
  }
  struct sigaction action {};
  action.sa_handler = [](int) { stop_serving = true; };
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::uint64_t answered = 0;
  if (request.serial) {
    Multidrop loop(devices);
    try {
      services::ServeSerial(
          loop, *request.serial, stop_serving,
          [&] {
            std::cout << "serving " << request.devices << " simulated transmitters in multidrop on serial:"
                      << *request.serial << ", polling addresses 1 to " << request.devices
                      << ", loop current fixed at 4 mA (Ctrl-C stops)" << std::endl;
          },
          [](const std::string& text) { std::cerr << "ddhost: warning: " << text << std::endl; });
    } catch (const std::invalid_argument& error) {
      throw UsageError(error.what());
    }
  } else {
    if (request.port != 0 && request.port + request.devices - 1 > 65535)
      throw UsageError("--devices " + std::to_string(request.devices) + " from --port " + std::to_string(request.port) +
                       " goes beyond port 65535");
    const services::ServeOptions base{.listen_address = request.listen,
                                      .port = 0,
                                      .psk_file = request.psk_file,
                                      .allow_insecure = request.allow_insecure};
    if (const auto warning = services::ExposureWarning(request.listen); warning && services::ServesVersion1(base))
      std::cerr << "ddhost: warning: " << *warning << std::endl;
    std::mutex said;
    std::vector<std::thread> servers;
    std::atomic<int> failed{0};
    for (int i = 0; i < request.devices; ++i) {
      servers.emplace_back([&, i] {
        services::ServeOptions options = base;
        options.port = request.port == 0 ? 0 : static_cast<std::uint16_t>(request.port + i);
        try {
          services::Serve(*devices[static_cast<std::size_t>(i)], options, stop_serving, [&](std::uint16_t bound) {
            std::lock_guard lock(said);
            std::cout << "serving simulated transmitter " << i + 1 << " (device id " << std::uppercase << std::hex
                      << std::setw(6) << std::setfill('0') << devices[static_cast<std::size_t>(i)]->Id().device_id
                      << std::dec << ", tag LT-" << 101 + i << ") over HART-IP on " << request.listen << ":" << bound
                      << " (Ctrl-C stops)" << std::endl;
          });
        } catch (const std::exception& error) {
          std::lock_guard lock(said);
          std::cerr << "ddhost: transmitter " << i + 1 << ": " << error.what() << std::endl;
          ++failed;
          stop_serving = true;
        }
      });
    }
    for (std::thread& server : servers) server.join();
    if (failed) return 1;
  }
  for (const auto& device : devices) answered += device->Answered();
  std::cout << "stopped after " << answered << " frames answered\n";
  return 0;
}

int ServeSimulation(const tools::PluginLibrary& library, const ServeRequest& request) {
  sim::Identity identity;
  if (request.device_id) {
    const std::string& hex = *request.device_id;
    std::size_t used = 0;
    unsigned long id = 0;
    try {
      id = std::stoul(hex, &used, 16);
    } catch (const std::exception&) {
      used = 0;
    }
    if (hex.empty() || used != hex.size() || id > 0xFFFFFF)
      throw UsageError("--device-id takes the device id in hex, up to six digits (0A3F17), not \"" + hex + "\"");
    identity.device_id = static_cast<std::uint32_t>(id);
  }
  if (request.devices < 1 || request.devices > 1000)
    throw UsageError("--devices takes a count from 1 to 1000, not " + std::to_string(request.devices));
  if (request.devices > 1) {
    if (!request.device_settings.empty()) throw UsageError("--device-set serves one transmitter, not --devices");
    if (request.serial && request.devices > 15)
      throw UsageError("a multidrop loop has polling addresses 1 to 15: --devices 15 at most on a serial line");
    return ServeMany(identity, request);
  }
  sim::Transmitter transmitter(identity);
  {
    refhost::Host host(library.CreateDataModel());  // reads each value for its variable's type
    host.Build();
    for (const std::string& setting : request.device_settings) {
      try {
        services::ApplySimulationSetting(host, transmitter, setting);
      } catch (const host::Error& error) {
        throw UsageError("--device-set " + setting + ": " + error.Description());
      }
    }
  }
  struct sigaction action {};
  action.sa_handler = [](int) { stop_serving = true; };
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // An address that is no IP literal, a line without a path.
  try {
    ServeOn(transmitter, request);
  } catch (const std::invalid_argument& error) {
    throw UsageError(error.what());
  }
  std::cout << "stopped after " << transmitter.Answered() << " frames answered\n";
  return 0;
}

// Why registering or unregistering failed, in words: the system's reason for
// the registry folder, or that there is none.
std::string RegistrationFailure(bool registering, host::HResult result, int why) {
  const std::string folder = host::RegistryFolder();
  std::string text = registering ? "register failed: " : "unregister failed: ";
  if (folder.empty())
    text += "no registry folder: KTX_REGISTRY_DIR, XDG_DATA_HOME and HOME are all unset";
  else
    text += std::string(registering ? "cannot write the manifest into " : "cannot remove the manifest from ") +
            folder + ": " + (why != 0 ? std::strerror(why) : "the plug-in gave no reason");
  return text + " (" + tools::FormatResult(result) + ")";
}

// No plug-in beside ddhost, registered or installed: where ddhost looked, and
// how to name one.
std::string NotFound(const tools::PluginChoice& plugin) {
  return "no plug-in found; " + plugin.reason + "; name the file with --library FILE";
}

// ddhost's version, and the plug-in it would load with its identity: file,
// project name and version record, one line each.
int PrintVersion(const tools::PluginChoice& plugin) {
  std::cout << "ddhost " << KTX_VERSION << std::endl;
  std::error_code error;
  if (!plugin.found) return Fail(NotFound(plugin));
  if (!fs::is_regular_file(plugin.path, error))
    return Fail("no plug-in found: " + plugin.path.string() + " (" + plugin.reason + ")");
  try {
    const tools::PluginLibrary library(plugin.path.string());
    std::cout << "plug-in file: " << library.Path() << " (" << plugin.reason << ")\n"
              << "project name: " << library.ProjectName() << "\n"
              << "version record:";
    const char* separator = " ";
    for (const auto& [key, value] : tools::ReadVersionRecord(library.Path())) {
      std::cout << separator << key << " = \"" << value << "\"";
      separator = ", ";
    }
    std::cout << "\n";
  } catch (const std::exception& failure) {
    return Fail(failure.what());
  }
  return 0;
}

// A bar on the terminal while a transfer goes on.
void Progress(std::size_t done, std::size_t total, const std::string& what) {
  if (!isatty(STDERR_FILENO)) return;
  const std::size_t width = 30;
  const std::size_t filled = total ? width * done / total : width;
  std::cerr << "\r[" << std::string(filled, '#') << std::string(width - filled, ' ') << "] " << done << "/" << total
            << " " << what << "\x1b[K" << std::flush;
  if (done == total) std::cerr << "\r\x1b[K" << std::flush;
}

// What `ddhost run` does.
struct RunRequest {
  std::vector<std::string> methods;          // run one after another
  std::vector<std::string> settings;         // NAME=VALUE in the host, after the upload
  std::vector<std::string> device_settings;  // NAME=VALUE in a simulated transmitter
  bool trace = false;                        // print the host calls of each run
  bool upload = true;                        // read the upload menu's variables first
};

// The device the user chose, checked against the plug-in's identity.
struct DeviceChoice {
  std::string device = "sim";
  bool any_device = false;
  services::LinkKeys keys;  // for hart-ips://
};

services::SessionOptions SessionFor(const tools::PluginLibrary& library, const DeviceChoice& choice) {
  services::SessionOptions options;
  options.device = choice.device;
  options.any_device = choice.any_device;
  options.keys = choice.keys;
  options.expected = services::IdentityFromProjectName(library.ProjectName());
  options.warn = [](const std::string& text) { std::cerr << "ddhost: warning: " << text << "\n"; };
  options.named = [](const std::string& text) { std::cerr << "ddhost: device " << text << "\n"; };
  return options;
}

// A model of the plug-in's own, to check names and values before any
// device traffic.
struct CheckedNames {
  explicit CheckedNames(const tools::PluginLibrary& library) : host(library.CreateDataModel()) { host.Build(); }

  void Variable(const std::string& name) {
    if (!host.Find(name, host::ItemKind::Variable)) throw UsageError("no variable named \"" + name + "\"");
  }
  // NAME=VALUE, the value read for the variable's type.
  std::pair<std::string, host::Variant> Setting(const std::string& setting, const std::string& what) {
    std::pair<std::string, std::string> split;
    try {
      split = services::SplitSetting(setting, what);
    } catch (const host::Error& error) {
      throw UsageError(error.Description());
    }
    Variable(split.first);
    const auto variable = host::Query<refhost::VariableItem>(host.Compute(split.first, host::ItemKind::Variable), "ddhost");
    try {
      return {split.first, services::ParseValueFor(split.second, *variable)};
    } catch (const host::Error& error) {
      throw UsageError(split.first + ": " + error.Description());
    }
  }
  // NAME=VALUE for the device: checked as an offline edit checks it (range,
  // choices, also by their text, packed-ASCII characters and length).
  std::pair<std::string, host::Variant> Checked(const std::string& setting, const std::string& what,
                                                const std::string& language) {
    try {
      const auto [name, text] = services::SplitSetting(setting, what);
      return {name, services::CheckedValue(host, name, text, language)};
    } catch (const host::Error& error) {
      throw UsageError(error.Description());
    }
  }
  void Settings(const std::vector<std::string>& settings, const std::string& what) {
    for (const std::string& setting : settings) Setting(setting, what);
  }
  // An item of that name is registered (of that kind, where given).
  void Item(const std::string& name, std::optional<host::ItemKind> kind = std::nullopt) {
    for (const auto& item : host.Items())
      if (item.name == name && (!kind || item.kind == *kind)) return;
    throw UsageError("no " + std::string(kind ? KindName(*kind) : "item") + " named \"" + name + "\"");
  }

  refhost::Host host;
};

void PrintValue(refhost::Host& host, const std::string& name, const std::string& language) {
  const auto variable = std::dynamic_pointer_cast<refhost::VariableItem>(host.Compute(name, host::ItemKind::Variable));
  std::cout << "  " << std::left << std::setw(32) << name << std::right << " "
            << (variable ? refhost::ShownValue(*variable, language) : std::string("?")) << "\n";
}

// The refused reads of an upload, one a line; the count of them.
std::size_t PrintRefused(refhost::Host& host, const services::UploadOutcome& uploaded, const std::string& language,
                         std::ostream& out) {
  for (const auto& [read, response] : uploaded.refused)
    out << "refused: " << services::RefusalText(host, read, response.code, language) << "\n";
  return uploaded.refused.size();
}

int UploadAll(tools::PluginLibrary& library, const DeviceChoice& choice, const std::string& language) {
  services::SessionOptions options = SessionFor(library, choice);
  options.upload_progress = [](std::size_t done, std::size_t total, const services::PlannedRead& read,
                               const refhost::DeviceSide::Response&) { Progress(done, total, read.Text()); };
  services::DeviceSession session(library.CreateDataModel(), nullptr, options);
  refhost::Host& host = session.HostOf();
  const services::UploadOutcome& uploaded = *session.Uploaded();
  const services::UploadPlan& plan = uploaded.plan;
  if (uploaded.copied) {
    for (const std::string& name : plan.wanted) PrintValue(host, name, language);
    std::cout << plan.wanted.size() << " values copied from " << session.ShortName()
              << " at the level of variables, no command sent\n";
    return 0;
  }
  std::set<std::string> unread;
  for (const auto& [read, response] : uploaded.refused) unread.insert(read.carries.begin(), read.carries.end());
  for (const std::string& name : plan.wanted) {
    if (unread.count(name)) {
      std::cout << "  " << std::left << std::setw(32) << name << std::right << " (not read)\n";
      continue;
    }
    PrintValue(host, name, language);
  }
  const std::size_t refused = PrintRefused(host, uploaded, language, std::cout);
  // A variable several reads carry counts once.
  std::set<std::string> carried_ok;
  for (const services::PlannedRead& read : plan.reads)
    for (const std::string& name : read.carries)
      if (!unread.count(name)) carried_ok.insert(name);
  if (const hart::Traffic* traffic = session.Traffic()) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", traffic->Seconds(1200));
    std::cout << traffic->transactions << " transactions (" << traffic->retries << " retries), "
              << traffic->bytes_sent + traffic->bytes_received << " bytes: " << seconds << " s at 1200 baud\n";
  }
  std::cout << carried_ok.size() << " variables read from " << session.ShortName() << " in "
            << plan.reads.size() - refused << " commands";
  if (refused) std::cout << "; " << refused << " commands refused, " << unread.size() << " variables not read";
  std::cout << " (" << plan.uncarried.size() << " kept by the host only; " << plan.reads.size()
            << " commands are the fewest that carry them all, " << plan.forced
            << " of them the only ones carrying some variable; " << plan.candidates << " reads considered)\n";
  if (refused) return Fail("upload incomplete: " + std::to_string(refused) + " of " + std::to_string(plan.reads.size()) +
                           " commands refused");
  return 0;
}

int ReadValues(tools::PluginLibrary& library, const DeviceChoice& choice, const std::vector<std::string>& names,
               const std::string& language) {
  {
    CheckedNames check(library);
    for (const std::string& name : names) check.Variable(name);
  }
  services::SessionOptions options = SessionFor(library, choice);
  options.upload = false;
  services::DeviceSession session(library.CreateDataModel(), nullptr, options);
  refhost::Host& host = session.HostOf();
  const services::UploadPlan plan =
      services::PlanReads(host, names, std::nullopt, session.Foreign() ? services::IsUniversalOrCommonPractice : nullptr);
  int failed = 0;
  if (session.Foreign())
    for (const std::string& name : plan.uncarried) {
      ++failed;
      std::cerr << "ddhost: " << name << " not read: no universal or common-practice command reads it (--any-device)\n";
    }
  services::Upload(host, session.Device(), plan,
                   [&](std::size_t, const services::PlannedRead& planned, const refhost::DeviceSide::Response& response) {
                     if (response.code == 0) return;
                     ++failed;
                     std::cerr << "ddhost: " << services::RefusalText(host, planned, response.code, language) << "\n";
                   });
  for (const std::string& name : names) PrintValue(host, name, language);
  if (!session.Foreign())
    for (const std::string& name : plan.uncarried) std::cout << "(" << name << " is kept by the host, no command reads it)\n";
  std::cout << plan.reads.size() << " command(s)\n";
  std::vector<std::string> empty;
  for (const std::string& name : names)
    if (host.Value(name).IsEmpty()) empty.push_back(name);
  if (!empty.empty() && !failed) {
    std::string list;
    for (const std::string& name : empty) list += (list.empty() ? "" : ", ") + name;
    return Fail("no value read for " + list);
  }
  return failed ? 1 : 0;
}

tools::TerminalUser::Settings UserSettings(const std::vector<std::string>& answers, const std::string& language) {
  tools::TerminalUser::Settings settings;
  settings.language = language;
  settings.answers.assign(answers.begin(), answers.end());
  settings.input = &std::cin;
  settings.interactive = isatty(STDIN_FILENO) != 0;
  return settings;
}

int WriteValues(tools::PluginLibrary& library, const DeviceChoice& choice, const std::vector<std::string>& settings,
                const std::vector<std::string>& answers, const std::string& language) {
  std::vector<std::pair<std::string, host::Variant>> writes;
  {
    CheckedNames check(library);
    for (const std::string& setting : settings) writes.push_back(check.Checked(setting, "write", language));
  }
  services::SessionOptions options = SessionFor(library, choice);
  options.upload = false;
  services::DeviceSession session(library.CreateDataModel(), nullptr, options);
  refhost::Host& host = session.HostOf();
  // What the user sees of the traffic: the same device, each command shown.
  auto shown = std::make_shared<tools::ShowingDevice>(session.DevicePtr(), std::cout, language);
  session.Attach(std::make_shared<tools::TerminalUser>(host, std::cout, UserSettings(answers, language)), shown);
  int failed = 0;
  for (const auto& [name, value] : writes) {
    const services::WriteResult result = services::WriteVariable(
        session, *shown, name, value, [](const std::string& step) { std::cout << "== " << step << "\n"; });
    if (!result.done) {
      ++failed;
      std::cerr << "ddhost: write " << name << ": " << result.error << "\n";
      continue;
    }
    PrintValue(host, name, language);
  }
  std::cout << writes.size() - failed << " written into " << session.ShortName()
            << (failed ? ", " + std::to_string(failed) + " not written" : std::string()) << "\n";
  return failed ? 1 : 0;
}

int RunMethods(tools::PluginLibrary& library, const DeviceChoice& choice, const RunRequest& request,
               const std::vector<std::string>& answers, std::optional<int> updates, const std::string& language) {
  {
    CheckedNames check(library);
    for (const std::string& method : request.methods)
      if (!check.host.Find(method, host::ItemKind::Method))
        throw UsageError("no method named \"" + method + "\" (ddhost run without a name lists them)");
    // What a method may send must be a value the variable's type allows.
    for (const std::string& setting : request.settings) {
      const auto [name, value] = check.Setting(setting, "--set");
      if (const std::string problem = services::ValueProblem(check.host, name, value); !problem.empty())
        throw UsageError("--set " + setting + ": " + problem);
    }
    if (request.methods.empty()) {
      tools::ListMethods(check.host, language, std::cout);
      return 0;
    }
  }
  auto recorder = request.trace ? std::make_shared<refhost::Recorder>() : nullptr;
  services::SessionOptions options = SessionFor(library, choice);
  options.upload = request.upload;
  options.upload_everything = request.upload;
  options.settings = request.settings;
  options.device_settings = request.device_settings;
  services::DeviceSession session(library.CreateDataModel(), recorder, options);
  int failed = 0;
  if (const services::UploadOutcome* uploaded = session.Uploaded())
    if (PrintRefused(session.HostOf(), *uploaded, language, std::cout) > 0) {
      ++failed;
      std::cerr << "ddhost: upload incomplete: " << uploaded->refused.size() << " of " << uploaded->plan.reads.size()
                << " commands refused; their variables hold no value\n";
    }
  tools::TerminalUser::Settings settings = UserSettings(answers, language);
  settings.updates = updates ? updates : settings.interactive ? std::nullopt : std::optional<int>(1);
  settings.wait = Wait;
  settings.interrupted = TakeInterrupt;
  auto user = std::make_shared<tools::TerminalUser>(session.HostOf(), std::cout, std::move(settings));
  session.Attach(user, std::make_shared<tools::ShowingDevice>(session.DevicePtr(), std::cout, language));
  InterruptsCancelPrompts();
  std::string last;
  std::size_t ran = 0;
  for (const std::string& method : request.methods) {
    std::cout << "== " << method << "\n";
    ++ran;
    if (recorder) recorder->Clear();
    services::MethodOutcome outcome;
    try {
      outcome = session.Run(method);
    } catch (const std::exception& error) {
      if (recorder) tools::PrintTrace(tools::Trace{recorder->Calls(), std::nullopt, std::nullopt, {}}, std::cout);
      const auto* host_error = dynamic_cast<const host::Error*>(&error);
      last = "method " + method + " failed: " + (host_error ? host_error->Description() : error.what());
      ++failed;
      break;
    }
    if (recorder) {
      std::cout << "-- host calls of " << method << "\n";
      tools::PrintTrace(tools::Trace{recorder->Calls(), std::nullopt, std::nullopt, {}}, std::cout);
    }
    if (outcome.state == services::MethodOutcome::State::Stopped) std::cout << "-- " << outcome.reason << "\n";
    if (!outcome.note.empty()) std::cout << "-- note: " << outcome.note << "\n";
    if (outcome.Failed()) {
      last = "method " + method + " " + outcome.Described();
      ++failed;
      break;
    }
  }
  if (!user->AnswersLeft().empty())
    std::cerr << "ddhost: " << user->AnswersLeft().size() << " answer(s) not used\n";
  std::cout << "ran " << ran << " of " << request.methods.size() << " method(s) on " << session.ShortName() << "\n";
  if (!last.empty()) return Fail(last);
  return failed ? 1 : 0;
}

services::PlugInIdentity PlugInOf(const tools::PluginLibrary& library) {
  services::PlugInIdentity plugin;
  plugin.project = library.ProjectName();
  const host::ResourceRecord record = tools::ReadVersionRecord(library.Path());
  if (const std::string* version = host::FindInRecord(record, "ProductVersion")) plugin.version = *version;
  if (const auto device = services::IdentityFromProjectName(plugin.project)) plugin.device = *device;
  return plugin;
}

std::string Slurped(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw host::Error(host::kNotFound, "ddhost", file + ": cannot be read: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

services::Configuration Loaded(const std::string& file, refhost::Host& host, const services::PlugInIdentity& plugin) {
  return services::ParseConfiguration(Slurped(file), file, host, plugin);
}

int SaveConfiguration(tools::PluginLibrary& library, const DeviceChoice& choice, const std::string& file, bool force) {
  services::SessionOptions options = SessionFor(library, choice);
  options.upload_progress = [](std::size_t done, std::size_t total, const services::PlannedRead& read,
                               const refhost::DeviceSide::Response&) { Progress(done, total, read.Text()); };
  services::DeviceSession session(library.CreateDataModel(), nullptr, options);
  const std::size_t refused = PrintRefused(session.HostOf(), *session.Uploaded(), "en", std::cerr);
  if (refused) return Fail("nothing saved: " + std::to_string(refused) + " reads refused");
  const services::Configuration configuration = services::Capture(session, PlugInOf(library));
  services::WriteFileAtomically(file, services::ToJson(configuration, session.HostOf()).dump(2) + "\n", force);
  std::cout << "saved " << configuration.values.size() << " values of " << configuration.source
            << (configuration.tag ? " (tag " + *configuration.tag + ")" : std::string()) << " to " << file << "\n";
  return 0;
}

// Trouble comparing (a file missing, unreadable or no configuration, a
// device that cannot be read): exit 2, as diff and cmp do; 1 is "different".
int Trouble(const std::string& message) {
  Fail(message);
  return 2;
}

// Two configurations side by side, menu by menu, each value with where it
// came from, then how many differ; the count.
std::size_t PrintDifferences(refhost::Host& host, const services::Configuration& first, const std::string& first_name,
                             const services::Configuration& second, const std::string& second_name,
                             const std::string& language) {
  const std::vector<services::Difference> differences = services::Compare(first, second, host);
  const auto shown = [&](const std::string& name, const host::Variant& value) {
    if (value.IsEmpty()) return std::string("(none)");
    host.SetValue(name, value);
    std::string text = services::ShownValue(host, name, language);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  std::string menu;
  for (const services::Difference& difference : differences) {
    if (difference.menu != menu) {
      menu = difference.menu;
      const auto item = std::dynamic_pointer_cast<refhost::MenuItem>(host.Compute(menu, host::ItemKind::Menu));
      std::cout << "[" << (item && item->label ? refhost::TextInLanguage(*item->label, language) : menu) << "]\n";
    }
    const auto variable =
        std::dynamic_pointer_cast<refhost::VariableItem>(host.Compute(difference.variable, host::ItemKind::Variable));
    const std::string label = variable && variable->label ? refhost::TextInLanguage(*variable->label, language) : "";
    std::cout << "  " << label << " (" << difference.variable << "): " << shown(difference.variable, difference.first)
              << " | " << shown(difference.variable, difference.second) << "\n";
    // Where each side's value came from.
    const auto origin = [&](const services::Configuration& configuration, const host::Variant& value) {
      return value.IsEmpty() ? std::string("not stored") : services::OriginOf(configuration, difference.variable).Text();
    };
    std::cout << "      " << first_name << ": " << origin(first, difference.first) << "; " << second_name << ": "
              << origin(second, difference.second) << "\n";
  }
  std::cout << (differences.empty() ? "no differences" : std::to_string(differences.size()) + " differ") << " between "
            << first_name << " and " << second_name << "\n";
  return differences.size();
}

int CompareConfigurations(tools::PluginLibrary& library, const DeviceChoice& choice, bool with_device,
                          const std::vector<std::string>& files, const std::string& language) {
  if (files.size() == 1 && !with_device) throw UsageError("diff takes two files, or one file and --device");
  if (files.size() == 2 && with_device) throw UsageError("diff takes two files, or one file and --device, not both");
  const services::PlugInIdentity plugin = PlugInOf(library);
  refhost::Host host(library.CreateDataModel());
  host.Build();
  const services::Configuration first = Loaded(files[0], host, plugin);
  services::Configuration second;
  std::string second_name;
  if (with_device) {
    services::DeviceSession session(library.CreateDataModel(), nullptr, SessionFor(library, choice));
    const std::size_t refused = PrintRefused(session.HostOf(), *session.Uploaded(), language, std::cerr);
    if (refused) return Trouble("upload incomplete: " + std::to_string(refused) + " reads refused; nothing compared");
    second = services::Capture(session, plugin);
    second_name = "the device";
  } else {
    second = Loaded(files[1], host, plugin);
    second_name = files[1];
  }
  const std::size_t differences = PrintDifferences(host, first, files[0], second, second_name, language);
  return differences == 0 ? 0 : 1;
}

// 0 equal, 1 different, 2 trouble.
int DiffConfigurations(tools::PluginLibrary& library, const DeviceChoice& choice, bool with_device,
                       const std::vector<std::string>& files, const std::string& language) {
  try {
    return CompareConfigurations(library, choice, with_device, files, language);
  } catch (const UsageError&) {
    throw;
  } catch (const host::Error& error) {
    return Trouble(error.Description());
  } catch (const std::exception& error) {
    return Trouble(error.what());
  }
}

// What `ddhost print` does.
struct PrintRequest {
  std::optional<std::string> config;  // a stored configuration instead of the device
  std::string output;                 // REPORT.html or REPORT.pdf
  bool force = false;
};

int PrintReport(tools::PluginLibrary& library, const DeviceChoice& choice, bool with_device, const PrintRequest& request,
                const std::string& language) {
  const std::optional<services::ReportFormat> format = services::ReportFormatOf(request.output);
  if (!format) throw UsageError("print writes REPORT.html or REPORT.pdf, not \"" + request.output + "\"");
  if (request.config && with_device) throw UsageError("print takes --config or --device, not both");
  std::error_code error;
  if (!request.force && fs::exists(request.output, error))
    return Fail(request.output + ": exists (--force replaces it)");
  const services::PlugInIdentity plugin = PlugInOf(library);
  const host::KernelInformationPtr info = library.CreateKernelInformation();
  services::Report report;
  if (request.config) {
    refhost::Host host(library.CreateDataModel());
    host.Build();
    report = services::ConfigurationReport(host, *info, plugin, Loaded(*request.config, host, plugin), *request.config,
                                           language);
  } else {
    services::SessionOptions options = SessionFor(library, choice);
    options.upload = false;
    services::DeviceSession session(library.CreateDataModel(), nullptr, options);
    services::DeviceReport read = services::ReadDeviceReport(
        session, *info, plugin, language,
        [](std::size_t done, std::size_t total, const services::PlannedRead& planned) {
          Progress(done, total, planned.Text());
        });
    for (const auto& [planned, response] : read.refused)
      std::cerr << "refused: " << services::RefusalText(session.HostOf(), planned, response.code, language) << "\n";
    if (!read.refused.empty())
      return Fail("nothing printed: " + std::to_string(read.refused.size()) + " reads refused");
    report = std::move(read.report);
  }
  services::WriteFileAtomically(request.output, services::Render(report, *format), request.force);
  std::size_t rows = 0;
  for (const services::ReportSection& section : report.sections) rows += section.rows.size();
  std::cout << "printed " << report.print_menu << " (" << report.sections.size() << " menus, " << rows
            << " values) to " << request.output << "\n";
  return 0;
}

int EditConfiguration(tools::PluginLibrary& library, const std::string& file, const std::vector<std::string>& settings,
                      const std::string& language) {
  std::vector<std::pair<std::string, std::string>> edits;
  for (const std::string& setting : settings) {
    try {
      edits.push_back(services::SplitSetting(setting, "edit"));
    } catch (const host::Error& error) {
      throw UsageError(error.Description());
    }
  }
  refhost::Host host(library.CreateDataModel());
  host.Build();
  const services::Configuration stored = Loaded(file, host, PlugInOf(library));
  services::OfflineEdit edit;
  try {
    edit = services::EditOffline(library.CreateDataModel(), stored, file, edits, language);
  } catch (const services::EditRefused& refused) {
    if (refused.usage) throw UsageError(refused.Description());
    return Fail(refused.Description());
  }
  services::WriteFileAtomically(file, services::ToJson(edit.configuration, host, language).dump(2) + "\n", true);
  for (const services::OfflineChange& change : edit.changes) {
    std::string before = change.before, after = change.after;
    for (std::string* text : {&before, &after}) {
      text->erase(0, text->find_first_not_of(' '));
      text->erase(text->find_last_not_of(' ') + 1);
    }
    std::cout << change.variable << ": " << before << " -> " << after
              << (change.by.empty() ? std::string() : " (by " + change.by + ")") << "\n";
  }
  for (const std::string& note : edit.unit_notes) std::cout << note << "\n";
  std::cout << "edited " << file << " (" << edit.changes.size() << " values changed, nothing sent)\n";
  return 0;
}

int DownloadConfiguration(tools::PluginLibrary& library, const DeviceChoice& choice, const std::string& file,
                          bool dry_run, bool trace, const std::string& language) {
  const services::PlugInIdentity plugin = PlugInOf(library);
  services::Configuration configuration;
  {
    refhost::Host host(library.CreateDataModel());
    host.Build();
    configuration = Loaded(file, host, plugin);  // a bad file is refused before any traffic
  }
  auto recorder = trace ? std::make_shared<refhost::Recorder>() : nullptr;
  services::SessionOptions options = SessionFor(library, choice);
  options.upload = false;
  services::DeviceSession session(library.CreateDataModel(), recorder, options);
  refhost::Host& host = session.HostOf();
  services::DownloadOptions download;
  download.dry_run = dry_run;
  download.language = language;
  download.progress = [](const std::string& step, std::size_t done, std::size_t total, const std::string& what) {
    if (step == "write") {
      // Each write as it goes, so that a fault shows where it struck; the bar redrawn below it.
      if (isatty(STDERR_FILENO)) std::cerr << "\r\x1b[K" << std::flush;
      std::cout << "write " << what << std::endl;
    }
    if (total > 0) Progress(done, total, step + " " + what);
  };
  if (recorder) recorder->Clear();
  const services::DownloadReport report = services::Download(session, configuration, download);

  if (!report.replacement.empty()) std::cout << report.replacement << "\n";
  using State = services::DownloadedVariable::State;
  std::map<State, std::size_t> counts;
  for (const services::DownloadLine& line : services::Described(host, report, language)) {
    ++counts[line.state];
    std::cout << "  " << std::left << std::setw(12) << services::StateName(line.state) << std::setw(26) << line.variable
              << std::right << " " << line.Outcome() << "\n";
  }
  if (!report.not_in_file.empty()) {
    std::string names;
    for (const std::string& name : report.not_in_file) names += (names.empty() ? "" : ", ") + name;
    std::cout << "not in the file: " << names << " (the device keeps its own values)\n";
  }
  if (recorder) {
    // The download's method runs: the hooks and the post-write actions, with what they asked of the host.
    tools::Trace record;
    for (const refhost::CallEntry& call : recorder->Calls())
      if (call.depth == 0 && (call.interface == "MethodContext" ||
                              (call.interface == "ComponentModel" && call.operation == "CreateMethodContext")))
        record.calls.push_back(call);
    std::cout << "-- host calls of the download's methods\n";
    tools::PrintTrace(record, std::cout);
  }
  if (const hart::Traffic* traffic = session.Traffic()) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", traffic->Seconds(1200));
    std::cout << traffic->transactions << " transactions (" << traffic->retries << " retries), "
              << traffic->bytes_sent + traffic->bytes_received << " bytes: " << seconds << " s at 1200 baud\n";
  }
  if (dry_run) {
    std::cout << "dry run against " << session.ShortName() << ": " << counts[State::WouldWrite]
              << " values would be written in " << report.writes.size() << " write commands";
    for (const services::PlannedRead& write : report.writes) std::cout << (&write == &report.writes.front() ? ": " : ", ") << write.Text();
    std::cout << "; " << counts[State::Unchanged] << " unchanged; nothing written"
              << (report.write_protected ? " (and a download would write nothing: the device is write protected)" : "")
              << "\n";
  } else {
    // Why the values not written were not: the reason the download stopped, else their own.
    std::string why = report.stopped;
    if (why.rfind("nothing written: ", 0) == 0) why.erase(0, std::string("nothing written: ").size());
    for (const services::DownloadedVariable& variable : report.variables)
      if (why.empty() && variable.state == State::NotWritten) why = variable.detail;
    std::cout << counts[State::Written] << " written into " << session.ShortName() << ", " << counts[State::Unchanged]
              << " unchanged, " << counts[State::Refused] << " refused, " << counts[State::Different]
              << " different after read-back";
    if (counts[State::NotWritten] > 0) std::cout << ", " << counts[State::NotWritten] << " not written (" << why << ")";
    std::cout << " (" << report.reads_before.size() << " reads, " << report.writes.size() << " writes, "
              << report.refreshes.size() << " reads between them, " << report.reads_after.size() << " reads back)\n";
  }
  if (!report.stopped.empty()) {
    std::string written;
    for (const services::DownloadedVariable& variable : report.variables)
      if (variable.state == State::Written) written += (written.empty() ? "" : ", ") + variable.variable;
    return Fail("download stopped: " + report.stopped +
                (dry_run || report.writes.empty() ? std::string()
                                                 : "; written before: " + (written.empty() ? "none" : written)));
  }
  if (report.Failed())
    return Fail("download incomplete: " + std::to_string(counts[State::Refused]) + " refused, " +
                std::to_string(counts[State::Different]) + " different after read-back");
  return 0;
}

// What `ddhost ui` does.
struct UiRequest {
  std::string listen = "127.0.0.1:8094";
  std::optional<std::string> config;  // a stored configuration instead of the device
  std::string folder = ".";           // where the page saves and opens configurations
};

// "HOST:PORT", "[V6]:PORT" or "HOST" (port 8094).
std::pair<std::string, std::uint16_t> ListenAddress(const std::string& text) {
  std::string address = text;
  std::string port = "8094";
  const auto colon = text.rfind(':');
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    if (close == std::string::npos) throw UsageError("--listen " + text + ": no closing ]");
    address = text.substr(1, close - 1);
    if (close + 1 < text.size()) {
      if (text[close + 1] != ':') throw UsageError("--listen " + text + ": expected [ADDRESS]:PORT");
      port = text.substr(close + 2);
    }
  } else if (colon != std::string::npos && text.find(':') == colon) {
    address = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  unsigned long number = 0;
  try {
    std::size_t used = 0;
    number = std::stoul(port, &used);
    if (used != port.size() || number > 65535) throw std::out_of_range(port);
  } catch (const std::exception&) {
    throw UsageError("--listen " + text + ": \"" + port + "\" is no port number");
  }
  return {address, static_cast<std::uint16_t>(number)};
}

int ServeUi(tools::PluginLibrary& library, const DeviceChoice& choice, bool with_device, const UiRequest& request,
            const std::string& language) {
  if (request.config && with_device) throw UsageError("ui takes --config or --device, not both");
  const auto [address, port] = ListenAddress(request.listen);
  tools::UiOptions options;
  options.language = language;
  options.plugin = PlugInOf(library);
  options.files = tools::FindUiFolder();
  options.info = library.CreateKernelInformation();
  options.configurations = request.folder;
  if (options.files.empty()) return Fail("the page's files are missing (ui/ beside ddhost, or the installed ui folder)");
  std::optional<services::DeviceSession> session;
  std::optional<refhost::Host> host;
  std::optional<tools::UiServer> server;
  if (request.config) {
    host.emplace(library.CreateDataModel());
    host->Build();
    services::Configuration configuration = Loaded(*request.config, *host, options.plugin);
    server.emplace(*host, std::move(configuration), *request.config, options);
  } else {
    services::SessionOptions session_options = SessionFor(library, choice);
    session_options.upload_progress = [](std::size_t done, std::size_t total, const services::PlannedRead& read,
                                         const refhost::DeviceSide::Response&) { Progress(done, total, read.Text()); };
    session.emplace(library.CreateDataModel(), nullptr, session_options);
    PrintRefused(session->HostOf(), *session->Uploaded(), language, std::cerr);
    server.emplace(*session, options);
  }
  std::uint16_t bound = 0;
  try {
    bound = server->Bind(address, port);
  } catch (const std::invalid_argument& error) {
    return Fail(error.what());
  }
  if (const auto warning = services::ExposureWarning(address)) std::cerr << "ddhost: warning: " << *warning << std::endl;
  const std::string host_part = address.find(':') != std::string::npos ? "[" + address + "]" : address;
  // Ctrl-C is taken before the address is told, so that it stops the page
  // however soon it comes.
  struct sigaction action {};
  action.sa_handler = [](int) { stop_serving = true; };
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::cout << "open http://" << host_part << ":" << bound << "/?token=" << server->Token() << " (Ctrl-C stops)"
            << std::endl;
  server->Start();
  while (!stop_serving.load()) {
    const timespec step{0, 50'000'000};
    nanosleep(&step, nullptr);
  }
  server->Stop();
  std::cout << "stopped\n";
  return 0;
}

// The end of a subcommand's help: the options of ddhost itself that the
// subcommand uses, which may be given before or after it.
std::string ParentOptions(const std::vector<const CLI::Option*>& options) {
  const CLI::Formatter formatter;
  std::string text = "Options of ddhost it uses (before or after the subcommand):\n";
  for (const CLI::Option* option : options) text += formatter.make_option(option, false);
  return text;
}

// An option of the subcommand given before the subcommand ("ddhost --lang de
// print ..."): where it belongs, in the order the user typed the words.
std::optional<std::string> MisplacedOption(CLI::App& app, int argc, char** argv) {
  std::vector<std::string> before;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") return std::nullopt;
    const std::vector<CLI::App*> named =
        app.get_subcommands([&](CLI::App* command) { return command->check_name(word); });
    if (!named.empty()) {
      const CLI::App* command = named.front();
      for (std::size_t at = 0; at < before.size(); ++at) {
        const std::string name = before[at].substr(0, before[at].find('='));
        if (name.size() < 2 || name[0] != '-' || app.get_option_no_throw(name)) continue;
        const CLI::Option* option = command->get_option_no_throw(name);
        if (!option) continue;
        std::string given = before[at];
        if (given.find('=') == std::string::npos && option->get_items_expected_max() > 0 && at + 1 < before.size() &&
            before[at + 1].rfind('-', 0) != 0)
          given += " " + before[at + 1];
        return name + " is an option of " + word + ": put it after the subcommand (ddhost " + word + " " + given +
               " ...)";
      }
      return std::nullopt;
    }
    before.push_back(word);
  }
  return std::nullopt;
}

// ---- the plant: monitor and history ----

std::atomic<bool> stop_monitoring{false};

// "30s", "500ms", "5m", "1h" (a bare number is seconds).
std::chrono::milliseconds Duration(const std::string& text, const std::string& option) {
  std::size_t used = 0;
  long long number = -1;
  try {
    number = std::stoll(text, &used);
  } catch (const std::exception&) {
    number = -1;
  }
  const std::string unit = used < text.size() ? text.substr(used) : "s";
  const std::map<std::string, long long> scale = {{"ms", 1}, {"s", 1000}, {"m", 60'000}, {"h", 3'600'000}};
  const auto found = scale.find(unit);
  if (number < 0 || found == scale.end() || number > 1'000'000'000LL)
    throw UsageError(option + " takes a time such as 500ms, 30s, 5m or 1h, not \"" + text + "\"");
  return std::chrono::milliseconds(number * found->second);
}

// What `ddhost monitor` and `ddhost history` do.
struct PlantRequest {
  std::string devices_file;
  std::string store = "plant.db";
  std::string every = "30s";
  std::string full_check = "0";
  std::string name;
  std::optional<std::string> duration;
  // history
  std::optional<std::string> device;  // a device id in hex, or an address
  std::string since;
  std::vector<int> diff;
  std::optional<int> save_version;
  std::string output;
  bool force = false;
  bool json = false;
};

// The device addresses of a file: one a line, as --device names them; blank
// lines and lines starting with # are skipped.
std::vector<std::string> DeviceList(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw UsageError(file + ": cannot be read: " + std::strerror(errno));
  std::vector<std::string> devices;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line.erase(0, line.find_first_not_of(" \t"));
    line.erase(line.find_last_not_of(" \t\r") + 1);
    if (line.empty() || line[0] == '#') continue;
    try {
      services::CheckLinkName(line);
    } catch (const std::invalid_argument& error) {
      throw UsageError(file + ":" + std::to_string(number) + ": " + error.what());
    }
    if (std::find(devices.begin(), devices.end(), line) != devices.end())
      throw UsageError(file + ":" + std::to_string(number) + ": " + line + " is listed twice");
    devices.push_back(line);
  }
  if (devices.empty()) throw UsageError(file + ": no device addresses in it");
  return devices;
}

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "ddhost";
  return name;
}

int MonitorPlant(tools::PluginLibrary& library, const DeviceChoice& choice, const PlantRequest& request) {
  services::MonitorOptions options;
  options.devices = DeviceList(request.devices_file);
  options.every = Duration(request.every, "--every");
  if (options.every.count() == 0) throw UsageError("--every takes a time above 0");
  options.full_check = Duration(request.full_check, "--full-check");
  options.keys = choice.keys;
  options.name = request.name.empty() ? HostName() + ":" + std::to_string(getpid()) : request.name;
  options.model = [&library] { return library.CreateDataModel(); };
  options.plugin = PlugInOf(library);
  options.say = [](const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::cout << services::NowUtc() << " " << line << std::endl;
  };
  const std::optional<std::chrono::milliseconds> duration =
      request.duration ? std::optional(Duration(*request.duration, "--duration")) : std::nullopt;
  const std::unique_ptr<services::PlantStore> store = services::OpenPlantStore(request.store);
  struct sigaction action {};
  action.sa_handler = [](int) { stop_monitoring = true; };
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::cerr << "ddhost: monitoring " << options.devices.size() << " devices every " << request.every << " into "
            << store->Name() << " as " << options.name << " (reads only; Ctrl-C ends it)" << std::endl;
  std::thread timer;
  if (duration)
    timer = std::thread([&] {
      const auto end = std::chrono::steady_clock::now() + *duration;
      while (!stop_monitoring && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      stop_monitoring = true;
    });
  services::Monitor monitor(*store, options);
  const services::MonitorSummary summary = monitor.Run(stop_monitoring);
  if (timer.joinable()) timer.join();
  std::cout << "monitor ended: " << summary.Text() << "\n";
  return summary.waiting || summary.dropped ? 1 : 0;
}

std::string Hex6(std::uint32_t id) {
  std::ostringstream out;
  out << std::uppercase << std::hex << std::setw(6) << std::setfill('0') << id;
  return out.str();
}

int PlantHistory(tools::PluginLibrary& library, const PlantRequest& request, const std::string& language) {
  const std::unique_ptr<services::PlantStore> store = services::OpenPlantStore(request.store);
  const std::vector<services::PlantDevice> devices = store->Devices();
  services::PlantQuery query;
  query.since = request.since;
  const services::PlantDevice* chosen = nullptr;
  if (request.device) {
    for (const services::PlantDevice& d : devices)
      if (d.address == *request.device || Hex6(d.device_id) == *request.device ||
          (request.device->size() <= 6 && Hex6(d.device_id) == std::string(6 - request.device->size(), '0') +
                                                                     *request.device))
        chosen = &d;
    if (!chosen) return Fail("no device " + *request.device + " in " + store->Name());
    query.device = chosen->id;
  }
  const auto name_of = [&](std::int64_t id) {
    for (const services::PlantDevice& d : devices)
      if (d.id == id) return d.address + " (tag " + d.tag + ", device id " + Hex6(d.device_id) + ")";
    return std::to_string(id);
  };
  if (!request.diff.empty() || request.save_version) {
    if (!chosen) throw UsageError("--diff and --save need --device");
    const services::PlugInIdentity plugin = PlugInOf(library);
    refhost::Host host(library.CreateDataModel());
    host.Build();
    const auto version = [&](int number) {
      const auto found = store->Version(chosen->id, number);
      if (!found) throw UsageError("no version " + std::to_string(number) + " of " + name_of(chosen->id));
      return *found;
    };
    if (request.save_version) {
      const services::PlantVersion v = version(*request.save_version);
      services::ParseConfiguration(v.configuration, "version " + std::to_string(v.version), host, plugin);
      services::WriteFileAtomically(request.output, v.configuration + "\n", request.force);
      std::cout << "saved version " << v.version << " of " << name_of(chosen->id) << " (" << services::TimeText(v.at)
                << ") to " << request.output << "\n";
      return 0;
    }
    if (request.diff.size() != 2) throw UsageError("--diff takes two version numbers");
    const services::PlantVersion a = version(request.diff[0]);
    const services::PlantVersion b = version(request.diff[1]);
    const std::string a_name = "version " + std::to_string(a.version);
    const std::string b_name = "version " + std::to_string(b.version);
    const services::Configuration first = services::ParseConfiguration(a.configuration, a_name, host, plugin);
    const services::Configuration second = services::ParseConfiguration(b.configuration, b_name, host, plugin);
    return PrintDifferences(host, first, a_name, second, b_name, language) == 0 ? 0 : 1;
  }
  const std::vector<services::PlantEvent> events = store->Events(query);
  const std::vector<services::PlantVersion> versions = store->Versions(query, false);
  if (request.json) {
    for (const services::PlantEvent& e : events)
      std::cout << nlohmann::json{{"kind", "event"},      {"at", e.at},     {"device", name_of(e.device)},
                                  {"condition", e.condition}, {"on", e.on}, {"text", e.text}}
                       .dump()
                << "\n";
    for (const services::PlantVersion& v : versions)
      std::cout << nlohmann::json{{"kind", "version"},
                                  {"at", v.at},
                                  {"device", name_of(v.device)},
                                  {"version", v.version},
                                  {"differences", nlohmann::json::parse(v.differences)}}
                       .dump()
                << "\n";
    return 0;
  }
  // One time line: events and versions in the order they happened.
  std::vector<std::pair<std::string, std::string>> lines;
  for (const services::PlantEvent& e : events)
    lines.emplace_back(e.at, services::TimeText(e.at) + "  " + name_of(e.device) + ": " + e.text +
                                 (e.condition == "communication" ? "" : e.on ? " (on)" : " (off)"));
  for (const services::PlantVersion& v : versions) {
    const nlohmann::json differences = nlohmann::json::parse(v.differences);
    std::string text = services::TimeText(v.at) + "  " + name_of(v.device) + ": configuration version " +
                       std::to_string(v.version);
    if (differences.empty()) text += " (the first)";
    for (const auto& d : differences)
      text += "\n      " + d.value("variable", "") + ": " + d.value("before", "") + " -> " + d.value("after", "");
    lines.emplace_back(v.at, text);
  }
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& line : lines) std::cout << line.second << "\n";
  std::cout << events.size() << " events, " << versions.size() << " configuration versions of "
            << (chosen ? name_of(chosen->id) : std::to_string(devices.size()) + " devices") << " in " << store->Name()
            << "\n";
  return 0;
}

int Main(int argc, char** argv) {
  CLI::App app{"ddhost: loads the level transmitter's device data model plug-in and shows it"};
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("ddhost: ") + e.what() + " (see --help)\n";
  });
  // The device and the plug-in may be named before or after the subcommand:
  // subcommands made from here on pass options they do not know to ddhost.
  app.fallthrough();
  std::optional<std::string> library_option;
  auto* library_flag = app.add_option("-l,--library", library_option,
                 "Plug-in file to load (default: beside ddhost, else registered, else installed)");

  DeviceChoice choice;
  auto* device_option = app.add_option("--device", choice.device,
                 "The device for run, upload, read and write (and menu and trace --method, when given): sim "
                 "(the simulated transmitter, on the wire, in process), sim-variables (the transmitter at the "
                 "level of variables), hart-ip://HOST[:PORT], hart-ips://HOST[:PORT] (version 2: TLS with a "
                 "pre-shared key, --psk-file), serial:PATH[?rts]")
      ->capture_default_str();
  auto* psk_file_option = app.add_option(
      "--psk-file", choice.keys.psk_file,
      "Key file for hart-ips:// devices and for serve: a line per identity, the identity, a blank, the key in hex; "
      "readable by its owner only (mode 0600 or stricter)");
  auto* psk_identity_option =
      app.add_option("--psk-identity", choice.keys.psk_identity,
                     "The identity of the key file to connect with (needed when the file holds several)")
          ->needs(psk_file_option);
  auto* any_device_flag = app.add_flag("--any-device", choice.any_device,
               "Talk to a device other than the one the plug-in describes: its universal and common-practice "
               "variables only");
  auto* info = app.add_subcommand("info", "Show the device's identity, standard menus and version record");
  auto* model = app.add_subcommand("model", "Build the data model in the reference host and list its items");
  bool json = false;
  std::vector<std::string> settings;
  std::optional<std::string> only_item;
  model->add_flag("--json", json, "Print the model export as JSON");
  model->add_option("--set", settings, "Give a variable a value first: NAME=VALUE (repeatable)");
  model->add_option("--item", only_item,
                    "Export only the items of this name in \"items\" (identity, command_list and relation_list stay "
                    "those of the whole model)");
  auto* menu = app.add_subcommand("menu", "Print a menu tree as a user reads it");
  std::string menu_name = "root_menu";
  std::string language = "en";
  menu->add_option("NAME", menu_name, "The menu to start from")->capture_default_str();
  menu->add_option("--lang", language, "Language segment of the texts: en, de, fr, ...")->capture_default_str();
  menu->add_option("--set", settings, "Give a variable a value first: NAME=VALUE (repeatable)");
  std::optional<std::string> menu_config;
  menu->add_option("--config", menu_config, "Show the values of a stored configuration (no device)");
  auto* show = app.add_subcommand("show", "Print one item's computed attributes as a person reads them");
  std::string show_name;
  std::optional<std::string> show_kind;
  show->add_option("NAME", show_name, "The item")->required();
  show->add_option("--kind", show_kind, "Its kind, where the name is not enough: variable, command, ...");
  show->add_option("--lang", language, "Language segment of the texts: en, de, fr, ...")->capture_default_str();
  show->add_option("--set", settings, "Give a variable a value first: NAME=VALUE (repeatable)");
  auto* trace = app.add_subcommand(
      "trace", "Print every host call the component makes while computing an item, in order "
               "(or a method run against the device)");
  tools::TraceRequest trace_request;
  std::optional<long long> fail_at;
  trace->add_option("NAME", trace_request.name, "The item to compute");
  trace->add_option("--kind", trace_request.kind, "Its kind, where the name is not enough: variable, command, ...");
  trace->add_option("--set", trace_request.settings, "Give a variable a value first: NAME=VALUE (repeatable)");
  trace->add_option("--times", trace_request.times, "Compute the item N times")->capture_default_str();
  trace->add_flag("--init", trace_request.init, "Record the eight initialisation operations instead, each headed by its name");
  trace->add_flag("--json", json, "One JSON object a call");
  trace->add_flag("--all", trace_request.all, "Keep the ComponentModel.Factory() calls");
  trace->add_option("--fail-at", fail_at,
                    "Make the host raise an error at the N-th call of the record (1 or more), to see what follows");
  trace->add_option("--method", trace_request.method, "Record a run of this method against the device instead");
  trace->add_option("--answer", trace_request.answers, "An answer for the method's next question (repeatable)");
  trace->add_option("--updates", trace_request.updates, "Stop live displays after N updates")->capture_default_str();
  auto* run = app.add_subcommand("run", "Run methods against the device (--device); without a name, list them");
  RunRequest run_request;
  std::vector<std::string> answers;
  std::optional<int> updates;
  run->add_option("METHOD", run_request.methods, "Methods to run, one after another");
  run->add_option("--answer", answers,
                  "An answer for the next question: an option's number or text, a value, \"cancel\" or \"\" "
                  "(repeatable; then answers are read from the input)");
  run->add_option("--set", run_request.settings, "Give a host variable a value first: NAME=VALUE (repeatable)");
  run->add_option("--device-set", run_request.device_settings,
                  "Give the simulated transmitter a value first: NAME=VALUE (repeatable; --device sim or "
                  "sim-variables only)");
  run->add_option("--lang", language, "Language segment of the texts: en, de, fr, ...")->capture_default_str();
  run->add_option("--updates", updates, "Stop live displays after N updates (default: Ctrl-C on a terminal, 1 otherwise)");
  run->add_flag("--trace", run_request.trace, "Print every host call of each run after it");
  bool no_upload = false;
  run->add_flag("--no-upload", no_upload, "Do not read the upload menu's variables first");
  auto* upload = app.add_subcommand("upload", "Read every variable of the upload menu from the device in the fewest commands");
  upload->add_option("--lang", language, "Language segment of the texts: en, de, fr, ...")->capture_default_str();
  auto* read = app.add_subcommand("read", "Read variables from the device in the fewest commands and print them");
  std::vector<std::string> read_names;
  read->add_option("NAME", read_names, "Variables to read")->required();
  read->add_option("--lang", language, "Language segment of the texts: en, de, fr, ...")->capture_default_str();
  auto* write = app.add_subcommand(
      "write", "Write variables to the device, then run their post-write actions and refresh what they trigger");
  std::vector<std::string> write_settings;
  write->add_option("NAME=VALUE", write_settings, "Variables and their new values")->required();
  write->add_option("--answer", answers, "An answer for a question of a post-write action (repeatable)");
  write->add_option("--lang", language, "Language segment of the texts: en, de, fr, ...")->capture_default_str();
  auto* serve =
      app.add_subcommand("serve", "Serve the simulated transmitter over HART-IP or a serial line until Ctrl-C");
  ServeRequest serve_request;
  auto* listen = serve->add_option("--listen", serve_request.listen,
                                   "Address to listen on (an IP literal; 0.0.0.0 for every interface)")
                     ->capture_default_str();
  auto* port = serve->add_option("--port", serve_request.port, "TCP port (0: any free port)")->capture_default_str();
  serve->add_option("--serial", serve_request.serial,
                    "Serve on this serial line instead, as a device behind a modem: PATH, or PATH?rts for RTS "
                    "switching (1200 baud, 8 data bits, odd parity, 1 stop bit)")
      ->excludes(listen)
      ->excludes(port);
  serve->add_option("--device-id", serve_request.device_id,
                    "Serve a transmitter with this device id (hex; default 0A3F17), as a second one of the type");
  serve->add_option("--device-set", serve_request.device_settings,
                    "Give the simulated transmitter a value first: NAME=VALUE (repeatable)");
  serve->add_option("--devices", serve_request.devices,
                    "Serve this many transmitters: on a serial line in multidrop (polling addresses 1..N), over "
                    "HART-IP each on its own port from --port on (device ids from --device-id on, tags LT-101 on)")
      ->capture_default_str();
  serve->add_flag("--allow-insecure", serve_request.allow_insecure,
                  "Beyond loopback, take version-1 sessions too (no authentication, no encryption); with --psk-file "
                  "alone only version-2 sessions are taken there");
  auto* ui = app.add_subcommand(
      "ui", "Serve a web page over the device (--device) or a stored configuration (--config) until Ctrl-C");
  UiRequest ui_request;
  ui->add_option("--listen", ui_request.listen,
                 "Address and port to listen on: HOST:PORT ([V6]:PORT); beyond loopback only when told")
      ->capture_default_str();
  ui->add_option("--config", ui_request.config, "Show and edit a stored configuration (no device)");
  ui->add_option("--folder", ui_request.folder, "Where the page saves and opens configurations")->capture_default_str();
  ui->add_option("--lang", language, "Language segment of the texts: en, de, fr, ...")->capture_default_str();
  bool version = false;
  app.add_flag("--version", version, "Print ddhost's version and the plug-in's file, project name and version record");
  auto* save = app.add_subcommand("save", "Upload the device's configuration and store it in a file (JSON)");
  std::string save_file;
  bool force = false;
  save->add_option("FILE", save_file, "The configuration file to write")->required();
  save->add_flag("--force", force, "Replace the file when it exists");
  auto* diff = app.add_subcommand(
      "diff", "Compare two stored configurations, or one with the device (--device): the variables that differ, by menu");
  std::vector<std::string> diff_files;
  diff->add_option("FILE", diff_files, "One or two configuration files")->required()->expected(1, 2);
  diff->add_option("--lang", language, "Language segment of the texts: en, de, fr, ...")->capture_default_str();
  auto* print = app.add_subcommand(
      "print", "Print the device's configuration (its print menu) to REPORT.html or REPORT.pdf: the device's, or with "
               "--config a stored one's");
  PrintRequest print_request;
  print->add_option("--config", print_request.config, "Print a stored configuration (no device)");
  print->add_option("-o,--output", print_request.output, "The document to write: REPORT.html or REPORT.pdf")->required();
  print->add_option("--lang", language, "Language segment of the texts: en, de, fr, ...")->capture_default_str();
  print->add_flag("--force", print_request.force, "Replace the file when it exists");
  auto* edit = app.add_subcommand(
      "edit", "Change values of a stored configuration without a device (checked as the device's description says)");
  std::string edit_file;
  std::vector<std::string> edit_settings;
  edit->add_option("FILE", edit_file, "The configuration file, rewritten in place")->required();
  edit->add_option("NAME=VALUE", edit_settings, "Variables and their new values (a choice by its number or its text)")
      ->required();
  edit->add_option("--lang", language, "Language segment of the texts: en, de, fr, ...")->capture_default_str();
  auto* download = app.add_subcommand(
      "download", "Write a stored configuration into the device (--device): the values that differ, then read back");
  std::string download_file;
  bool dry_run = false;
  bool download_trace = false;
  download->add_option("FILE", download_file, "The configuration file")->required();
  download->add_flag("--dry-run", dry_run, "Read the device and show what would be written; write nothing");
  download->add_flag("--trace", download_trace, "Print the host calls of the download's methods after it");
  download->add_option("--lang", language, "Language segment of the texts: en, de, fr, ...")->capture_default_str();
  const std::string registry_folder =
      " (now " + (host::RegistryFolder().empty() ? std::string("none") : host::RegistryFolder()) +
      "): $KTX_REGISTRY_DIR, else $XDG_DATA_HOME/ktx/registry, else ~/.local/share/ktx/registry. Hosts then look "
      "in ktx/registry under each folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share)";
  auto* reg = app.add_subcommand("register", "Write the plug-in's manifest into the user registry folder" + registry_folder);
  auto* unreg =
      app.add_subcommand("unregister", "Remove the plug-in's manifest from the user registry folder" + registry_folder);
  auto* monitor = app.add_subcommand(
      "monitor", "Watch a plant of devices (reads only): status transitions and configuration versions into a store");
  PlantRequest plant_request;
  monitor->add_option("DEVICES", plant_request.devices_file, "A file of device addresses, one a line, as --device takes them")
      ->required();
  monitor->add_option("--store", plant_request.store,
                      "The history: an SQLite file, or postgresql://... (a PostgreSQL database several monitors share)")
      ->capture_default_str();
  monitor->add_option("--every", plant_request.every, "How often each device's status is read (500ms, 30s, 5m)")
      ->capture_default_str();
  monitor->add_option("--full-check", plant_request.full_check,
                      "Also upload each device this often, changed bit or not (0: only when it rises)")
      ->capture_default_str();
  monitor->add_option("--name", plant_request.name, "This monitor's name in the store (default: host:pid)");
  monitor->add_option("--duration", plant_request.duration, "End after this long (default: at Ctrl-C)");
  auto* history = app.add_subcommand("history", "Show the events and configuration versions a monitor stored");
  history->add_option("--store", plant_request.store, "The history (as monitor --store)")->capture_default_str();
  history->add_option("--device", plant_request.device, "One device: its device id (hex) or address");
  history->add_option("--since", plant_request.since, "From this UTC time on (2026-12-14T08:00:00Z)");
  history->add_option("--diff", plant_request.diff, "Two versions of --device side by side")->expected(2);
  history->add_option("--save", plant_request.save_version, "Write this version of --device to --output as a configuration");
  history->add_option("--output", plant_request.output, "The configuration file --save writes");
  history->add_flag("--force", plant_request.force, "Replace an existing --output");
  history->add_flag("--json", plant_request.json, "One JSON object a line");
  history->add_option("--lang", language, "Language segment of the texts: en, de, fr, ...")->capture_default_str();
  app.require_subcommand(0, 1);
  for (CLI::App* command : {info, model, show, reg, unreg})
    command->footer(ParentOptions({library_flag}));
  serve->footer(ParentOptions({psk_file_option, library_flag}));
  monitor->footer(ParentOptions({psk_file_option, psk_identity_option, library_flag}));
  history->footer(ParentOptions({library_flag}));
  edit->footer(ParentOptions({library_flag}));
  for (CLI::App* command : {menu, trace, run, upload, read, write, save, diff, print, download, ui})
    command->footer(ParentOptions({device_option, psk_file_option, psk_identity_option, any_device_flag, library_flag}));

  // "--answer=" is an empty answer, as "--answer ''" is (the parser would
  // take the argument after it as the answer instead).
  std::vector<std::string> words(argv, argv + argc);
  for (std::size_t i = 1; i < words.size(); ++i)
    if (words[i] == "--answer=") {
      words[i] = "--answer";
      words.insert(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, "");
      ++i;
    }
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  if (const std::optional<std::string> misplaced =
          MisplacedOption(app, static_cast<int>(pointers.size()), pointers.data())) {
    Fail(*misplaced);
    return 2;
  }
  try {
    app.parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  run_request.upload = !no_upload;
  if (device_option->count() > 0) {
    try {
      services::CheckDeviceName(choice.device);
    } catch (const std::invalid_argument& error) {
      Fail(std::string("--device: ") + error.what());
      return 2;
    }
  }
  if (fail_at) {
    if (*fail_at < 1) {
      Fail("--fail-at takes a call number of 1 or more, not " + std::to_string(*fail_at));
      return 2;
    }
    trace_request.fail_at = static_cast<std::size_t>(*fail_at);
  }
  if (trace_request.updates < 1) {
      Fail("--updates takes a count of 1 or more");
      return 2;
    }
  if (updates && *updates < 1) {
      Fail("--updates takes a count of 1 or more");
      return 2;
    }
  // Key files: the server's, or the one a hart-ips:// device needs.
  const bool secure_device = choice.device.rfind("hart-ips://", 0) == 0;
  std::optional<std::string> key_misuse;
  if (*serve && choice.keys.psk_identity)
    key_misuse = "serve takes every identity of the key file; --psk-identity is for connecting to a hart-ips:// device";
  else if (*serve && choice.keys.psk_file && serve_request.serial)
    key_misuse = "--psk-file is for HART-IP, not for a serial line";
  else if (*serve && serve_request.allow_insecure && serve_request.serial)
    key_misuse = "--allow-insecure is for HART-IP, not for a serial line";
  else if (!*serve && !*monitor && choice.keys.psk_file && !secure_device)
    key_misuse = "--psk-file is for --device hart-ips://HOST[:PORT], for serve and for monitor";
  else if (!*serve && secure_device && !choice.keys.psk_file)
    key_misuse = "--device " + choice.device + " needs --psk-file FILE (the pre-shared key)";
  if (key_misuse) {
    Fail(*key_misuse);
    return 2;
  }
  serve_request.psk_file = choice.keys.psk_file;
  const tools::PluginChoice plugin =
      library_option ? tools::PluginChoice{*library_option, "named by --library"} : DefaultPlugin();
  if (version) return PrintVersion(plugin);
  if (!plugin.found) return Fail(NotFound(plugin));
  const std::string library_path = plugin.path.string();

  // Declared outside the try: an error the plug-in's code raised is handled
  // while the library object still exists.
  std::optional<tools::PluginLibrary> library;
  try {
    library.emplace(library_path);
    if (*reg || *unreg) {
      errno = 0;
      const host::HResult result = *reg ? library->Register() : library->Unregister();
      const int why = errno;  // the plug-in leaves the file system's reason here
      if (result != host::kOk) return Fail(RegistrationFailure(reg->parsed(), result, why));
      std::cout << (*reg ? "registered " : "unregistered ") << library->Path() << " in "
                << host::RegistryFolder() << "\n";
      return 0;
    }
    if (*info) {
      std::cout << "Plug-in:            " << library->Path() << " (" << plugin.reason << ")\n";
      PrintIdentity(*library);
      return 0;
    }
    if (*serve) return ServeSimulation(*library, serve_request);
    if (*run) return RunMethods(*library, choice, run_request, answers, updates, language);
    if (*upload) return UploadAll(*library, choice, language);
    if (*read) return ReadValues(*library, choice, read_names, language);
    if (*write) return WriteValues(*library, choice, write_settings, answers, language);
    if (*save) return SaveConfiguration(*library, choice, save_file, force);
    if (*edit) return EditConfiguration(*library, edit_file, edit_settings, language);
    if (*download) return DownloadConfiguration(*library, choice, download_file, dry_run, download_trace, language);
    if (*diff) return DiffConfigurations(*library, choice, device_option->count() > 0, diff_files, language);
    if (*ui) return ServeUi(*library, choice, device_option->count() > 0, ui_request, language);
    if (*monitor) return MonitorPlant(*library, choice, plant_request);
    if (*history) {
      if (plant_request.save_version && plant_request.output.empty()) throw UsageError("--save needs --output FILE");
      return PlantHistory(*library, plant_request, language);
    }
    if (*print) return PrintReport(*library, choice, device_option->count() > 0, print_request, language);
    if (*trace) {
      if (trace_request.name.empty() && !trace_request.init && !trace_request.method)
        throw UsageError("trace needs NAME, --init or --method");
      if (trace_request.method) {
        CheckedNames check(*library);
        if (!check.host.Find(*trace_request.method, host::ItemKind::Method))
          throw UsageError("no method named \"" + *trace_request.method + "\"");
        check.Settings(trace_request.settings, "--set");
      } else if (!trace_request.init) {
        CheckedNames check(*library);
        check.Item(trace_request.name);
      }
      trace_request.dialog = &std::cerr;
      trace_request.session = SessionFor(*library, choice);
      const tools::Trace record = tools::RecordTrace(library->CreateDataModel(), trace_request);
      json ? tools::PrintTraceJson(record, std::cout) : tools::PrintTrace(record, std::cout);
      if (record.error) return 1;
      if (record.outcome && record.outcome->Failed())
        return Fail("method " + *trace_request.method + " " + record.outcome->Described());
      return 0;
    }
    {
      CheckedNames check(*library);
      check.Settings(settings, "--set");
      if (*menu) check.Item(menu_name, host::ItemKind::Menu);
      if (*show) check.Item(show_name);
      if (*model && only_item) check.Item(*only_item);
    }
    refhost::Host model_host(library->CreateDataModel());
    model_host.Build();
    for (const std::string& setting : settings) services::ApplySetting(model_host, setting);
    if (*menu && menu_config) {
      if (device_option->count() > 0) throw UsageError("menu takes --config or --device, not both");
      const services::Configuration stored = Loaded(*menu_config, model_host, PlugInOf(*library));
      services::Apply(stored, model_host);
      tools::PrintMenuTree(model_host, menu_name, language, std::cout, [&](const std::string& variable) {
        const bool in_file = std::any_of(stored.values.begin(), stored.values.end(),
                                         [&](const auto& value) { return value.first == variable; });
        return in_file ? services::OriginOf(stored, variable).Text() : std::string("given with --set");
      });
      return 0;
    }
    if (*menu && device_option->count() > 0) {
      // The tree with the device's values: uploaded first, as a host does.
      services::SessionOptions options = SessionFor(*library, choice);
      options.settings = settings;
      services::DeviceSession session(library->CreateDataModel(), nullptr, options);
      const std::size_t refused = PrintRefused(session.HostOf(), *session.Uploaded(), language, std::cerr);
      tools::PrintMenuTree(session.HostOf(), menu_name, language, std::cout);
      return refused ? Fail("upload incomplete: " + std::to_string(refused) + " commands refused") : 0;
    }
    if (*menu) {
      tools::PrintMenuTree(model_host, menu_name, language, std::cout);
      return 0;
    }
    if (*show) {
      tools::ShowItem(model_host, show_name, show_kind, language, std::cout);
      return 0;
    }
    if (*model && json) {
      const host::KernelInformationPtr identity = library->CreateKernelInformation();
      std::cout << refhost::ExportModel(model_host, identity.get(), only_item).dump(2) << "\n";
      return 0;
    }
    if (!*model) PrintIdentity(*library);
    PrintModel(model_host);
    return 0;
  } catch (const UsageError& e) {
    Fail(e.what());
    return 2;
  } catch (const hart::tls::KeyFileError& e) {
    Fail(e.what());
    return 2;
  } catch (const host::Error& e) {
    return Fail(e.Description());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  int code = Main(argc, argv);
  // Output that did not reach its destination is a failure, whatever else went well.
  std::cout.flush();
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout) {
    const int error = errno;
    std::cerr << "ddhost: cannot write the output: " << (error ? std::strerror(error) : "write error") << "\n";
    if (code == 0) code = 1;
  }
  return code;
}
