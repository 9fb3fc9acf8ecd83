// The commands as the host receives them: registration, data items in wire
// order with their references resolved through the device's arrays and
// collections, the matrix commands following their index variables, and the
// response codes.
#include <string>
#include <vector>

#include "altered_device.h"
#include "model_fixture.h"
#include "refhost/recording.h"

namespace variables_test {
namespace {

using Names = std::vector<std::string>;

class Commands : public DeviceModel {
 protected:
  json Command(const std::string& name) { return refhost::ExportItem(host_.Compute(name, host::ItemKind::Command)); }

  // The references of a list, by name; "<empty>" for an empty reference and
  // "=<value>" for a constant.
  static Names Fields(const json& items) {
    Names names;
    for (const json& item : items) {
      if (item.contains("constant_value"))
        names.push_back("=" + item["constant_value"]["value"].dump());
      else
        names.push_back(item["reference"].is_null() ? "<empty>" : item["reference"]["name"].get<std::string>());
    }
    return names;
  }
  Names Reply(const std::string& name) { return Fields(Command(name)["transactions"].back()["reply_items"]); }
  Names Request(const std::string& name) { return Fields(Command(name)["transactions"].back()["request_items"]); }
  Names Diagnostics() {
    Names texts;
    auto list = host_.Model()->Diagnostics();
    for (std::int32_t i = 0; i < list->Count(); ++i) texts.push_back(list->Item(i));
    return texts;
  }
};

TEST_F(Commands, RegisteredInOrderAndListedForTheHost) {
  const Names kOrder = {"read_unique_identifier", "read_pv", "read_pv_current_and_percent_range",
                        "read_dynamic_variables_and_pv_current", "write_polling_address",
                        "read_unique_identifier_with_tag", "read_message", "read_tag_descriptor_date",
                        "read_pv_sensor_info", "read_pv_output_info", "read_final_assembly_number", "write_message",
                        "write_tag_descriptor_date", "write_final_assembly_number", "write_pv_damping_value",
                        "reset_configuration_change_flag", "enter_exit_fixed_pv_current_mode", "perform_master_reset",
                        "write_pv_units", "read_additional_transmitter_status", "write_number_of_response_preambles",
                        "write_burst_command_number", "burst_mode_control", "read_display_format",
                        "read_unit_parameter", "write_unit_parameter"};
  ASSERT_EQ(host_.CommandList()->Count(), static_cast<std::int32_t>(kOrder.size()));
  for (std::int32_t i = 0; i < host_.CommandList()->Count(); ++i) {
    EXPECT_EQ(host_.CommandList()->Item(i)->Name(), kOrder[i]);
    EXPECT_EQ(host_.CommandList()->Item(i)->Kind(), host::ItemKind::Command);
  }
  Names registered;
  for (const auto& id : host_.Items())
    if (id.kind == host::ItemKind::Command) registered.push_back(id.name);
  EXPECT_EQ(registered, kOrder);
}

TEST_F(Commands, NumbersAndOperations) {
  const std::tuple<const char*, int, int> kCases[] = {
      {"read_unique_identifier", 0, 0}, {"read_unique_identifier_with_tag", 11, 2}, {"write_polling_address", 6, 1},
      {"reset_configuration_change_flag", 38, 2}, {"enter_exit_fixed_pv_current_mode", 40, 2},
      {"perform_master_reset", 42, 2}, {"burst_mode_control", 109, 1}, {"read_display_format", 142, 0},
      {"read_unit_parameter", 144, 0}, {"write_unit_parameter", 145, 1}};
  for (const auto& [name, number, operation] : kCases) {
    const json command = Command(name);
    EXPECT_EQ(command["number"], number) << name;
    EXPECT_EQ(command["operation"], operation) << name;
  }
}

TEST_F(Commands, FieldsInWireOrderThroughTheDynamicVariables) {
  struct Case {
    const char* command;
    Names request;
    Names reply;
  };
  const Case kCases[] = {
      {"read_unique_identifier", {},
       {"response_code", "device_status", "=254", "manufacturer_id", "device_type", "request_preambles",
        "universal_revision", "transmitter_revision", "software_revision", "hardware_revision",
        "physical_signaling_code", "device_flags", "device_id"}},
      {"read_dynamic_variables_and_pv_current", {},
       {"response_code", "device_status", "output_current", "displayed_unit", "measured_parameter", "capacity_units",
        "capacity_value", "temperature_units", "temperature_value"}},
      {"read_pv_output_info", {},
       {"response_code", "device_status", "alarm_selection_code_1", "output_transfer_function", "displayed_unit",
        "dummy_float", "dummy_float", "level_damping", "write_protect", "private_label_distributor"}},
      {"write_pv_damping_value", {"level_damping"}, {"response_code", "device_status", "level_damping"}},
      {"enter_exit_fixed_pv_current_mode", {"output_current"}, {"response_code", "device_status", "output_current"}},
      {"write_pv_units", {"displayed_unit"}, {"response_code", "device_status", "displayed_unit"}},
      {"write_tag_descriptor_date", {"tag", "descriptor", "date"},
       {"response_code", "device_status", "tag", "descriptor", "date"}},
      {"reset_configuration_change_flag", {}, {"response_code", "device_status"}},
      {"perform_master_reset", {}, {"response_code", "device_status"}},
      {"read_additional_transmitter_status", {},
       {"response_code", "device_status", "xmtr_specific_status_0", "xmtr_specific_status_1"}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Request(c.command), c.request) << c.command;
    EXPECT_EQ(Reply(c.command), c.reply) << c.command;
  }
  EXPECT_TRUE(Diagnostics().empty());
  EXPECT_EQ(Reply("read_unique_identifier_with_tag"), Reply("read_unique_identifier"));
  EXPECT_EQ(Request("read_unique_identifier_with_tag"), Names{"tag"});
}

TEST_F(Commands, SharedByteAndConstantOfTheIdentityReply) {
  const json reply = Command("read_unique_identifier")["transactions"].back()["reply_items"];
  ASSERT_EQ(reply.size(), 13u);
  EXPECT_EQ(reply[2], json::parse(R"({"type":0,"constant_value":{"type":"Integer","value":254}})"));
  EXPECT_EQ(reply[9]["mask"], 0xF8);
  EXPECT_EQ(reply[10]["mask"], 0x07);
  for (std::size_t i : {0u, 1u, 3u, 8u, 11u, 12u}) EXPECT_EQ(reply[i]["mask"], 0) << i;
}

// Each computation appends one transaction to the command's list and
// replaces its response codes.
TEST_F(Commands, EachComputationAppendsATransactionAndReplacesTheCodes) {
  const host::ModelItemPtr item = host_.Compute("read_pv", host::ItemKind::Command);
  auto command = host::Query<host::CommandItem>(item, "test");
  component_->ComputeCmdAttrs(host_.Kernel(), host_.Model(), "read_pv", command);
  const json exported = refhost::ExportItem(item);
  ASSERT_EQ(exported["transactions"].size(), 2u);
  EXPECT_EQ(exported["transactions"][1]["number"], 0);
  EXPECT_EQ(exported["response_codes"].size(), 4u);
}

TEST_F(Commands, ResponseCodesAscendWithTheirCommandsMeaning) {
  for (const auto& id : host_.Items()) {
    if (id.kind != host::ItemKind::Command) continue;
    int previous = -1;
    const json command = Command(id.name);
    for (const json& code : command["response_codes"]) {
      EXPECT_GT(code["value"].get<int>(), previous) << id.name;
      previous = code["value"];
      EXPECT_EQ(code["help"], "") << id.name;
    }
  }
  const auto code8 = [&](const char* name) {
    const json command = Command(name);
    for (const json& code : command["response_codes"])
      if (code["value"] == 8) return code;
    return json();
  };
  EXPECT_EQ(code8("write_pv_damping_value")["type"], 1);
  EXPECT_EQ(code8("write_pv_damping_value")["description"],
            "Set to nearest possible value|fr|Prend la plus proche val possible|de|Auf nächstmögl.Wert "
            "gesetzt|kt|tikai ataini seltutosimasu");
  EXPECT_EQ(code8("read_additional_transmitter_status")["type"], 2);
  EXPECT_EQ(code8("read_additional_transmitter_status")["description"],
            "Update In progress|fr|Mise à jour en cours|de|Aktualis.in Arbeit|kt|altupude-to ziltukoutyuudesu");
  EXPECT_EQ(code8("write_unit_parameter"),
            json::parse(R"({"value":8,"type":2,"description":"Set to nearest possible value","help":""})"));
  EXPECT_EQ(code8("read_pv")["description"].get<std::string>().substr(0, 12), "Update fail|");
  std::vector<int> values;
  const json write = Command("write_unit_parameter");
  for (const json& code : write["response_codes"]) values.push_back(code["value"]);
  EXPECT_EQ(values, (std::vector<int>{0, 2, 3, 4, 5, 7, 8, 9, 16}));
}

TEST_F(Commands, MatrixCommandsFollowTheIndexVariable) {
  Set("variable_array_index", host::Variant::Integer(1));
  EXPECT_EQ(Reply("read_unit_parameter"),
            (Names{"response_code", "device_status", "variable_array_index", "displayed_unit", "empty_value"}));
  EXPECT_EQ(Request("write_unit_parameter"), (Names{"variable_array_index", "displayed_unit", "empty_value"}));
  Set("variable_array_index", host::Variant::Integer(2));
  EXPECT_EQ(Request("write_unit_parameter"), (Names{"variable_array_index", "displayed_unit", "full_value"}));
  Set("variable_array_index", host::Variant::Long(145));
  EXPECT_EQ(Reply("read_unit_parameter"),
            (Names{"response_code", "device_status", "variable_array_index", "nul_unit", "last_diagnostic"}));
  Set("format_table_index", host::Variant::Integer(0));
  EXPECT_EQ(Reply("read_display_format"), (Names{"response_code", "device_status", "format_table_index", "format"}));
  EXPECT_TRUE(Diagnostics().empty());
}

TEST_F(Commands, MatrixQualifiers) {
  const json request = Command("write_unit_parameter")["transactions"].back()["request_items"];
  ASSERT_EQ(request.size(), 3u);
  EXPECT_EQ(request[0]["is_info"], true);
  EXPECT_EQ(request[0]["is_index"], true);
  EXPECT_EQ(request[1]["is_info"], true);
  EXPECT_FALSE(request[1].contains("is_index"));
  EXPECT_FALSE(request[2].contains("is_info") || request[2].contains("is_index"));
  const json reply = Command("read_unit_parameter")["transactions"].back()["reply_items"];
  for (const json& item : reply) EXPECT_FALSE(item.contains("is_info") || item.contains("is_index"));
}

// An index that selects no parameter: each indexed item gets an empty
// reference and its diagnostic, in the order the lists are built (last
// field first, request before reply).
TEST_F(Commands, IndexWithoutParameterLeavesEmptyReferencesAndDiagnostics) {
  Set("variable_array_index", host::Variant::Integer(4));
  EXPECT_EQ(Reply("read_unit_parameter"),
            (Names{"response_code", "device_status", "variable_array_index", "<empty>", "<empty>"}));
  EXPECT_EQ(Diagnostics(), (Names{"5E\\\\08\\\\0102\\\\ZLM47.DDL:2277, 28: reference evaluates to Nothing",
                                  "5E\\\\08\\\\0102\\\\ZLM47.DDL:2276, 29: reference evaluates to Nothing"}));
  Command("write_unit_parameter");
  const Names all = Diagnostics();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(Names(all.begin() + 2, all.end()),
            (Names{"5E\\\\08\\\\0102\\\\ZLM47.DDL:2299, 28: reference evaluates to Nothing",
                   "5E\\\\08\\\\0102\\\\ZLM47.DDL:2298, 29: reference evaluates to Nothing",
                   "5E\\\\08\\\\0102\\\\ZLM47.DDL:2307, 28: reference evaluates to Nothing",
                   "5E\\\\08\\\\0102\\\\ZLM47.DDL:2306, 29: reference evaluates to Nothing"}));
  Set("format_table_index", host::Variant::Integer(1));
  EXPECT_EQ(Reply("read_display_format").back(), "<empty>");
  EXPECT_EQ(Diagnostics().back(), "5E\\\\08\\\\0102\\\\ZLM47.DDL:2249, 22: reference evaluates to Nothing");
}

}  // namespace
}  // namespace variables_test

