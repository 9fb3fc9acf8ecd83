// Variable attributes as the generic walker writes them: types, formats,
// ranges with their exact variant subtypes, classes and handling, and what a
// second computation leaves behind.
#include <map>
#include <string>
#include <vector>

#include "model_fixture.h"

namespace variables_test {
namespace {

TEST_F(DeviceModel, FloatGetsAFreshTypeOnEveryComputation) {
  refhost::VariableItem& item = Compute("empty_value");
  const host::VariableTypePtr first = item.type;
  // Something an earlier type held must not survive.
  TypeOf(item).MaxEnumValue(7);
  Compute("empty_value");
  EXPECT_NE(item.type, first);
  EXPECT_FALSE(TypeOf(item).max_enum_value.has_value());
  EXPECT_EQ(TypeOf(item).display_format, ".2f");
  EXPECT_EQ(TypeOf(item).min_values.size(), 1u);
}

TEST_F(DeviceModel, OtherKindsKeepTheirTypeAndEntriesStayOncePerValue) {
  refhost::VariableItem& item = Compute("displayed_unit");
  const host::VariableTypePtr first = item.type;
  Compute("displayed_unit");
  EXPECT_EQ(item.type, first);
  std::vector<std::int32_t> values;
  for (const auto& [value, entry] : TypeOf(item).enum_entries) values.push_back(value);
  EXPECT_EQ(values, (std::vector<std::int32_t>{57, 48, 240, 45, 47, 44, 41, 236, 241, 242, 43, 112, 40, 42, 64,
                                               61, 62, 63}));
}

// The type as exported: formats default to "%G" and the device's formats
// replace only the one they name; bounds carry their exact subtype.
struct TypeCase {
  const char* variable;
  const char* expected;  // the exported "type" object, in full
};

class ExportedType : public DeviceModel, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ExportedType, MatchesTheDescription) {
  EXPECT_EQ(Exported(GetParam().variable)["type"], json::parse(GetParam().expected)) << GetParam().variable;
}

INSTANTIATE_TEST_SUITE_P(
    Variables, ExportedType,
    ::testing::Values(
        TypeCase{"percent_range",
                 R"({"kind":0,"scaling_factor":{"type":"Integer","value":1},"display_format":"6.1f",
                     "edit_format":"%G","arithmetic_flag":0})"},
        TypeCase{"sim_level_volume_local",
                 R"({"kind":0,"scaling_factor":{"type":"Integer","value":1},"display_format":".2f",
                     "edit_format":".2f","arithmetic_flag":0,
                     "min_value":[{"index":0,"value":{"type":"Integer","value":-9999}}],
                     "max_value":[{"index":0,"value":{"type":"Integer","value":9999}}]})"},
        TypeCase{"sim_current_local",
                 R"({"kind":0,"scaling_factor":{"type":"Integer","value":1},"display_format":"5.2f",
                     "edit_format":"5.2f","arithmetic_flag":0,
                     "min_value":[{"index":0,"value":{"type":"Double","value":3.8}}],
                     "max_value":[{"index":0,"value":{"type":"Integer","value":22}}]})"},
        TypeCase{"vessel_spec_offset",
                 R"({"kind":0,"scaling_factor":{"type":"Integer","value":1},"display_format":"7.2f",
                     "edit_format":"7.2f","arithmetic_flag":0,
                     "min_value":[{"index":0,"value":{"type":"Integer","value":-9999}}],
                     "max_value":[{"index":0,"value":{"type":"Double","value":367.5}}]})"},
        TypeCase{"security_locking",
                 R"({"kind":3,"size":2,"scaling_factor":{"type":"Integer","value":1},"display_format":"4d",
                     "edit_format":"%G","arithmetic_flag":0,
                     "min_value":[{"index":0,"value":{"type":"Integer","value":0}}],
                     "max_value":[{"index":0,"value":{"type":"Integer","value":9998}}]})"},
        TypeCase{"request_preambles",
                 R"({"kind":3,"size":1,"scaling_factor":{"type":"Integer","value":1},"display_format":"%G",
                     "edit_format":"%G","arithmetic_flag":0,
                     "min_value":[{"index":0,"value":{"type":"Integer","value":2}}],
                     "max_value":[{"index":0,"value":{"type":"Integer","value":20}}]})"},
        TypeCase{"universal_revision",
                 R"({"kind":3,"size":1,"scaling_factor":{"type":"Integer","value":1},"display_format":"%G",
                     "edit_format":"%G","arithmetic_flag":0,
                     "max_value":[{"index":0,"value":{"type":"Integer","value":253}}]})"},
        TypeCase{"final_assembly_number",
                 R"({"kind":3,"size":3,"scaling_factor":{"type":"Integer","value":1},"display_format":"6u",
                     "edit_format":"6u","arithmetic_flag":0})"},
        TypeCase{"tag", R"({"kind":8,"size":8})"}, TypeCase{"message", R"({"kind":8,"size":32})"},
        TypeCase{"date", R"({"kind":11,"size":3})"},
        TypeCase{"burst_mode_select",
                 R"({"kind":4,"size":1,"max_enum_value":1,"enum_entries":[
                     {"value":1,"description":"On|fr|Marche|de|Ein|kt|.b.On.e.","help":""},
                     {"value":0,"description":"Off|fr|Arrêt|de|Aus|kt|.b.Off.e.","help":""}]})"},
        TypeCase{"format_table_index",
                 R"({"kind":6,"size":1,"indexed_array":{"name":"format_table","kind":8},
                     "index_values":[{"type":"Integer","value":0}]})"}),
    [](const auto& info) { return std::string(info.param.variable); });

