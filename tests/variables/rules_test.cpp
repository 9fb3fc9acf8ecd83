// Attributes that follow other values: display formats chosen by "format",
// units chosen by "temperature_units", validity chosen by "switch_sim",
// enumeration texts copied from the code tables, index values from arrays.
#include <string>
#include <vector>

#include "model_fixture.h"
#include "frame/model_operations.h"

namespace variables_test {
namespace {

TEST_F(DeviceModel, DisplayFormatFollowsFormat) {
  struct Case {
    host::Variant format;
    const char* display;
  };
  const Case kCases[] = {{host::Variant::Integer(0), "6.0f"}, {host::Variant::Integer(1), "7.1f"},
                         {host::Variant::Integer(3), "7.3f"}, {host::Variant::Long(4), "7.4f"},
                         {host::Variant::Byte(2), "7.2f"},    {host::Variant::Double(2.0), "7.2f"},
                         {host::Variant::Integer(5), "6.0f"}, {host::Variant::Integer(255), "6.0f"},
                         {host::Variant(), "6.0f"},           {host::Variant("3"), "6.0f"}};
  for (const Case& c : kCases) {
    Set("format", c.format);
    for (const char* name : {"damped_pressure", "measured_parameter"}) {
      refhost::VariableType& type = TypeOf(Compute(name));
      EXPECT_EQ(type.display_format, c.display) << name << " with format " << c.format.ToNumber();
      EXPECT_EQ(type.edit_format, "%G") << name;
    }
  }
}

TEST_F(DeviceModel, TemperatureUnitFollowsTemperatureUnits) {
  const std::pair<std::int16_t, const char*> kCases[] = {{32, "deg. C"}, {33, "deg. F"}, {35, "KELVIN"}, {34, ""}};
  for (const auto& [code, unit] : kCases) {
    Set("temperature_units", host::Variant::Integer(code));
    for (const char* name : {"temperature_value", "temperature_value_min", "temperature_value_max"})
      EXPECT_EQ(Compute(name).constant_unit, unit) << name << " with " << code;
  }
  // A unit written earlier does not survive a code without a unit.
  Set("temperature_units", host::Variant::Integer(32));
  Compute("temperature_value");
  Set("temperature_units", host::Variant());
  EXPECT_EQ(Compute("temperature_value").constant_unit, "");
}

TEST_F(DeviceModel, SimulationValuesAreValidOnlyWhileSimulating) {
  struct Case {
    host::Variant switch_sim;
    bool valid;
  };
  const Case kCases[] = {{host::Variant::Integer(0), false}, {host::Variant::Integer(1), true},
                         {host::Variant::Integer(2), true},  {host::Variant::Long(0), false},
                         {host::Variant(), false}};
  for (const Case& c : kCases) {
    Set("switch_sim", c.switch_sim);
    for (const char* name : {"simulation_level", "simulation_volume", "simulation_current"}) {
      refhost::VariableItem& item = Registered(name);
      item.Validity(!c.valid);
      Compute(name);
      EXPECT_EQ(item.Validity(), c.valid) << name << " after its attributes";
      item.Validity(!c.valid);
      host::VariableItemPtr obj = std::dynamic_pointer_cast<refhost::VariableItem>(
          host_.Find(name, host::ItemKind::Variable));
      EXPECT_EQ(component_->ComputeVarValidity(host_.Kernel(), host_.Model(), name, obj), c.valid) << name;
    }
  }
}

TEST_F(DeviceModel, OtherValiditiesAreLeftAsTheItemHoldsThem) {
  for (bool before : {true, false}) {
    for (const char* name : {"tag", "percent_range", "switch_sim"}) {
      refhost::VariableItem& item = Registered(name);
      item.Validity(before);
      host::VariableItemPtr obj = std::dynamic_pointer_cast<refhost::VariableItem>(
          host_.Find(name, host::ItemKind::Variable));
      EXPECT_EQ(component_->ComputeVarValidity(host_.Kernel(), host_.Model(), name, obj), before) << name;
      Compute(name);
      EXPECT_EQ(item.Validity(), before) << name;
    }
  }
}

// Texts copied from a code table carry the table's description and an empty
// help, for exactly the listed values.
TEST_F(DeviceModel, CopiedEnumerationsTakeTheCodeTablesDescriptions) {
  const std::pair<const char*, const char*> kPairs[] = {{"physical_signaling_code", "physical_signaling_codes"},
                                                        {"write_protect", "write_protect_code"},
                                                        {"private_label_distributor", "company_identification_code"},
                                                        {"output_transfer_function", "transfer_function_code"}};
  for (const auto& [copy, table] : kPairs) {
    refhost::VariableType& source = TypeOf(Compute(table));
    refhost::VariableType& target = TypeOf(Compute(copy));
    ASSERT_FALSE(target.enum_entries.empty()) << copy;
    for (const auto& [value, entry] : target.enum_entries) {
      auto ours = std::dynamic_pointer_cast<refhost::EnumEntry>(entry);
      ASSERT_TRUE(source.EnumEntry(value)) << copy << " " << value;
      EXPECT_EQ(ours->description, source.EnumEntry(value)->Description()) << copy << " " << value;
      EXPECT_EQ(ours->help, "") << copy << " " << value;
    }
  }
  EXPECT_EQ(TypeOf(Compute("private_label_distributor")).enum_entries.size(), 79u);
  EXPECT_EQ(TypeOf(Compute("output_transfer_function")).enum_entries.size(), 1u);
  EXPECT_EQ(TypeOf(Compute("write_protect")).EnumEntry(1)->Description(), "Yes|fr|Oui|de|Ja|kt|.b.Yes.e.");
  EXPECT_EQ(TypeOf(Compute("output_transfer_function")).EnumEntry(0)->Description(),
            "Linear|fr|Linéaire|de|Linear|kt|rinia");
}

TEST_F(DeviceModel, DeviceFlagsCopyTheFlagAssignmentsWithoutStatusClasses) {
  refhost::VariableType& type = TypeOf(Compute("device_flags"));
  ASSERT_EQ(type.bit_enum_entries.size(), 3u);
  const std::int32_t kBits[] = {1, 2, 4};
  for (std::size_t i = 0; i < 3; ++i) {
    auto bit = std::dynamic_pointer_cast<refhost::BitEnumEntry>(type.bit_enum_entries[i].second);
    EXPECT_EQ(bit->value, kBits[i]);
    EXPECT_EQ(bit->help, "");
    ASSERT_TRUE(bit->status_classes.has_value());
    EXPECT_EQ(*bit->status_classes, nullptr);
    EXPECT_EQ(*bit->actions, nullptr);
    EXPECT_EQ(*bit->class_flags, nullptr);
  }
  EXPECT_EQ(std::dynamic_pointer_cast<refhost::BitEnumEntry>(type.bit_enum_entries[1].second)->description,
            "Command #39, EEPROM cntrl, required|fr|Cde 39, EEPROM req|de|Befehl #39, EEPROM Steuerung benöt."
            "|kt|komanndo #39, .b.EEPROM .e.konntoro-ru, rikuesuto");
}

TEST_F(DeviceModel, IndexVariablesAcceptExactlyTheArraysIndexes) {
  refhost::VariableType& type = TypeOf(Compute("variable_array_index"));
  ASSERT_TRUE(type.index_values && *type.index_values);
  std::vector<std::int16_t> values;
  for (std::int32_t i = 0; i < (*type.index_values)->Count(); ++i) {
    const host::Variant value = (*type.index_values)->Item(i);
    EXPECT_EQ(value.GetType(), host::Variant::Type::Integer);
    values.push_back(value.AsInteger());
  }
  EXPECT_EQ(values, (std::vector<std::int16_t>{1, 2, 3, 5, 6, 7, 32, 33, 34, 35, 37, 38, 41, 144, 145, 147, 149,
                                               150, 151, 152, 153, 161, 162, 163, 164, 165, 166, 167}));
  ASSERT_TRUE(type.indexed_array && *type.indexed_array);
  EXPECT_EQ((*type.indexed_array)->AsModelItem()->Reference()->Name(), "variable_array_val");
}

// A look-up that yields nothing fails the computation with the framework's
// error, and what was written before stays written.
TEST(VariableLookUps, AMissingSourceFailsTheComputationAfterWhatWasWritten) {
  auto model = std::make_shared<refhost::ComponentModel>();
  auto component = std::make_shared<frame::DDDataModel>();
  auto kernel = std::make_shared<refhost::Kernel>(component, model);  // nothing registered
  for (const char* name : {"output_transfer_function", "damped_pressure", "simulation_level", "format_table_index"}) {
    auto item = std::make_shared<refhost::VariableItem>();
    host::VariableItemPtr obj = item;
    try {
      frame::ComputeVarAttrs(kernel, model, name, obj);
      ADD_FAILURE() << name << ": no error";
    } catch (const host::Error& e) {
      EXPECT_EQ(e.Number(), host::kObjectNotSet) << name;
    }
    if (std::string(name) != "simulation_level") {
      EXPECT_TRUE(item->label.has_value()) << name;
    }
  }
}

}  // namespace
}  // namespace variables_test
