// The device's own variables and the framework variables, in registration
// order: measured values, configuration and calibration data, unit selectors,
// simulation inputs, the two parameter-table indexes and the variables the
// host framework reserves for itself. ComputeVariable walks each description.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "variables/description.h"

namespace variables {

// ---- enumeration entries: value, description, help ----

// Shared by displayed_unit and displayed_unit_edit. The device has its own short
// texts; 240, 241 and 242 are its own codes, outside the HART unit table.
inline constexpr Entry kDisplayedUnitEntries[] = {
    {57,  "%",      ""},
    {48,  "cm",     ""},
    {240, "dm",     ""},
    {45,  "m",      ""},
    {47,  "inch",   ""},
    {44,  "ft",     ""},
    {41,  "l",      ""},
    {236, "hl",     ""},
    {241, "cm3",    ""},
    {242, "dm3",    ""},
    {43,  "m3",     ""},
    {112, "ft3",    ""},
    {40,  "us_gal", ""},
    {42,  "i_gal",  ""},
    {64,  "ton",    ""},
    {61,  "kg",     ""},
    {62,  "t",      ""},
    {63,  "lb.",    ""},
};
// Shared by temperature_units and temperature_units_edit.
inline constexpr Entry kTemperatureUnitsEntries[] = {
    {32, "deg. C", ""},
    {33, "deg. F", ""},
    {35, "KELVIN", ""},
};
inline constexpr Entry kDampingUnitEntries[] = {
    {51, "s", ""},
};
inline constexpr Entry kCurrentUnitEntries[] = {
    {39, "mA", ""},
};
inline constexpr Entry kNulUnitEntries[] = {
    {250, "", ""},
};
inline constexpr Entry kCapacityUnitsEntries[] = {
    {153, "pF", ""},
};
// The blank before "|049" in "ON " is the device's own.
inline constexpr Entry kCurrentLowLimitEntries[] = {
    {0, "OFF|049AUS", ""},
    {1, "ON |049EIN", ""},
};
// The two blanks before "|049" are the device's own.
inline constexpr Entry kAlarmSelectionCode1Entries[] = {
    {0, "MAX (110%)|049MAX (110%)",   ""},
    {2, "CONTINUE  |049WEITERMESSEN", ""},
};
inline constexpr Entry kLinearisationModeEntries[] = {
    {0,   "LINEAR|049LINEAR",            ""},
    {240, "HORIZ. CYL.|049ZYL. LIEGEND", ""},
};
inline constexpr Entry kKtxDtmIsOnlineEntries[] = {
    {0, "Offline", ""},
    {1, "Online",  ""},
};
inline constexpr Entry kTemperatureUnitsEditCacheEntries[] = {
    {32, "32 C", ""},
    {33, "33 F", ""},
    {35, "35 K", ""},
};
inline constexpr Entry kSwitchSimEntries[] = {
    {0, "OFF|049AUS", ""},
    {1, "ON |049EIN", ""},
};
inline constexpr Entry kKtxPatchRevEntries[] = {
    {0, "P1", ""},
};
inline constexpr Entry kDownloadActiveEntries[] = {
    {0, "No",  ""},
    {1, "Yes", ""},
};
inline constexpr Entry kKtxDynAvailTimeEntries[] = {
    {0,  "No Refresh|de|keine Aktualisierung", ""},
    {5,  "after 5 sec|de|nach 5 Sek.",         ""},
    {10, "after 10 sec|de|nach 10 Sek.",       ""},
    {20, "after 20 sec|de|nach 20 Sek.",       ""},
    {30, "after 30 sec|de|nach 30 Sek.",       ""},
    {60, "after 60 sec|de|nach 60 Sek.",       ""},
};
inline constexpr Entry kKtxStaticAvailTimeEntries[] = {
    {0,    "No Refresh|de|keine Aktualisierung", ""},
    {120,  "after 2 min|de|nach 2 Min.",         ""},
    {300,  "after 5 min|de|nach 5 Min.",         ""},
    {600,  "after 10 min|de|nach 10 Min.",       ""},
    {1200, "after 20 min|de|nach 20 Min.",       ""},
    {1800, "after 30 min|de|nach 30 Min.",       ""},
    {3600, "after 60 min|de|nach 60 Min.",       ""},
};
// Added 1 first. Here "No Refresh" ends in a blank; in the refresh intervals
// it does not.
inline constexpr Entry kKtxRefreshOnConnectEntries[] = {
    {1, "Refresh Data Set|de|Datensatz Aktualisieren", ""},
    {0, "No Refresh|de|keine Aktualisierung ",         ""},
};
// Added 252 first.
inline constexpr Entry kKtxInterfaceVersionEntries[] = {
    {252, "unknown",      ""},
    {0,   "PACTware IDL", ""},
    {1,   "FDT 1.2",      ""},
};

// The value whose description is copied from "transfer_function_code".
inline constexpr std::int32_t kOutputTransferFunctionValues[] = {0};

// ---- help texts of the refresh settings ----

inline constexpr std::string_view kKtxDynAvailTimeHelp =
    "timer interval for refresh of dynamic parameters|de|Zeitintervall für die Aktualisierung dynamischer Parameter";
inline constexpr std::string_view kKtxStaticAvailTimeHelp =
    "timer interval for refresh of static parameters|de|Zeitintervall für die Aktualisierung statischer Parameter";
// Five lines; no line break after the last.
inline constexpr std::string_view kKtxRefreshOnConnectHelp =
    "Sets the behavior for the connect.\r\n"
    "If refresh is switched off, data that was loaded from the device in a previous session is not loaded from the device again. Update of the data is then dependend only from the refresh intervalls.\r\n"
    "If refresh is switched on, all data will be loaded from the device.|de|Legt das Verhalten während eines Verbindungsaufbaus fest.\r\n"
    "Wird die Aktualisierung ausgeschaltet, werden die zuletzt gelesenen Daten weiter verwendet. Die Aktualiserung der Daten ist dann abhängig von der Einstellung der Aktualisierungsintervalle.\r\n"
    "Wird die Aktualisierung eingeschaltet, werden alle benötigten Daten direkt vom Gerät neu geladen.";

// ---- the variables ----

inline constexpr Variable kPercentRange{
    .name = "percent_range", .label = "PERCENT RANGE|049PROZENT BEREICH",
    .classes = {kDynamic}, .handling = Handling::Read, .type = Float(), .display_format = "6.1f",
    .constant_unit = "%"};

inline constexpr Variable kSimLevelVolumeLocal{
    .name = "sim_level_volume_local", .label = "SIM. LEVEL LOC.|049SIM FUELLSTAND LOK.",
    .classes = {kLocal}, .handling = Handling::Write, .type = Float(), .display_format = ".2f", .edit_format = ".2f",
    .minimum = Int16(-9999), .maximum = Int16(9999)};

inline constexpr Variable kSimCurrentLocal{
    .name = "sim_current_local", .label = "SIM. CURRENT LOC.|049SIM STROMAUSGANG LOK.",
    .classes = {kLocal}, .handling = Handling::Write, .type = Float(), .display_format = "5.2f",
    .edit_format = "5.2f", .minimum = Real(3.8), .maximum = Int16(22), .constant_unit = "mA"};

inline constexpr Variable kOutputTransferFunction{
    .name = "output_transfer_function", .label = "Xfer fnctn|fr|Fonct tr|de|Uebertr.funkt.|kt|dennsou taipu",
    .classes = {kDevice}, .handling = Handling::Read, .type = Enumerated(1), .copied_from = "transfer_function_code",
    .copied_values = kOutputTransferFunctionValues};

inline constexpr Variable kSensorMinimumSpan{
    .name = "sensor_minimum_span", .label = "Min. Span|049Min. Span",
    .classes = {kDevice}, .handling = Handling::Read, .type = Float(), .display_format = "6.1f"};

inline constexpr Variable kSensorLowerLimit{
    .name = "sensor_lower_limit", .label = "LOW SENSOR LIMIT|049UNTERE MESSGRENZE",
    .classes = {kDevice}, .handling = Handling::Read, .type = Float(), .display_format = ".4f"};

inline constexpr Variable kSensorUpperLimit{
    .name = "sensor_upper_limit", .label = "HIGH SENSOR LIMIT|049OBERE MESSGRENZE",
    .classes = {kDevice}, .handling = Handling::Read, .type = Float(), .display_format = ".4f"};

inline constexpr Variable kSensorSerialNumber{
    .name = "sensor_serial_number", .label = "SERIAL-NO. SENS.|049SERIENNR. SENSOR",
    .classes = {kDevice}, .handling = Handling::Read, .type = Unsigned(3), .display_format = "7d"};

inline constexpr Variable kFormat{
    .name = "format", .label = "FORMAT",
    .classes = {kDynamic}, .handling = Handling::Read, .type = Unsigned(1), .minimum = Int16(0), .maximum = Int16(4)};

inline constexpr Variable kDisplayedUnit{
    .name = "displayed_unit", .label = "SELECT UNIT|049WEAHLE EINHEIT",
    .classes = {kDevice}, .type = Enumerated(1), .entries = kDisplayedUnitEntries};

inline constexpr Variable kTemperatureUnits{
    .name = "temperature_units", .label = "TEMPERATURE UNIT|049TEMP. EINHEIT",
    .classes = {kDevice}, .handling = Handling::Read, .type = Enumerated(1), .entries = kTemperatureUnitsEntries};

inline constexpr Variable kDampingUnit{
    .name = "damping_unit", .label = "DAMPING UNIT|049DAEMPFUNGS EINH.",
    .classes = {kDevice}, .handling = Handling::Read, .type = Enumerated(1), .entries = kDampingUnitEntries};

inline constexpr Variable kCurrentUnit{
    .name = "current_unit", .label = "CURRENT UNIT|049STROM EINHEIT",
    .classes = {kDevice}, .handling = Handling::Read, .type = Enumerated(1), .entries = kCurrentUnitEntries};

inline constexpr Variable kNulUnit{
    .name = "nul_unit", .label = "NO UNIT|049EINHEITENLOS",
    .classes = {kDevice}, .type = Enumerated(1), .entries = kNulUnitEntries};

inline constexpr Variable kCapacityUnits{
    .name = "capacity_units", .label = "Capacity Unit|049Einheit Kapazitaet",
    .classes = {kDevice}, .handling = Handling::Read, .type = Enumerated(1), .entries = kCapacityUnitsEntries};

inline constexpr Variable kDampedPressure{
    .name = "damped_pressure", .label = "DAMPED PRESSURE|049GEDAEMPFTER DRUCK",
    .classes = {kDynamic}, .handling = Handling::Read, .type = Float(), .display_rule = DisplayRule::ByFormat};

inline constexpr Variable kDummyFloat{
    .name = "dummy_float", .label = "DUMMY FLOAT|049DUMMYY FLOAT",
    .classes = {kDevice}, .handling = Handling::Read, .type = Float()};

inline constexpr Variable kMeasuredParameter{
    .name = "measured_parameter", .label = "MEASURED VALUE|049MESSWERT",
    .classes = {kDynamic}, .handling = Handling::Read, .type = Float(), .display_rule = DisplayRule::ByFormat};

inline constexpr Variable kEmptyValue{
    .name = "empty_value", .label = "EMPTY CALIBRATION|049ABGLEICH LEER",
    .classes = {kDevice}, .handling = Handling::ReadWrite, .type = Float(), .display_format = ".2f",
    .edit_format = ".2f", .minimum = Int16(-9999), .maximum = Int16(9999),
    .pre_edit_action = "pre_edit_empty_calibration", .post_edit_action = "post_edit_empty_calibration"};

inline constexpr Variable kFullValue{
    .name = "full_value", .label = "FULL CALIBRATION|049ABGLEICH VOLL",
    .classes = {kDevice}, .handling = Handling::ReadWrite, .type = Float(), .display_format = ".2f",
    .edit_format = ".2f", .minimum = Int16(-9999), .maximum = Int16(9999),
    .pre_edit_action = "pre_edit_full_calibration", .post_edit_action = "post_edit_full_calibration"};

inline constexpr Variable kCurrentLowLimit{
    .name = "current_low_limit", .label = "MIN. CURRENT 4mA|049STROMAUSG.MIN 4mA",
    .classes = {kDevice}, .handling = Handling::ReadWrite, .type = Enumerated(1), .entries = kCurrentLowLimitEntries};

inline constexpr Variable kLevelDamping{
    .name = "level_damping", .label = "OUTPUT DAMPING|049INTEGRATIONSZEIT",
    .classes = {kClass0}, .handling = Handling::ReadWrite, .type = Float(), .display_format = "4.0f",
    .edit_format = "4.0f", .minimum = Int16(0), .maximum = Int16(40), .constant_unit = "s"};

inline constexpr Variable kDisplayValueAt04MA{
    .name = "display_value_at_04_mA", .label = "VALUE FOR 4 mA|049WERT FUER 4mA",
    .classes = {kDevice}, .handling = Handling::ReadWrite, .type = Float(), .display_format = ".2f",
    .edit_format = ".2f", .minimum = Int16(-9999), .maximum = Int16(9999)};

inline constexpr Variable kDisplayValueAt20MA{
    .name = "display_value_at_20_mA", .label = "VALUE FOR 20 mA|049WERT FUER 20mA",
    .classes = {kDevice}, .handling = Handling::ReadWrite, .type = Float(), .display_format = ".2f",
    .edit_format = ".2f", .minimum = Int16(-9999), .maximum = Int16(9999)};

inline constexpr Variable kAlarmSelectionCode1{
    .name = "alarm_selection_code_1", .label = "SAFETY ALARM|049AUSG.BEI STOERUNG",
    .classes = {kDevice}, .handling = Handling::ReadWrite, .type = Enumerated(1),
    .entries = kAlarmSelectionCode1Entries};

inline constexpr Variable kCapacityValue{
    .name = "capacity_value", .label = "CAPACITANCE|049KAPAZITAET",
    .classes = {kDynamic}, .handling = Handling::Read, .type = Float(), .display_format = "5.1f",
    .constant_unit = "pF"};

inline constexpr Variable kOutputCurrent{
    .name = "output_current", .label = "CURRENT|049STROMANZEIGE",
    .classes = {kDynamic}, .handling = Handling::Read, .type = Float(), .display_format = "5.2f",
    .constant_unit = "mA"};

inline constexpr Variable kLinearisationMode{
    .name = "linearisation_mode", .label = "LINEARISATION|049LINEARISIERUNG",
    .classes = {kDevice}, .handling = Handling::ReadWrite, .type = Enumerated(1),
    .entries = kLinearisationModeEntries};

inline constexpr Variable kVesselSpecOffset{
    .name = "vessel_spec_offset", .label = "OFFSET|049OFFSET",
    .classes = {kDevice}, .handling = Handling::ReadWrite, .type = Float(), .display_format = "7.2f",
    .edit_format = "7.2f", .minimum = Int16(-9999), .maximum = Real(367.5)};

inline constexpr Variable kVesselSpecSense{
    .name = "vessel_spec_sense", .label = "SENSITIVITY|049EMPFINDLICHKEIT",
    .classes = {kDevice}, .handling = Handling::ReadWrite, .type = Float(), .display_format = "5.2f",
    .edit_format = "5.2f", .minimum = Int16(0), .maximum = Int16(9999)};

inline constexpr Variable kTemperatureUnitsEdit{
    .name = "temperature_units_edit", .label = "TEMPERATURE UNIT|049TEMP. EINHEIT",
    .classes = {kClass0}, .handling = Handling::ReadWrite, .type = Enumerated(1),
    .entries = kTemperatureUnitsEntries, .pre_edit_action = "pre_edit_temperature_units_edit",
    .post_edit_action = "meth_synchronise_temperature_units", .post_read_action = "meth_is_online",
    .post_write_action = "rewrite_AllDependingVariables"};

inline constexpr Variable kKtxDtmIsOnline{
    .name = "__KTX__DTM_is_online",
    .classes = {kLocal}, .type = Enumerated(1), .entries = kKtxDtmIsOnlineEntries};

inline constexpr Variable kTemperatureUnitsEditCache{
    .name = "temperature_units_edit_cache", .label = "temperature_units_edit_cache",
    .classes = {kLocal}, .handling = Handling::ReadWrite, .type = Enumerated(1),
    .entries = kTemperatureUnitsEditCacheEntries};

inline constexpr Variable kTemperatureValue{
    .name = "temperature_value", .label = "MEASURED TEMP.|049MESSW. TEMPERATUR",
    .classes = {kClass0, kDynamic}, .handling = Handling::Read, .type = Float(), .display_format = "6.0f",
    .unit_rule = UnitRule::ByTemperatureUnits};

inline constexpr Variable kTemperatureValueMin{
    .name = "temperature_value_min", .label = "MIN. TEMPERATURE|049MIN. TEMPERATUR",
    .classes = {kClass0, kDynamic}, .handling = Handling::ReadWrite, .type = Float(), .display_format = "6.0f",
    .unit_rule = UnitRule::ByTemperatureUnits};

inline constexpr Variable kTemperatureValueMax{
    .name = "temperature_value_max", .label = "MAX. TEMPERATURE|049MAX. TEMPERATUR",
    .classes = {kClass0, kDynamic}, .handling = Handling::ReadWrite, .type = Float(), .display_format = "6.0f",
    .unit_rule = UnitRule::ByTemperatureUnits};

inline constexpr Variable kSecurityLocking{
    .name = "security_locking", .label = "SECURITY LOCKING|049VERRIEGELUNG",
    .classes = {kDevice}, .handling = Handling::ReadWrite, .type = Unsigned(2), .display_format = "4d",
    .minimum = Int16(0), .maximum = Int16(9998)};

inline constexpr Variable kDiagnosticCode{
    .name = "diagnostic_code", .label = "DIAGNOSTIC CODE|049DIAGNOSE CODE",
    .classes = {kDynamic, kDiagnostic}, .handling = Handling::Read, .type = Unsigned(2), .display_format = "4d"};

inline constexpr Variable kLastDiagnostic{
    .name = "last_diagnostic", .label = "LAST DIAGNOSTIC|049LETZT. DIAGN. CODE",
    .classes = {kDynamic, kDiagnostic}, .handling = Handling::ReadWrite, .type = Unsigned(2), .display_format = "4d"};

inline constexpr Variable kInstrAndSoftwNo{
    .name = "instr_and_softw_no", .label = "SOFTWARE NO.|049SOFTWARE NR.",
    .classes = {kDevice}, .handling = Handling::Read, .type = Unsigned(2), .display_format = "4d"};

inline constexpr Variable kDefaultValues{
    .name = "default_values", .label = "DEFAULT VALUES|049WERKSWERTE",
    .classes = {kService}, .handling = Handling::ReadWrite, .type = Unsigned(2), .display_format = "4d",
    .edit_format = "4d", .minimum = Int16(0), .maximum = Int16(9999)};

inline constexpr Variable kSwitchSim{
    .name = "switch_sim", .label = "SIMULATION|049SIMULATION",
    .classes = {kService}, .handling = Handling::ReadWrite, .type = Enumerated(1), .entries = kSwitchSimEntries};

inline constexpr Variable kSimulationLevel{
    .name = "simulation_level", .label = "SIM. LEVEL|049SIM FUELLSTAND",
    .classes = {kService}, .handling = Handling::ReadWrite, .type = Float(), .display_format = ".2f",
    .edit_format = ".2f", .minimum = Int16(-9999), .maximum = Int16(9999), .validity = ValidityRule::WhileSimulating};

inline constexpr Variable kSimulationVolume{
    .name = "simulation_volume", .label = "SIM. VOLUME|049SIM VOLUMEN",
    .classes = {kService}, .handling = Handling::ReadWrite, .type = Float(), .display_format = ".2f",
    .edit_format = ".2f", .minimum = Int16(-9999), .maximum = Int16(9999), .validity = ValidityRule::WhileSimulating};

inline constexpr Variable kSimulationCurrent{
    .name = "simulation_current", .label = "SIM. CURRENT|049SIM STROMAUSGANG",
    .classes = {kService}, .handling = Handling::ReadWrite, .type = Float(), .display_format = "5.2f",
    .edit_format = "5.2f", .minimum = Real(3.8), .maximum = Int16(22), .constant_unit = "mA",
    .validity = ValidityRule::WhileSimulating};

inline constexpr Variable kSerialNumber{
    .name = "serial_number", .label = "SERIAL NUMBER|049SERIENNUMMER",
    .classes = {kDevice}, .handling = Handling::Read, .type = Unsigned(3), .display_format = "8d"};

inline constexpr Variable kMeasureRange{
    .name = "measure_range", .label = "MEASURING RANGE|049MESSBEREICH",
    .classes = {kDevice}, .handling = Handling::Read, .type = Float(), .display_format = "5.2f"};

inline constexpr Variable kCAtEmptyCalibration{
    .name = "C_at_empty_calibration", .label = "C AT EMPTY CAL.|049C BEI ABGL. LEER",
    .classes = {kDevice}, .handling = Handling::Read, .type = Float(), .display_format = "5.2f"};

inline constexpr Variable kCAtFullCalibration{
    .name = "C_at_full_calibration", .label = "C AT FULL CAL.|049C BEI ABGL. VOLL",
    .classes = {kDevice}, .handling = Handling::Read, .type = Float(), .display_format = "5.2f"};

inline constexpr Variable kDisplayedUnitEdit{
    .name = "displayed_unit_edit", .label = "SELECT UNIT|049WEAHLE EINHEIT",
    .classes = {kDevice}, .type = Enumerated(1), .entries = kDisplayedUnitEntries};

inline constexpr Variable kDeviceSpecOffset{
    .name = "device_spec_offset", .label = "OFFSET OF DEVICE|049OFFSET ELEKTRONIK",
    .classes = {kDevice}, .handling = Handling::Read, .type = Float(), .display_format = "6.2f"};

inline constexpr Variable kDeviceSpecSense{
    .name = "device_spec_sense", .label = "SENSIT. OF DEVICE|049EMPFINDLK. ELEKTR.",
    .classes = {kDevice}, .handling = Handling::Read, .type = Float(), .display_format = "6.3f"};

inline constexpr Variable kVariableArrayIndex{
    .name = "variable_array_index", .label = "",
    .classes = {kLocal}, .type = Index(), .indexed_array = "variable_array_val"};

inline constexpr Variable kFormatTableIndex{
    .name = "format_table_index", .label = "",
    .classes = {kLocal}, .type = Index(), .indexed_array = "format_table"};

inline constexpr Variable kKtxPatchRev{
    .name = "__KTX__PatchRev", .label = "Patch Rev.",
    .classes = {kLocal}, .handling = Handling::Read, .type = Enumerated(1), .entries = kKtxPatchRevEntries};

inline constexpr Variable kDownloadActive{
    .name = "DownloadActive",
    .classes = {kLocal}, .type = Enumerated(1), .entries = kDownloadActiveEntries};

inline constexpr Variable kKtxDynAvailTime{
    .name = "__KTX__DynAvailTime", .label = "Dynamic Parameter Refresh|de|Aktualisierung dynamischer Parameter",
    .help = kKtxDynAvailTimeHelp, .classes = {kLocal}, .type = Enumerated(1), .entries = kKtxDynAvailTimeEntries};

inline constexpr Variable kKtxStaticAvailTime{
    .name = "__KTX__StaticAvailTime", .label = "Static Parameter Refresh|de|Aktualisierung statischer Parameter",
    .help = kKtxStaticAvailTimeHelp, .classes = {kLocal}, .type = Enumerated(2),
    .entries = kKtxStaticAvailTimeEntries};

inline constexpr Variable kKtxRefreshOnConnect{
    .name = "__KTX__RefreshOnConnect", .label = "Refresh on Connect|de|Aktualisierung beim Verbindungsaufbau",
    .help = kKtxRefreshOnConnectHelp, .classes = {kLocal}, .type = Enumerated(1),
    .entries = kKtxRefreshOnConnectEntries};

inline constexpr Variable kKtxInterfaceVersion{
    .name = "__KTX__InterfaceVersion", .label = "Interface Version",
    .classes = {kLocal}, .type = Enumerated(1), .entries = kKtxInterfaceVersionEntries};

}  // namespace variables