namespace variables_test {
namespace {

// The host's dynamic variables without the SV record: the two SV fields of
// command 3 keep empty references at their places, each with its site's text
// twice (element, then member); the other fields are unaffected.
TEST(CommandsOnAnAlteredHost, MissingDynamicVariableEmptiesOnlyItsFields) {
  auto device = std::make_shared<AlteredDevice>();
  device->DropElement("dynamic_variables", 2);
  refhost::Host host(device);
  host.Build();
  const json command = refhost::ExportItem(host.Compute("read_dynamic_variables_and_pv_current", host::ItemKind::Command));
  std::vector<std::string> names;
  for (const json& item : command["transactions"][0]["reply_items"])
    names.push_back(item["reference"].is_null() ? "<empty>" : item["reference"]["name"].get<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"response_code", "device_status", "output_current", "displayed_unit",
                                             "measured_parameter", "<empty>", "<empty>", "temperature_units",
                                             "temperature_value"}));
  std::vector<std::string> texts;
  for (std::int32_t i = 0; i < host.Model()->Diagnostics()->Count(); ++i)
    texts.push_back(host.Model()->Diagnostics()->Item(i));
  const std::string at156 = "5E\\\\08\\\\0102\\\\ZLM47.DDL: 156, 39: reference evaluates to Nothing";
  const std::string at155 = "5E\\\\08\\\\0102\\\\ZLM47.DDL: 155, 39: reference evaluates to Nothing";
  EXPECT_EQ(texts, (std::vector<std::string>{at156, at156, at155, at155}));
}

