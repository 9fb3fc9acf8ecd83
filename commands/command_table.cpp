// The device's commands, in registration order: number, operation, request
// and reply fields in wire order, and response codes. Reply lists name only the
// fields after the two status fields (response_code, device_status) that the
// walker puts in front of every reply. A field read through
// dynamic_variables[n].MEMBER carries the position it is written at in its
// source, for the diagnostics of a failed look-up; the comment after it names
// the variable it reaches on this device.
#include <span>

#include "commands/description.h"
#include "commands/response_codes.h"
#include "frame/tables.h"

namespace commands {
namespace {

using support::CommonPractice;
using support::Device;
using support::Universal;

// ---- 0 read_unique_identifier ----

constexpr Field kReadUniqueIdentifierReply[] = {
    Const(254),
    Var("manufacturer_id"),
    Var("device_type"),
    Var("request_preambles"),
    Var("universal_revision"),
    Var("transmitter_revision"),
    Var("software_revision"),
    Masked("hardware_revision",       0xF8),
    Masked("physical_signaling_code", 0x07),
    Var("device_flags"),
    Var("device_id"),
};

// ---- 1 read_pv ----

constexpr Field kReadPvReply[] = {
    Dynamic(1, "DIGITAL_UNITS", Universal(668, 94)),   // displayed_unit
    Dynamic(1, "DIGITAL_VALUE", Universal(668, 132)),  // measured_parameter
};

// ---- 2 read_pv_current_and_percent_range ----

constexpr Field kReadPvCurrentAndPercentRangeReply[] = {
    Dynamic(1, "ANALOG_VALUE",  Universal(694, 94)),   // output_current
    Dynamic(1, "PERCENT_RANGE", Universal(694, 131)),  // percent_range
};

// ---- 3 read_dynamic_variables_and_pv_current ----

constexpr Field kReadDynamicVariablesAndPvCurrentReply[] = {
    Dynamic(1, "ANALOG_VALUE",  Device(152, 39)),  // output_current
    Dynamic(1, "DIGITAL_UNITS", Device(153, 39)),  // displayed_unit
    Dynamic(1, "DIGITAL_VALUE", Device(154, 39)),  // measured_parameter
    Dynamic(2, "DIGITAL_UNITS", Device(155, 39)),  // capacity_units
    Dynamic(2, "DIGITAL_VALUE", Device(156, 39)),  // capacity_value
    Dynamic(3, "DIGITAL_UNITS", Device(157, 39)),  // temperature_units
    Dynamic(3, "DIGITAL_VALUE", Device(158, 39)),  // temperature_value
};

// ---- 6 write_polling_address ----

constexpr Field kWritePollingAddressRequest[] = {
    Var("polling_address"),
};
constexpr Field kWritePollingAddressReply[] = {
    Var("polling_address"),
};

// ---- 11 read_unique_identifier_with_tag ----

constexpr Field kReadUniqueIdentifierWithTagRequest[] = {
    Var("tag"),
};
// The reply is that of command 0: kReadUniqueIdentifierReply.

// ---- 12 read_message ----

constexpr Field kReadMessageReply[] = {
    Var("message"),
};

// ---- 13 read_tag_descriptor_date ----

constexpr Field kReadTagDescriptorDateReply[] = {
    Var("tag"),
    Var("descriptor"),
    Var("date"),
};

// ---- 14 read_pv_sensor_info ----

constexpr Field kReadPvSensorInfoReply[] = {
    Dynamic(1, "SENSOR_SERIAL_NUMBER", Universal(928, 64)),   // sensor_serial_number
    Dynamic(1, "SENSOR_UNITS",         Universal(928, 109)),  // displayed_unit
    Dynamic(1, "UPPER_SENSOR_LIMIT",   Universal(929, 64)),   // sensor_upper_limit
    Dynamic(1, "LOWER_SENSOR_LIMIT",   Universal(929, 107)),  // sensor_lower_limit
    Dynamic(1, "MINIMUM_SPAN",         Universal(930, 64)),   // sensor_minimum_span
};

// ---- 15 read_pv_output_info ----

constexpr Field kReadPvOutputInfoReply[] = {
    Dynamic(1, "ALARM_CODE",        Universal(997, 64)),   // alarm_selection_code_1
    Dynamic(1, "TRANSFER_FUNCTION", Universal(997, 99)),   // output_transfer_function
    Dynamic(1, "RANGE_UNITS",       Universal(998, 64)),   // displayed_unit
    Dynamic(1, "UPPER_RANGE_VALUE", Universal(998, 100)),  // dummy_float
    Dynamic(1, "LOWER_RANGE_VALUE", Universal(998, 142)),  // dummy_float
    Dynamic(1, "DAMPING_VALUE",     Universal(999, 64)),   // level_damping
    Var("write_protect"),
    Var("private_label_distributor"),
};

// ---- 16 read_final_assembly_number ----

constexpr Field kReadFinalAssemblyNumberReply[] = {
    Var("final_assembly_number"),
};

// ---- 17 write_message ----

constexpr Field kWriteMessageRequest[] = {
    Var("message"),
};
constexpr Field kWriteMessageReply[] = {
    Var("message"),
};

// ---- 18 write_tag_descriptor_date ----

constexpr Field kWriteTagDescriptorDateRequest[] = {
    Var("tag"),
    Var("descriptor"),
    Var("date"),
};
constexpr Field kWriteTagDescriptorDateReply[] = {
    Var("tag"),
    Var("descriptor"),
    Var("date"),
};

// ---- 19 write_final_assembly_number ----

constexpr Field kWriteFinalAssemblyNumberRequest[] = {
    Var("final_assembly_number"),
};
constexpr Field kWriteFinalAssemblyNumberReply[] = {
    Var("final_assembly_number"),
};

// ---- 34 write_pv_damping_value ----

constexpr Field kWritePvDampingValueRequest[] = {
    Dynamic(1, "DAMPING_VALUE", CommonPractice(130, 48)),  // level_damping
};
constexpr Field kWritePvDampingValueReply[] = {
    Dynamic(1, "DAMPING_VALUE", CommonPractice(135, 78)),  // level_damping
};

// ---- 38 reset_configuration_change_flag ----

// No request data; the reply is the two status fields alone.

// ---- 40 enter_exit_fixed_pv_current_mode ----

constexpr Field kEnterExitFixedPvCurrentModeRequest[] = {
    Dynamic(1, "ANALOG_VALUE", CommonPractice(331, 48)),  // output_current
};
constexpr Field kEnterExitFixedPvCurrentModeReply[] = {
    Dynamic(1, "ANALOG_VALUE", CommonPractice(335, 78)),  // output_current
};

// ---- 42 perform_master_reset ----

// No request data; the reply is the two status fields alone.

// ---- 44 write_pv_units ----

constexpr Field kWritePvUnitsRequest[] = {
    Dynamic(1, "DIGITAL_UNITS", CommonPractice(440, 48)),  // displayed_unit
};
constexpr Field kWritePvUnitsReply[] = {
    Dynamic(1, "DIGITAL_UNITS", CommonPractice(445, 78)),  // displayed_unit
};

// ---- 48 read_additional_transmitter_status ----

constexpr Field kReadAdditionalTransmitterStatusReply[] = {
    Var("xmtr_specific_status_0"),
    Var("xmtr_specific_status_1"),
};

// ---- 59 write_number_of_response_preambles ----

constexpr Field kWriteNumberOfResponsePreamblesRequest[] = {
    Var("response_preambles"),
};
constexpr Field kWriteNumberOfResponsePreamblesReply[] = {
    Var("response_preambles"),
};

// ---- 108 write_burst_command_number ----

constexpr Field kWriteBurstCommandNumberRequest[] = {
    Var("burst_command_number"),
};
constexpr Field kWriteBurstCommandNumberReply[] = {
    Var("burst_command_number"),
};

// ---- 109 burst_mode_control ----

constexpr Field kBurstModeControlRequest[] = {
    Var("burst_mode_select"),
};
constexpr Field kBurstModeControlReply[] = {
    Var("burst_mode_select"),
};

// ---- 142 read_display_format ----

constexpr Field kReadDisplayFormatRequest[] = {
    Var("format_table_index").Info().Index(),
};
constexpr Field kReadDisplayFormatReply[] = {
    Var("format_table_index"),
    Indexed("format_table", "format_table_index", Device(2249, 22)),
};

// ---- 144 read_unit_parameter ----

constexpr Field kReadUnitParameterRequest[] = {
    Var("variable_array_index").Info().Index(),
};
constexpr Field kReadUnitParameterReply[] = {
    Var("variable_array_index"),
    Indexed("variable_array_unit", "variable_array_index", Device(2276, 29)),
    Indexed("variable_array_val",  "variable_array_index", Device(2277, 28)),
};

// ---- 145 write_unit_parameter ----

constexpr Field kWriteUnitParameterRequest[] = {
    Var("variable_array_index").Info().Index(),
    Indexed("variable_array_unit", "variable_array_index", Device(2298, 29)).Info(),
    Indexed("variable_array_val",  "variable_array_index", Device(2299, 28)),
};
constexpr Field kWriteUnitParameterReply[] = {
    Var("variable_array_index"),
    Indexed("variable_array_unit", "variable_array_index", Device(2306, 29)),
    Indexed("variable_array_val",  "variable_array_index", Device(2307, 28)),
};

// ---- the commands ----

constexpr Command kReadUniqueIdentifier             {"read_unique_identifier",                0,   CommandOperation::Read,    {},                                     kReadUniqueIdentifierReply,             kReadCodes};
constexpr Command kReadPv                           {"read_pv",                               1,   CommandOperation::Read,    {},                                     kReadPvReply,                           kReadDynamicCodes};
constexpr Command kReadPvCurrentAndPercentRange     {"read_pv_current_and_percent_range",     2,   CommandOperation::Read,    {},                                     kReadPvCurrentAndPercentRangeReply,     kReadDynamicCodes};
constexpr Command kReadDynamicVariablesAndPvCurrent {"read_dynamic_variables_and_pv_current", 3,   CommandOperation::Read,    {},                                     kReadDynamicVariablesAndPvCurrentReply, kReadDynamicCodes};
constexpr Command kWritePollingAddress              {"write_polling_address",                 6,   CommandOperation::Write,   kWritePollingAddressRequest,            kWritePollingAddressReply,              kWriteSelectionCodes};
constexpr Command kReadUniqueIdentifierWithTag      {"read_unique_identifier_with_tag",       11,  CommandOperation::Command, kReadUniqueIdentifierWithTagRequest,    kReadUniqueIdentifierReply,             kReadWithTagCodes};
constexpr Command kReadMessage                      {"read_message",                          12,  CommandOperation::Read,    {},                                     kReadMessageReply,                      kReadCodes};
constexpr Command kReadTagDescriptorDate            {"read_tag_descriptor_date",              13,  CommandOperation::Read,    {},                                     kReadTagDescriptorDateReply,            kReadCodes};
constexpr Command kReadPvSensorInfo                 {"read_pv_sensor_info",                   14,  CommandOperation::Read,    {},                                     kReadPvSensorInfoReply,                 kReadCodes};
constexpr Command kReadPvOutputInfo                 {"read_pv_output_info",                   15,  CommandOperation::Read,    {},                                     kReadPvOutputInfoReply,                 kReadCodes};
constexpr Command kReadFinalAssemblyNumber          {"read_final_assembly_number",            16,  CommandOperation::Read,    {},                                     kReadFinalAssemblyNumberReply,          kReadCodes};
constexpr Command kWriteMessage                     {"write_message",                         17,  CommandOperation::Write,   kWriteMessageRequest,                   kWriteMessageReply,                     kWriteCodes};
constexpr Command kWriteTagDescriptorDate           {"write_tag_descriptor_date",             18,  CommandOperation::Write,   kWriteTagDescriptorDateRequest,         kWriteTagDescriptorDateReply,           kWriteCodes};
constexpr Command kWriteFinalAssemblyNumber         {"write_final_assembly_number",           19,  CommandOperation::Write,   kWriteFinalAssemblyNumberRequest,       kWriteFinalAssemblyNumberReply,         kWriteCodes};
constexpr Command kWritePvDampingValue              {"write_pv_damping_value",                34,  CommandOperation::Write,   kWritePvDampingValueRequest,            kWritePvDampingValueReply,              kWriteNearestValueCodes};
constexpr Command kResetConfigurationChangeFlag     {"reset_configuration_change_flag",       38,  CommandOperation::Command, {},                                     {},                                     kResetFlagCodes};
constexpr Command kEnterExitFixedPvCurrentMode      {"enter_exit_fixed_pv_current_mode",      40,  CommandOperation::Command, kEnterExitFixedPvCurrentModeRequest,    kEnterExitFixedPvCurrentModeReply,      kFixedCurrentCodes};
constexpr Command kPerformMasterReset               {"perform_master_reset",                  42,  CommandOperation::Command, {},                                     {},                                     kReadCodes};
constexpr Command kWritePvUnits                     {"write_pv_units",                        44,  CommandOperation::Write,   kWritePvUnitsRequest,                   kWritePvUnitsReply,                     kWriteSelectionCodes};
constexpr Command kReadAdditionalTransmitterStatus  {"read_additional_transmitter_status",    48,  CommandOperation::Read,    {},                                     kReadAdditionalTransmitterStatusReply,  kAdditionalStatusCodes};
constexpr Command kWriteNumberOfResponsePreambles   {"write_number_of_response_preambles",    59,  CommandOperation::Write,   kWriteNumberOfResponsePreamblesRequest, kWriteNumberOfResponsePreamblesReply,   kWriteRangeCodes};
constexpr Command kWriteBurstCommandNumber          {"write_burst_command_number",            108, CommandOperation::Write,   kWriteBurstCommandNumberRequest,        kWriteBurstCommandNumberReply,          kWriteSelectionCodes};
constexpr Command kBurstModeControl                 {"burst_mode_control",                    109, CommandOperation::Write,   kBurstModeControlRequest,               kBurstModeControlReply,                 kWriteSelectionCodes};
constexpr Command kReadDisplayFormat                {"read_display_format",                   142, CommandOperation::Read,    kReadDisplayFormatRequest,              kReadDisplayFormatReply,                kDisplayFormatCodes};
constexpr Command kReadUnitParameter                {"read_unit_parameter",                   144, CommandOperation::Read,    kReadUnitParameterRequest,              kReadUnitParameterReply,                kReadParameterCodes};
constexpr Command kWriteUnitParameter               {"write_unit_parameter",                  145, CommandOperation::Write,   kWriteUnitParameterRequest,             kWriteUnitParameterReply,               kWriteParameterCodes};

}  // namespace
}  // namespace commands

