// ddhost: the command-line host. Loads the device's plug-in like a host does
// and shows its identity, builds its data model in the reference host, and
// registers or unregisters it.
#include <CLI/CLI.hpp>

#include <signal.h>
#include <time.h>
#include <unistd.h>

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
#include "refhost/model_export.h"
#include "tools/discovery.h"
#include "tools/menu_view.h"
#include "tools/method_run.h"
#include "tools/plugin_library.h"
#include "tools/show_view.h"
#include "tools/trace_view.h"
#include "tools/typed_values.h"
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
    if (*run) return RunMethods(*library, run_request, answers, updates, language);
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
