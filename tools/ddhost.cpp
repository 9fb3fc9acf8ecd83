// ddhost: the command-line host. Loads the device's plug-in like a host does
// and shows its identity, builds its data model in the reference host, and
// registers or unregisters it.
#include <CLI/CLI.hpp>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "refhost/host.h"
#include "refhost/items.h"
#include "refhost/model_export.h"
#include "refhost/texts.h"
#include "sim/transmitter.h"
#include "tools/discovery.h"
#include "tools/links.h"
#include "tools/menu_view.h"
#include "tools/method_run.h"
#include "tools/plugin_library.h"
#include "tools/show_view.h"
#include "tools/trace_view.h"
#include "tools/typed_values.h"
#include "tools/upload.h"
#include "tools/values.h"

#ifndef KTX_PLUGIN_FILE_NAME
#define KTX_PLUGIN_FILE_NAME "KTXQMV_H5E080102.so"
#endif
#ifndef KTX_PROJECT_NAME
#define KTX_PROJECT_NAME "KTXQMV_H5E080102"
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
            << "Server name:        " << info->ServerName() << "\n"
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
  std::cout << "Version record (" << library.Path() << "):\n";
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

std::atomic<bool> stop_serving{false};

int ServeSimulation(const std::string& listen, std::uint16_t port) {
  struct sigaction action {};
  action.sa_handler = [](int) { stop_serving = true; };
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sim::Transmitter transmitter;
  tools::Serve(transmitter, listen, port, stop_serving, [&](std::uint16_t bound) {
    std::cout << "serving the simulated transmitter over HART-IP on " << listen << ":" << bound
              << " (Ctrl-C stops)" << std::endl;
  });
  std::cout << "stopped after " << transmitter.Answered() << " frames answered\n";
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

int UploadAll(tools::PluginLibrary& library, const std::string& device, const std::string& language) {
  tools::RunRequest request;
  request.device = device;
  request.upload = false;
  tools::MethodSession session(library.CreateDataModel(), nullptr, request);
  refhost::Host& host = session.HostOf();
  const tools::UploadPlan plan = tools::PlanReads(host, tools::MenuVariables(host, "UploadMenuDTM"));
  std::vector<std::string> refused;
  tools::Upload(host, session.Device(), plan,
                [&](std::size_t done, const tools::PlannedRead& read, const refhost::DeviceSide::Response& response) {
                  if (response.code != 0) refused.push_back(read.Text() + ": response code " + std::to_string(response.code));
                  Progress(done, plan.reads.size(), read.Text());
                });
  for (const std::string& name : plan.wanted) {
    const auto variable = std::dynamic_pointer_cast<refhost::VariableItem>(host.Find(name, host::ItemKind::Variable));
    std::cout << "  " << std::left << std::setw(32) << name << std::right << " "
              << (variable ? refhost::ShownValue(*variable, language) : std::string("?")) << "\n";
  }
  for (const std::string& line : refused) std::cout << "refused: " << line << "\n";
  std::cout << plan.wanted.size() << " variables (" << plan.uncarried.size() << " kept by the host only) in "
            << plan.reads.size() << " commands, the fewest that carry them (" << plan.forced
            << " are the only ones carrying some variable; " << plan.candidates << " reads considered)\n";
  if (const hart::Traffic* traffic = session.Traffic()) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", traffic->Seconds(1200));
    std::cout << traffic->transactions << " transactions (" << traffic->retries << " retries), "
              << traffic->bytes_sent + traffic->bytes_received << " bytes: " << seconds << " s at 1200 baud\n";
  }
  return refused.empty() ? 0 : 1;
}

void PrintValue(refhost::Host& host, const std::string& name, const std::string& language) {
  const auto variable = std::dynamic_pointer_cast<refhost::VariableItem>(host.Compute(name, host::ItemKind::Variable));
  std::cout << "  " << std::left << std::setw(32) << name << std::right << " "
            << (variable ? refhost::ShownValue(*variable, language) : std::string("?")) << "\n";
}

