// ddhost: the command-line host. Loads the device's plug-in like a host does
// and shows its identity, builds its data model in the reference host, and
// registers or unregisters it.
#include <CLI/CLI.hpp>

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
#include "tools/plugin_library.h"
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

int Fail(const std::string& message) {
  std::cerr << "ddhost: " << message << "\n";
  return 1;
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
  auto* trace = app.add_subcommand(
      "trace", "Print every host call the component makes while computing an item, in order "
               "(a method run against the simulated transmitter comes with the method services)");
  tools::TraceRequest trace_request;
  trace->add_option("NAME", trace_request.name, "The item to compute");
  trace->add_option("--kind", trace_request.kind, "Its kind, where the name is not enough: variable, command, ...");
  trace->add_option("--set", trace_request.settings, "Give a variable a value first: NAME=VALUE (repeatable)");
  trace->add_option("--times", trace_request.times, "Compute the item N times")->capture_default_str();
  trace->add_flag("--init", trace_request.init, "Record the eight initialisation operations instead");
  trace->add_flag("--json", json, "One JSON object a call");
  trace->add_flag("--all", trace_request.all, "Keep the ComponentModel.Factory() calls");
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
    if (*trace) {
      if (trace_request.name.empty() && !trace_request.init) return Fail("trace needs NAME or --init");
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
