// Registration of the variables: the device's vocabulary of 102 names, in
// order, each once, of kind variable, with nothing computed yet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/data_model.h"
#include "refhost/framework.h"
#include "refhost/items.h"

namespace {

const std::vector<std::string> kRegistrationOrder = {
    "unique_device_type_code", "rosemount_model_code", "rosemount_analytical_model_code",
    "kayray_model_code", "micro_motion_model_code", "units_code", "transfer_function_code",
    "material_code", "alarm_selection_code", "write_protect_code", "company_identification_code",
    "burst_mode_control_code", "physical_signaling_codes", "flag_assignment", "operating_mode_code",
    "analog_output_numbers_code", "response_code", "comm_status", "device_status", "manufacturer_id",
    "device_type", "request_preambles", "universal_revision", "transmitter_revision",
    "software_revision", "hardware_revision", "physical_signaling_code", "device_flags", "device_id",
    "polling_address", "tag", "message", "descriptor", "date", "write_protect",
    "private_label_distributor", "final_assembly_number", "xmtr_specific_status_0",
    "xmtr_specific_status_1", "response_preambles", "burst_command_number", "burst_mode_select",
    "percent_range", "sim_level_volume_local", "sim_current_local", "output_transfer_function",
    "sensor_minimum_span", "sensor_lower_limit", "sensor_upper_limit", "sensor_serial_number",
    "format", "displayed_unit", "temperature_units", "damping_unit", "current_unit", "nul_unit",
    "capacity_units", "damped_pressure", "dummy_float", "measured_parameter", "empty_value",
    "full_value", "current_low_limit", "level_damping", "display_value_at_04_mA",
    "display_value_at_20_mA", "alarm_selection_code_1", "capacity_value", "output_current",
    "linearisation_mode", "vessel_spec_offset", "vessel_spec_sense", "temperature_units_edit",
    "__KTX__DTM_is_online", "temperature_units_edit_cache", "temperature_value",
    "temperature_value_min", "temperature_value_max", "security_locking", "diagnostic_code",
    "last_diagnostic", "instr_and_softw_no", "default_values", "switch_sim", "simulation_level",
    "simulation_volume", "simulation_current", "serial_number", "measure_range",
    "C_at_empty_calibration", "C_at_full_calibration", "displayed_unit_edit", "device_spec_offset",
    "device_spec_sense", "variable_array_index", "format_table_index", "__KTX__PatchRev",
    "DownloadActive", "__KTX__DynAvailTime", "__KTX__StaticAvailTime", "__KTX__RefreshOnConnect",
    "__KTX__InterfaceVersion",
};

TEST(VariableRegistration, RegistersTheDeviceVocabularyInOrder) {
  auto component = std::make_shared<frame::DDDataModel>();
  auto model = std::make_shared<refhost::ComponentModel>();
  auto commands = model->Factory().CreateItemRefList();
  auto relations = model->Factory().CreateItemRefList();
  component->InitVariables(model, commands, relations);

  const auto& entries = model->Registered().Entries();
  ASSERT_EQ(entries.size(), kRegistrationOrder.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, kRegistrationOrder[i]) << "position " << i + 1;
    EXPECT_EQ(entries[i].kind, host::ItemKind::Variable) << entries[i].name;
    auto variable = std::dynamic_pointer_cast<refhost::VariableItem>(entries[i].item);
    ASSERT_TRUE(variable) << entries[i].name;
    EXPECT_FALSE(variable->label || variable->help || variable->constant_unit) << entries[i].name;
    EXPECT_FALSE(std::dynamic_pointer_cast<refhost::VariableType>(variable->type)->AnyWritten()) << entries[i].name;
  }
  EXPECT_EQ(commands->Count(), 0);
  EXPECT_EQ(relations->Count(), 0);
}

}  // namespace