int ReadValues(tools::PluginLibrary& library, const std::string& device, const std::vector<std::string>& names,
               const std::string& language) {
  tools::RunRequest request;
  request.device = device;
  request.upload = false;
  tools::MethodSession session(library.CreateDataModel(), nullptr, request);
  refhost::Host& host = session.HostOf();
  for (const std::string& name : names)
    if (!host.Find(name, host::ItemKind::Variable)) return Fail("no variable named \"" + name + "\"");
  const tools::UploadPlan plan = tools::PlanReads(host, names);
  int failed = 0;
  tools::Upload(host, session.Device(), plan,
                [&](std::size_t, const tools::PlannedRead& planned, const refhost::DeviceSide::Response& response) {
                  if (response.code == 0) return;
                  ++failed;
                  std::cerr << "ddhost: " << planned.Text() << " answered response code " << int(response.code) << "\n";
                });
  for (const std::string& name : names) PrintValue(host, name, language);
  for (const std::string& name : plan.uncarried) std::cout << "(" << name << " is kept by the host, no command reads it)\n";
  std::cout << plan.reads.size() << " command(s)\n";
  return failed ? 1 : 0;
}

int WriteValues(tools::PluginLibrary& library, const std::string& device, const std::vector<std::string>& settings,
                const std::vector<std::string>& answers, const std::string& language) {
  tools::RunRequest request;
  request.device = device;
  request.upload = false;
  tools::MethodSession session(library.CreateDataModel(), nullptr, request);
  refhost::Host& host = session.HostOf();
  tools::TerminalUser::Settings user_settings;
  user_settings.language = language;
  user_settings.answers.assign(answers.begin(), answers.end());
  user_settings.input = &std::cin;
  user_settings.interactive = isatty(STDIN_FILENO) != 0;
  session.Attach(std::make_shared<tools::TerminalUser>(host, std::cout, std::move(user_settings)), std::cout, language);
  // What the user sees of the traffic: the same device, each command shown.
  tools::ShowingDevice shown(std::shared_ptr<refhost::DeviceSide>(std::shared_ptr<void>(), &session.Device()), std::cout,
                             language);
  int failed = 0;
  for (const std::string& setting : settings) {
    const std::string name = setting.substr(0, setting.find('='));
    if (!host.Find(name, host::ItemKind::Variable)) return Fail("no variable named \"" + name + "\"");
    std::vector<std::string> others;
    const std::optional<tools::PlannedRead> planned = tools::PlanWrite(host, name, &others);
    if (!planned) return Fail("no command writes \"" + name + "\"");
    // The other values the write carries go out as the device holds them.
    if (!others.empty())
      tools::Upload(host, shown,
                    tools::PlanReads(host, others, planned->index ? std::optional(planned->index->second) : std::nullopt));
    tools::ApplySetting(host, setting);
    const refhost::DeviceSide::Response response = tools::SendPlanned(host, shown, *planned);
    if (response.code != 0) {
      ++failed;
      continue;
    }
    const nlohmann::json exported = refhost::ExportItem(host.Compute(name, host::ItemKind::Variable));
    for (const nlohmann::json& action : exported.value("post_write_actions", nlohmann::json::array())) {
      std::cout << "== " << action.value("name", "") << " (post-write action)\n";
      session.Run(action.value("name", ""));
    }
    // Refresh relations: what the written variable triggers is read again.
    std::vector<std::string> refresh;
    for (const auto& item : host.Items()) {
      if (item.kind != host::ItemKind::RefreshRelation) continue;
      const nlohmann::json relation = refhost::ExportItem(host.Compute(item.name, item.kind));
      const auto triggers = relation.value("trigger_items", nlohmann::json::array());
      if (std::none_of(triggers.begin(), triggers.end(), [&](const nlohmann::json& r) { return r.is_object() && r.value("name", "") == name; }))
        continue;
      for (const nlohmann::json& r : relation.value("refresh_items", nlohmann::json::array()))
        if (r.is_object() && r.value("kind", -1) == 0) refresh.push_back(r.value("name", ""));
    }
    if (!refresh.empty()) {
      std::cout << "== refresh after " << name << "\n";
      tools::Upload(host, shown, tools::PlanReads(host, refresh));
    }
    PrintValue(host, name, language);
  }
  return failed ? 1 : 0;
}