// The largest enumeration value (bit) is the largest among the entries the
// variable adds, whatever their order.
TEST_F(DeviceModel, LargestValuesAreThoseOfTheEntries) {
  const std::pair<const char*, std::int32_t> kEnumerations[] = {
      {"unique_device_type_code", 254}, {"rosemount_model_code", 20}, {"units_code", 253},
      {"company_identification_code", 253}, {"flag_assignment", 4}, {"operating_mode_code", 0},
      {"manufacturer_id", 94}, {"device_type", 8}, {"physical_signaling_code", 2}, {"write_protect", 253},
      {"private_label_distributor", 253}, {"burst_command_number", 3}, {"response_code", 0},
      {"output_transfer_function", 0}, {"displayed_unit", 242}, {"nul_unit", 250},
      {"alarm_selection_code_1", 2}, {"linearisation_mode", 240}, {"__KTX__RefreshOnConnect", 1},
      {"__KTX__StaticAvailTime", 3600}, {"__KTX__InterfaceVersion", 252}};
  for (const auto& [name, largest] : kEnumerations)
    EXPECT_EQ(TypeOf(Compute(name)).max_enum_value, largest) << name;
  const std::pair<const char*, std::int32_t> kBits[] = {
      {"device_flags", 4}, {"comm_status", 64}, {"device_status", 128}, {"xmtr_specific_status_0", 128}};
  for (const auto& [name, largest] : kBits) EXPECT_EQ(TypeOf(Compute(name)).max_bit_value, largest) << name;
}

TEST_F(DeviceModel, ClassFlagsAreClearedBeforeTheVariablesOwnAreSet) {
  const std::pair<const char*, std::vector<std::int32_t>> kCases[] = {
      {"comm_status", {7, 9, 10}},        {"xmtr_specific_status_0", {8, 9, 10}},
      {"temperature_value", {0, 9}},      {"level_damping", {0}},
      {"unique_device_type_code", {7}},   {"operating_mode_code", {8}},
      {"units_code", {12}},               {"response_code", {10, 12}},
      {"variable_array_index", {12}},     {"default_values", {11}}};
  for (const auto& [name, expected] : kCases) {
    refhost::VariableItem& item = Registered(name);
    for (std::int32_t i = 0; i < 13; ++i) item.class_flags->Flag(i, true);
    EXPECT_EQ(Compute(name).class_flags->SetIndices(), expected) << name;
  }
}

TEST_F(DeviceModel, HandlingIsResetOnlyWhereTheVariableStatesIt) {
  struct Case {
    const char* name;
    bool write;
    bool read;
  };
  // The host had both flags true beforehand.
  const Case kCases[] = {
      {"percent_range", false, true},  {"polling_address", true, false}, {"burst_mode_select", true, false},
      {"tag", true, true},             {"empty_value", true, true},      {"device_status", false, true},
      // not stated: the host's flags stay
      {"message", true, true},         {"date", true, true},             {"displayed_unit", true, true},
      {"DownloadActive", true, true},  {"comm_status", true, true},      {"variable_array_index", true, true}};
  for (const Case& c : kCases) {
    refhost::VariableItem& item = Registered(c.name);
    item.Handling(refhost::kHandlingWrite, true);
    item.Handling(refhost::kHandlingRead, true);
    Compute(c.name);
    EXPECT_EQ(item.handling[refhost::kHandlingWrite], c.write) << c.name;
    EXPECT_EQ(item.handling[refhost::kHandlingRead], c.read) << c.name;
  }
  // Never touched at all when not stated.
  EXPECT_FALSE(Compute("nul_unit").handling[refhost::kHandlingRead].has_value());
}