// An element through an index: each indexed item asks the host for the array
// (and its array view) first, then for the index variable and its value, and
// only then for the element. The request is built first, then reply items 5
// and 4, then the plain ones.
TEST(CommandsOnARecordingHost, IndexedElementsLookUpTheArrayBeforeTheIndex) {
  auto recorder = std::make_shared<refhost::Recorder>();
  refhost::Host host(std::make_shared<frame::DDDataModel>(), refhost::Recording(recorder));
  host.Build();
  host.SetValue("variable_array_index", host::Variant::Integer(1));
  recorder->Clear();
  host.Compute("read_unit_parameter", host::ItemKind::Command);

  // The component's own look-ups, not those the host makes while it computes
  // the array for the kernel (one deeper).
  std::vector<std::string> lookups;
  for (const refhost::CallEntry& call : recorder->Calls()) {
    const bool lookup = call.interface == "Kernel" || call.operation == "Assign" || call.operation == "AsModelItem" ||
                        call.operation == "AsArray" || (call.interface == "VariableItem" && call.operation == "Value");
    if (call.depth == 0 && lookup)
      lookups.push_back(call.interface + "." + call.operation + " " + (call.arguments.empty() ? call.object : call.arguments));
  }
  const auto through = [](const std::string& array) {
    return std::vector<std::string>{
        "ItemRef.Assign \"" + array + "\", Array",
        "Kernel.Array " + array + " (Array)",
        "ArrayItem.AsModelItem " + array + " (Array)",
        "ModelItem.AsArray " + array + " (Array)",
        "ItemRef.Assign \"variable_array_index\", Variable",
        "Kernel.Variable variable_array_index (Variable)",
        "VariableItem.Value variable_array_index (Variable)",
        "Kernel.ArrayElement " + array + " (Array), Integer 1",
    };
  };
  const auto named = [](const std::string& variable) { return "ItemRef.Assign \"" + variable + "\", Variable"; };
  // The request carries the index only; plain variables are named, never looked up.
  std::vector<std::string> expected = {named("variable_array_index")};
  for (const char* array : {"variable_array_val", "variable_array_unit"})
    for (std::string& call : through(array)) expected.push_back(std::move(call));
  for (const char* variable : {"variable_array_index", "device_status", "response_code"})
    expected.push_back(named(variable));
  EXPECT_EQ(lookups, expected);
}

// A member that is no variable: the command item refuses it.
TEST(CommandsOnAnAlteredHost, MemberOfAnotherKindIsRefused) {
  auto device = std::make_shared<AlteredDevice>();
  device->ReplaceMembers("var_collection_level_1", {{"DIGITAL_UNITS", "root_menu", host::ItemKind::Menu},
                                                    {"DIGITAL_VALUE", "measured_parameter", host::ItemKind::Variable}});
  refhost::Host host(device);
  host.Build();
  const json command = refhost::ExportItem(host.Compute("read_pv", host::ItemKind::Command));
  const json reply = command["transactions"][0]["reply_items"];
  EXPECT_TRUE(reply[2]["reference"].is_null());
  EXPECT_EQ(reply[3]["reference"]["name"], "measured_parameter");
  ASSERT_EQ(host.Model()->Diagnostics()->Count(), 1);
  EXPECT_EQ(host.Model()->Diagnostics()->Item(0),
            "00\\\\02\\\\0501\\\\UNIV5.DDL: 668, 94: reference must evaluate to variable");
}

}  // namespace
}  // namespace variables_test
