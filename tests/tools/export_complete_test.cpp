// The model export leaves nothing out: for every item of the real model,
// each attribute the component wrote while computing it (as the recording
// host saw the calls) is a key of the item's export.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "refhost/model_export.h"
#include "refhost/recording.h"
#include "tools/plugin_library.h"

namespace {

using nlohmann::json;

// The export key of each attribute an item's own setter writes.
const std::map<std::string, std::string> kItemKeys = {
    {"Label", "label"},
    {"Help", "help"},
    {"Handling", "handling"},
    {"ConstantUnit", "constant_unit"},
    {"PreEditActions", "pre_edit_actions"},
    {"PostEditActions", "post_edit_actions"},
    {"PostReadActions", "post_read_actions"},
    {"PostWriteActions", "post_write_actions"},
    {"Validity", "validity"},
    {"Number", "number"},
    {"Operation", "operation"},
    {"ResponseCodes", "response_codes"},
    {"Transactions", "transactions"},
    {"Entries", "entries"},
    {"Elements", "elements"},
    {"Members", "members"},
    {"UnitVariable", "unit_variable"},
    {"DependentItems", "dependent_items"},
    {"RefreshItems", "refresh_items"},
    {"TriggerItems", "trigger_items"},
    {"Value", "value"},
};
// Calls on an item that read rather than write.
const std::set<std::string> kReadings = {"AsModelItem", "AsVariable", "AsMethod", "AsArray", "AsCollection",
                                         "Reference",   "Kind",       "ClassFlags", "Type"};
// The export key (under "type") of each attribute a VariableType setter writes.
const std::map<std::string, std::string> kTypeKeys = {
    {"Kind", "kind"},
    {"Size", "size"},
    {"ScalingFactor", "scaling_factor"},
    {"DisplayFormat", "display_format"},
    {"EditFormat", "edit_format"},
    {"ArithmeticFlag", "arithmetic_flag"},
    {"MinValue", "min_value"},
    {"MaxValue", "max_value"},
    {"MaxEnumValue", "max_enum_value"},
    {"MaxBitValue", "max_bit_value"},
    {"AddEnumEntry", "enum_entries"},
    {"AddBitEnumEntry", "bit_enum_entries"},
    {"IndexedArray", "indexed_array"},
    {"IndexValues", "index_values"},
};

TEST(ModelExportOfTheDevice, HoldsEveryAttributeTheComponentWrote) {
  static tools::PluginLibrary library(KTX_PLUGIN_FILE);
  auto recorder = std::make_shared<refhost::Recorder>();
  refhost::Host host(library.CreateDataModel(), refhost::Recording(recorder));
  host.Build();
  std::size_t items = 0;
  for (const auto& id : host.Items()) {
    SCOPED_TRACE(id.name);
    ++items;
    recorder->Clear();
    const host::ModelItemPtr item = host.Compute(id.name, id.kind);
    const json exported = refhost::ExportItem(item);
    const std::string own = id.name + " (" + refhost::KindText(id.kind) + ")";
    bool flags_written = false;
    for (const refhost::CallEntry& call : recorder->Calls()) {
      if (call.depth != 0) continue;  // a look-up's own computation
      if (call.object == own) {
        if (kReadings.count(call.operation) && call.arguments.empty()) continue;
        const auto key = kItemKeys.find(call.operation);
        if (key == kItemKeys.end()) {
          if (!kReadings.count(call.operation)) ADD_FAILURE() << "no export key for " << call.interface << "." << call.operation;
          continue;
        }
        if (call.operation == "Value" && call.arguments.empty()) continue;  // read
        EXPECT_TRUE(exported.contains(key->second)) << call.interface << "." << call.operation;
      } else if (call.interface == "VariableType") {
        if (call.operation == "EnumEntry") continue;  // reads another variable's table
        const auto key = kTypeKeys.find(call.operation);
        if (key == kTypeKeys.end()) {
          ADD_FAILURE() << "no export key for VariableType." << call.operation;
          continue;
        }
        ASSERT_TRUE(exported.contains("type")) << "VariableType." << call.operation;
        EXPECT_TRUE(exported["type"].contains(key->second)) << "VariableType." << call.operation;
      } else if (call.interface == "FlagSet" && call.operation == "Flag") {
        flags_written = true;
      }
    }
    if (flags_written && (id.kind == host::ItemKind::Variable || id.kind == host::ItemKind::Method)) {
      EXPECT_TRUE(exported.contains("class_flags"));
    }
  }
  EXPECT_EQ(items, 200u);
}

}  // namespace