TEST_F(DeviceModel, LabelsAreSetOnlyWhereTheVariableHasOne) {
  EXPECT_FALSE(Compute("__KTX__DTM_is_online").label.has_value());
  EXPECT_FALSE(Compute("DownloadActive").label.has_value());
  EXPECT_FALSE(Compute("units_code").label.has_value());
  EXPECT_EQ(Compute("variable_array_index").label, "");
  EXPECT_EQ(Compute("format").label, "FORMAT");
  EXPECT_EQ(Compute("tag").label, "SET TAG NUMBER|049MESSTELLE");
  EXPECT_EQ(Compute("output_transfer_function").label, "Xfer fnctn|fr|Fonct tr|de|Uebertr.funkt.|kt|dennsou taipu");
}

TEST_F(DeviceModel, EditAndReadWriteActionsNameOneMethodEach) {
  refhost::VariableItem& units = Compute("temperature_units_edit");
  const std::pair<const std::optional<refhost::ActionList>*, const char*> kLists[] = {
      {&units.pre_edit_actions, "pre_edit_temperature_units_edit"},
      {&units.post_edit_actions, "meth_synchronise_temperature_units"},
      {&units.post_read_actions, "meth_is_online"},
      {&units.post_write_actions, "rewrite_AllDependingVariables"}};
  for (const auto& [list, method] : kLists) {
    ASSERT_TRUE(list->has_value()) << method;
    EXPECT_EQ((*list)->a, 1);
    EXPECT_EQ((*list)->b, 0);
    ASSERT_EQ((*list)->methods->Count(), 1);
    EXPECT_EQ((*list)->methods->Item(0)->Name(), method);
    EXPECT_EQ((*list)->methods->Item(0)->Kind(), host::ItemKind::Method);
  }
  refhost::VariableItem& full = Compute("full_value");
  EXPECT_EQ(full.pre_edit_actions->methods->Item(0)->Name(), "pre_edit_full_calibration");
  EXPECT_EQ(full.post_edit_actions->methods->Item(0)->Name(), "post_edit_full_calibration");
  EXPECT_FALSE(full.post_read_actions || full.post_write_actions);
  EXPECT_FALSE(Compute("percent_range").pre_edit_actions.has_value());
}

// Each material code a device reports is spelled out in its help; the codes
// 250 and above (not used, none, unknown, special) have none.
TEST_F(DeviceModel, MaterialCodesSpellTheMaterialOut) {
  const std::map<std::int64_t, std::string> kHelps = {
      {0, "Carbon Steel"},        {1, "304 Stainless Steel"},
      {2, "316 Stainless Steel"}, {3, "Hastelloy C"},
      {4, "Monel"},               {5, "Tantalum"},
      {6, "Titanium"},            {7, "Platinum-Iridium"},
      {8, "Alloy 20"},            {9, "Cobalt-Chromium-Nickel"},
      {10, "Polytetrafluoroethylene (PTFE)"},
      {11, "Viton"},              {12, "Buna-N"},
      {13, "Ethylene-Propylene"}, {14, "Urethane"},
      {15, "Gold-plated Monel"},  {16, "Tefzel"},
      {17, "Ryton"},              {18, "Ceramic"},
      {19, "316L Stainless Steel"},
      {20, "Polyvinyl Chloride (PVC)"},
      {21, "Nitrile Rubber"},     {22, "Kalrez"},
      {23, "Inconel"},            {24, "Kynar"},
      {25, "Aluminum"},           {26, "Nickel"},
      {30, "Hastelloy C-276"},    {239, "Monel 400"}};
  std::map<std::int64_t, std::string> below_250;
  const json material = Exported("material_code");
  for (const json& entry : material["type"]["enum_entries"]) {
    const std::int64_t value = entry["value"].get<std::int64_t>();
    if (value < 250) below_250[value] = entry["help"].get<std::string>();
    else EXPECT_EQ(entry["help"], "") << value;
  }
  EXPECT_EQ(below_250, kHelps);
}

TEST_F(DeviceModel, ComputeVarTypeComputesEveryAttribute) {
  refhost::VariableItem& item = Registered("sim_current_local");
  host::VariableItemPtr obj = std::dynamic_pointer_cast<refhost::VariableItem>(
      host_.Find("sim_current_local", host::ItemKind::Variable));
  EXPECT_EQ(component_->ComputeVarType(host_.Kernel(), host_.Model(), "sim_current_local", obj).get(), &item);
  EXPECT_EQ(item.label, "SIM. CURRENT LOC.|049SIM STROMAUSGANG LOK.");
  EXPECT_EQ(item.constant_unit, "mA");
  EXPECT_EQ(TypeOf(item).edit_format, "5.2f");
}

}  // namespace
}  // namespace variables_test