int RunMethods(tools::PluginLibrary& library, const tools::RunRequest& request,
               const std::vector<std::string>& answers, std::optional<int> updates, const std::string& language) {
  auto recorder = request.trace ? std::make_shared<refhost::Recorder>() : nullptr;
  tools::MethodSession session(library.CreateDataModel(), recorder, request);
  if (request.methods.empty()) {
    std::cout << "Methods:\n";
    tools::ListMethods(session.HostOf(), language, std::cout);
    return 0;
  }
  tools::TerminalUser::Settings settings;
  settings.language = language;
  settings.answers.assign(answers.begin(), answers.end());
  settings.input = &std::cin;
  settings.interactive = isatty(STDIN_FILENO) != 0;
  settings.updates = updates ? updates : settings.interactive ? std::nullopt : std::optional<int>(1);
  settings.wait = Wait;
  settings.interrupted = TakeInterrupt;
  auto user = std::make_shared<tools::TerminalUser>(session.HostOf(), std::cout, std::move(settings));
  session.Attach(user, std::cout, language);
  for (const std::string& method : request.methods)
    if (!session.HostOf().Find(method, host::ItemKind::Method))
      return Fail("no method named \"" + method + "\" (ddhost run without a name lists them)");
  InterruptsCancelPrompts();
  for (const std::string& method : request.methods) {
    std::cout << "== " << method << "\n";
    if (recorder) recorder->Clear();
    try {
      session.Run(method);
    } catch (...) {
      if (recorder) tools::PrintTrace(tools::Trace{recorder->Calls(), std::nullopt}, std::cout);
      throw;
    }
    if (recorder) {
      std::cout << "-- host calls of " << method << "\n";
      tools::PrintTrace(tools::Trace{recorder->Calls(), std::nullopt}, std::cout);
    }
  }
  if (!user->AnswersLeft().empty())
    std::cerr << "ddhost: " << user->AnswersLeft().size() << " answer(s) not used\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"ddhost: loads the level transmitter's device data model plug-in and shows it"};
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return std::string("ddhost: ") + e.what() + " (see --help)\n";
  });
  std::optional<std::string> library_option;
  app.add_option("-l,--library", library_option,
                 "Plug-in file to load (default: beside ddhost, else registered, else installed)");

  std::string device = "sim";
  auto* device_option = app.add_option("--device", device,
                 "The device for run, upload, read and write (and menu, when given): sim (the simulated "
                 "transmitter, on the wire, in process), sim-variables, hart-ip://HOST[:PORT], serial:PATH")
      ->capture_default_str();
  auto* info = app.add_subcommand("info", "Show the device's identity, standard menus and version record");
  auto* model = app.add_subcommand("model", "Build the data model in the reference host and list its items");
  bool json = false;
  std::vector<std::string> settings;
  std::optional<std::string> only_item;
  model->add_flag("--json", json, "Print the model export as JSON");
  model->add_option("--set", settings, "Give a variable a value first: NAME=VALUE (repeatable)");
  model->add_option("--item", only_item, "Export only this item");
  auto* menu = app.add_subcommand("menu", "Print a menu tree as a user reads it");
  std::string menu_name = "root_menu";
  std::string language = "en";
  menu->add_option("NAME", menu_name, "The menu to start from")->capture_default_str();
  menu->add_option("--lang", language, "Language segment of the texts: en, de, fr, ...")->capture_default_str();
  menu->add_option("--set", settings, "Give a variable a value first: NAME=VALUE (repeatable)");
  auto* show = app.add_subcommand("show", "Print one item's computed attributes as a person reads them");
  std::string show_name;
  std::optional<std::string> show_kind;
  show->add_option("NAME", show_name, "The item")->required();
  show->add_option("--kind", show_kind, "Its kind, where the name is not enough: variable, command, ...");
  show->add_option("--lang", language, "Language segment of the texts: en, de, fr, ...")->capture_default_str();
  show->add_option("--set", settings, "Give a variable a value first: NAME=VALUE (repeatable)");
  auto* trace = app.add_subcommand(
      "trace", "Print every host call the component makes while computing an item, in order "
               "(or a method run against the simulated transmitter)");
  tools::TraceRequest trace_request;
  trace->add_option("NAME", trace_request.name, "The item to compute");
  trace->add_option("--kind", trace_request.kind, "Its kind, where the name is not enough: variable, command, ...");
  trace->add_option("--set", trace_request.settings, "Give a variable a value first: NAME=VALUE (repeatable)");
  trace->add_option("--times", trace_request.times, "Compute the item N times")->capture_default_str();
  trace->add_flag("--init", trace_request.init, "Record the eight initialisation operations instead");
  trace->add_flag("--json", json, "One JSON object a call");
  trace->add_flag("--all", trace_request.all, "Keep the ComponentModel.Factory() calls");
  trace->add_option("--fail-at", trace_request.fail_at,
                    "Make the host raise an error at the N-th call of the record, to see what follows");
  trace->add_option("--method", trace_request.method,
                    "Record a run of this method against the simulated transmitter instead");
  trace->add_option("--answer", trace_request.answers, "An answer for the method's next question (repeatable)");
  auto* run = app.add_subcommand("run", "Run methods against the simulated transmitter; without a name, list them");
  tools::RunRequest run_request;
  std::vector<std::string> answers;
  std::optional<int> updates;
  run->add_option("METHOD", run_request.methods, "Methods to run, one after another");
  run->add_option("--answer", answers,
                  "An answer for the next question: an option's number or text, a value, \"cancel\" or \"\" "
                  "(repeatable; then answers are read from the input)");
  run->add_option("--set", run_request.settings, "Give a host variable a value first: NAME=VALUE (repeatable)");
  run->add_option("--device-set", run_request.device_settings,
                  "Give the simulated transmitter a value first: NAME=VALUE (repeatable)");
  run->add_option("--lang", language, "Language segment of the texts: en, de, fr, ...")->capture_default_str();
  run->add_option("--updates", updates, "Stop live displays after N updates (default: Ctrl-C on a terminal, 1 otherwise)");
  run->add_flag("--trace", run_request.trace, "Print every host call of each run after it");
  run->add_flag("!--no-upload", run_request.upload, "Do not read the upload menu's variables first");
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
  auto* serve = app.add_subcommand("serve", "Serve the simulated transmitter over HART-IP until Ctrl-C");
  std::string listen = "127.0.0.1";
  std::uint16_t port = 5094;
  serve->add_option("--listen", listen, "Address to listen on (an IP literal; 0.0.0.0 for every interface)")
      ->capture_default_str();
  serve->add_option("--port", port, "TCP port (0: any free port)")->capture_default_str();
  auto* reg = app.add_subcommand("register", "Write the plug-in's manifest into the registry folder");
  auto* unreg = app.add_subcommand("unregister", "Remove the plug-in's manifest from the registry folder");
  app.require_subcommand(0, 1);

  CLI11_PARSE(app, argc, argv);
  const tools::PluginChoice choice =
      library_option ? tools::PluginChoice{*library_option, "named by --library"} : DefaultPlugin();
  const std::string library_path = choice.path.string();

  // Declared outside the try: an error the plug-in's code raised is handled
  // while the library object still exists.
  std::optional<tools::PluginLibrary> library;
  try {
    library.emplace(library_path);
    if (*reg || *unreg) {
      const host::HResult result = *reg ? library->Register() : library->Unregister();
      if (result != host::kOk)
        return Fail(std::string(*reg ? "register" : "unregister") + " failed with " +
                    tools::FormatResult(result) + " (registry folder: " + host::RegistryFolder() + ")");
      std::cout << (*reg ? "registered " : "unregistered ") << library->Path() << " in "
                << host::RegistryFolder() << "\n";
      return 0;
    }
    if (*info) {
      std::cout << "Plug-in:            " << library->Path() << " (" << choice.reason << ")\n";
      PrintIdentity(*library);
      return 0;
    }
    if (*serve) return ServeSimulation(listen, port);
    run_request.device = device;
    if (*run) return RunMethods(*library, run_request, answers, updates, language);
    if (*upload) return UploadAll(*library, device, language);
    if (*read) return ReadValues(*library, device, read_names, language);
    if (*write) return WriteValues(*library, device, write_settings, answers, language);
    if (*trace) {
      if (trace_request.name.empty() && !trace_request.init && !trace_request.method)
        return Fail("trace needs NAME, --init or --method");
      trace_request.dialog = &std::cerr;
      const tools::Trace record = tools::RecordTrace(library->CreateDataModel(), trace_request);
      json ? tools::PrintTraceJson(record, std::cout) : tools::PrintTrace(record, std::cout);
      return record.error ? 1 : 0;
    }
    refhost::Host model_host(library->CreateDataModel());
    model_host.Build();
    for (const std::string& setting : settings) tools::ApplySetting(model_host, setting);
    if (*menu && device_option->count() > 0) {
      // The tree with the device's values: uploaded first, as a host does.
      tools::RunRequest request;
      request.device = device;
      request.settings = settings;
      tools::MethodSession session(library->CreateDataModel(), nullptr, request);
      tools::PrintMenuTree(session.HostOf(), menu_name, language, std::cout);
      return 0;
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
  } catch (const host::Error& e) {
    return Fail(e.Description());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