namespace frame {

// The device's commands, in registration order.
std::span<const CommandRow> CommandTable() {
  static constexpr CommandRow kRows[] = {
      commands::Row(commands::kReadUniqueIdentifier),
      commands::Row(commands::kReadPv),
      commands::Row(commands::kReadPvCurrentAndPercentRange),
      commands::Row(commands::kReadDynamicVariablesAndPvCurrent),
      commands::Row(commands::kWritePollingAddress),
      commands::Row(commands::kReadUniqueIdentifierWithTag),
      commands::Row(commands::kReadMessage),
      commands::Row(commands::kReadTagDescriptorDate),
      commands::Row(commands::kReadPvSensorInfo),
      commands::Row(commands::kReadPvOutputInfo),
      commands::Row(commands::kReadFinalAssemblyNumber),
      commands::Row(commands::kWriteMessage),
      commands::Row(commands::kWriteTagDescriptorDate),
      commands::Row(commands::kWriteFinalAssemblyNumber),
      commands::Row(commands::kWritePvDampingValue),
      commands::Row(commands::kResetConfigurationChangeFlag),
      commands::Row(commands::kEnterExitFixedPvCurrentMode),
      commands::Row(commands::kPerformMasterReset),
      commands::Row(commands::kWritePvUnits),
      commands::Row(commands::kReadAdditionalTransmitterStatus),
      commands::Row(commands::kWriteNumberOfResponsePreambles),
      commands::Row(commands::kWriteBurstCommandNumber),
      commands::Row(commands::kBurstModeControl),
      commands::Row(commands::kReadDisplayFormat),
      commands::Row(commands::kReadUnitParameter),
      commands::Row(commands::kWriteUnitParameter),
  };
  return kRows;
}

}  // namespace frame
