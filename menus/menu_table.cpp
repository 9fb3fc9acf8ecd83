// The device's menus, in registration order: each menu's label and its
// entries in the order the host presents them. An entry names a variable, a
// menu or a method directly, or reaches its item through an array element or
// a collection member; the comment after such an entry names the item it
// reaches on this device. An entry read through an array carries the position
// it is written at in its source, for the diagnostics of a failed look-up.
#include <span>
#include <string_view>

#include "frame/tables.h"
#include "menus/description.h"

namespace menus {
namespace {

using support::Device;

// Menus without a label of their own: the host keeps whatever it holds.
constexpr std::string_view kNoLabel{};

// ---- 1 DTM_DIAGNOSIS_MENU ----

constexpr Entry kDtmDiagnosisMenuEntries[] = {
    Var("diagnostic_code"),
};
constexpr Menu kDtmDiagnosisMenu{"DTM_DIAGNOSIS_MENU", "|en|Instrument health status|de|Gerätestatus", kDtmDiagnosisMenuEntries};

// ---- 2 CALIBRATION ----

constexpr Entry kCalibrationEntries[] = {
    Var("measured_parameter"),
    Var("empty_value"),
    Var("full_value"),
    Var("current_low_limit"),
    Var("level_damping"),
    Var("display_value_at_04_mA"),
    Var("display_value_at_20_mA"),
    Var("alarm_selection_code_1"),
    Var("capacity_value"),
    Var("output_current"),
};
constexpr Menu kCalibration{"CALIBRATION", "CALIBRATION|049GRUNDABGLEICH", kCalibrationEntries};

// ---- 3 EXTENDED_CAL ----

constexpr Entry kExtendedCalEntries[] = {
    Var("linearisation_mode"),
    Var("vessel_spec_offset"),
    Var("vessel_spec_sense"),
    Var("temperature_units_edit"),
    Var("temperature_value"),
    Var("temperature_value_min"),
    Var("temperature_value_max"),
    Var("security_locking"),
};
constexpr Menu kExtendedCal{"EXTENDED_CAL", "EXTENDED CAL.|049ERWEIT. ABGLEICH", kExtendedCalEntries};

// ---- 4 TRANSMITTER_INFO ----

constexpr Entry kTransmitterInfoEntries[] = {
    Var("diagnostic_code"),
    Var("last_diagnostic"),
    Var("instr_and_softw_no"),
    Var("default_values"),
    Var("switch_sim"),
    Var("simulation_level"),
    Var("simulation_volume"),
    Var("simulation_current"),
};
constexpr Menu kTransmitterInfo{"TRANSMITTER_INFO", "SERVICE/SIMULATION|049SERVICE/SIMULATION", kTransmitterInfoEntries};

// ---- 5 USER_INFORMATION ----

constexpr Entry kUserInformationEntries[] = {
    Var("tag"),
    Var("serial_number"),
    Var("measure_range"),
    Var("C_at_empty_calibration"),
    Var("C_at_full_calibration"),
    Var("displayed_unit_edit"),
    Var("device_spec_offset"),
    Var("device_spec_sense"),
};
constexpr Menu kUserInformation{"USER_INFORMATION", "USER INFORMATION|049BENUTZER INFORMATION.", kUserInformationEntries};

// ---- 6 matrix_parameters ----

constexpr Entry kMatrixParametersEntries[] = {
    SubMenu("CALIBRATION"),
    SubMenu("EXTENDED_CAL"),
    SubMenu("TRANSMITTER_INFO"),
    SubMenu("USER_INFORMATION"),
};
constexpr Menu kMatrixParameters{"matrix_parameters", "MATRIX GROUP SEL.|049MATRIXGRUPPENWAHL", kMatrixParametersEntries};

// ---- 7 device_data ----

constexpr Entry kDeviceDataEntries[] = {
    Element("hart_tag", 0, Device(1426, 15)),  // tag
    Var("descriptor"),
    Var("message"),
    Var("date"),
    Var("device_id"),
    Var("write_protect"),
    Var("universal_revision"),
    Var("transmitter_revision"),
    Var("software_revision"),
    Var("hardware_revision"),
};
constexpr Menu kDeviceData{"device_data", "DEVICE DATA|049GERAETE DATEN", kDeviceDataEntries};

// ---- 8 hart_specific ----

constexpr Entry kHartSpecificEntries[] = {
    Var("polling_address"),
    Var("response_preambles"),
    Var("burst_mode_select"),
    Var("burst_command_number"),
};
constexpr Menu kHartSpecific{"hart_specific", "HART OUTPUT|049HART OUTPUT", kHartSpecificEntries};

// ---- 9 root_menu ----

constexpr Entry kRootMenuEntries[] = {
    SubMenu("matrix_parameters"),
    SubMenu("device_data"),
    SubMenu("hart_specific"),
    ElementMember("dynamic_variables", 1, "DIGITAL_VALUE", Device(1467, 30)).DisplayValue(),  // measured_parameter
};
constexpr Menu kRootMenu{"root_menu", "Online" "|fr|Exploitation" "|de|Online" "|kt|onnrainn", kRootMenuEntries};

// ---- 10 offline_root_menu ----

constexpr Entry kOfflineRootMenuEntries[] = {
    SubMenu("matrix_parameters"),
    SubMenu("device_data"),
    SubMenu("hart_specific"),
    ElementMember("dynamic_variables", 1, "DIGITAL_VALUE", Device(1479, 30)).DisplayValue(),  // measured_parameter
};
constexpr Menu kOfflineRootMenu{"offline_root_menu", "OFFLINE", kOfflineRootMenuEntries};

// ---- 11 menuObserveTrend ----

constexpr Entry kMenuObserveTrendEntries[] = {
    Var("measured_parameter"),
    Var("capacity_value"),
    Var("temperature_value"),
    Var("output_current"),
};
constexpr Menu kMenuObserveTrend{"menuObserveTrend", "Observe", kMenuObserveTrendEntries};

// ---- 12 UploadMenuDTM ----

constexpr Entry kUploadMenuDtmEntries[] = {
    Var("tag"),
    Var("descriptor"),
    Var("message"),
    Var("date"),
    Var("displayed_unit_edit"),
    Var("capacity_units"),
    Var("temperature_units_edit"),
    Var("temperature_units"),
    Var("display_value_at_20_mA"),
    Var("display_value_at_04_mA"),
    Var("measured_parameter"),
    Var("displayed_unit"),
    Var("full_value")            .ReadOnly(),
    Var("empty_value")           .ReadOnly(),
    Var("temperature_value"),
    Var("temperature_value_max") .ReadOnly(),
    Var("temperature_value_min") .ReadOnly(),
    Var("vessel_spec_offset"),
    Var("vessel_spec_sense"),
    Var("measure_range"),
    Var("C_at_empty_calibration"),
    Var("C_at_full_calibration"),
    Var("device_spec_sense"),
    Var("output_current"),
    Var("level_damping"),
    Var("capacity_value"),
    Var("serial_number"),
    Var("last_diagnostic")       .ReadOnly(),
    Var("alarm_selection_code_1"),
    Var("device_spec_offset"),
    Var("current_low_limit"),
    Var("linearisation_mode"),
    Var("diagnostic_code"),
    Var("instr_and_softw_no"),
};
constexpr Menu kUploadMenuDtm{"UploadMenuDTM", "UPLOAD_MENU_DTM", kUploadMenuDtmEntries};

// ---- 13 OfflineMenuDTM ----

constexpr Entry kOfflineMenuDtmEntries[] = {
    SubMenu("CALIBRATION_OFFLINE"),
    SubMenu("EXTENDED_CAL_OFFLINE"),
    SubMenu("TRANSMITTER_INFO_OFFLINE"),
    SubMenu("USER_INFORMATION_OFFLINE"),
};
constexpr Menu kOfflineMenuDtm{"OfflineMenuDTM", "Offline", kOfflineMenuDtmEntries};

// ---- 14 CALIBRATION_OFFLINE ----

// The ten entries of CALIBRATION in the same order;
// empty_value and full_value read-only.
constexpr Entry kCalibrationOfflineEntries[] = {
    Var("measured_parameter"),
    Var("empty_value")           .ReadOnly(),
    Var("full_value")            .ReadOnly(),
    Var("current_low_limit"),
    Var("level_damping"),
    Var("display_value_at_04_mA"),
    Var("display_value_at_20_mA"),
    Var("alarm_selection_code_1"),
    Var("capacity_value"),
    Var("output_current"),
};
constexpr Menu kCalibrationOffline{"CALIBRATION_OFFLINE", "CALIBRATION|049GRUNDABGLEICH", kCalibrationOfflineEntries};

// ---- 15 EXTENDED_CAL_OFFLINE ----

// The eight entries of EXTENDED_CAL in the same order;
// temperature_value, temperature_value_min and temperature_value_max read-only.
constexpr Entry kExtendedCalOfflineEntries[] = {
    Var("linearisation_mode"),
    Var("vessel_spec_offset"),
    Var("vessel_spec_sense"),
    Var("temperature_units_edit"),
    Var("temperature_value")     .ReadOnly(),
    Var("temperature_value_min") .ReadOnly(),
    Var("temperature_value_max") .ReadOnly(),
    Var("security_locking"),
};
constexpr Menu kExtendedCalOffline{"EXTENDED_CAL_OFFLINE", "EXTENDED CAL.|049ERWEIT. ABGLEICH", kExtendedCalOfflineEntries};

// ---- 16 TRANSMITTER_INFO_OFFLINE ----

constexpr Entry kTransmitterInfoOfflineEntries[] = {
    Var("diagnostic_code"),
    Var("last_diagnostic")   .ReadOnly(),
    Var("instr_and_softw_no"),
    Var("switch_sim")        .ReadOnly(),
    Var("simulation_level")  .ReadOnly(),
    Var("simulation_volume") .ReadOnly(),
    Var("simulation_current").ReadOnly(),
};
constexpr Menu kTransmitterInfoOffline{"TRANSMITTER_INFO_OFFLINE", "SERVICE/SIMULATION|049SERVICE/SIMULATION", kTransmitterInfoOfflineEntries};

// ---- 17 USER_INFORMATION_OFFLINE ----

// The eight entries of USER_INFORMATION in the same order;
// tag read-only.
constexpr Entry kUserInformationOfflineEntries[] = {
    Var("tag")                   .ReadOnly(),
    Var("serial_number"),
    Var("measure_range"),
    Var("C_at_empty_calibration"),
    Var("C_at_full_calibration"),
    Var("displayed_unit_edit"),
    Var("device_spec_offset"),
    Var("device_spec_sense"),
};
constexpr Menu kUserInformationOffline{"USER_INFORMATION_OFFLINE", "USER INFORMATION|049BENUTZER INFORMATION.", kUserInformationOfflineEntries};

// ---- 18 UPLOAD_MENU_DTM ----

constexpr Entry kUploadMenuDtmCapsEntries[] = {
    Var("tag"),
    Var("descriptor"),
    Var("message"),
    Var("date"),
};
constexpr Menu kUploadMenuDtmCaps{"UPLOAD_MENU_DTM", "Offline", kUploadMenuDtmCapsEntries};

// ---- 19 __KTX__connection_menu ----

constexpr Entry kKtxConnectionMenuEntries[] = {
    CollectionMember("DTMData", "TAG"),                   // tag
    CollectionMember("DTMData", "ADDRESSNr").ReadOnly(),  // polling_address
    Var("__KTX__DynAvailTime"),
    Var("__KTX__StaticAvailTime"),
    Var("__KTX__RefreshOnConnect"),
};
constexpr Menu kKtxConnectionMenu{"__KTX__connection_menu", "Communication|de|Kommunikation", kKtxConnectionMenuEntries};

// ---- 20 menu_Diagnosis ----

constexpr Entry kMenuDiagnosisEntries[] = {
    Method("__KTX__ResetCCFMethod"),
    Var("device_status"),
    Var("xmtr_specific_status_0"),
    Var("xmtr_specific_status_1"),
};
constexpr Menu kMenuDiagnosis{"menu_Diagnosis", "Diagnosis", kMenuDiagnosisEntries};

// ---- 21 menu_Header ----

constexpr Entry kMenuHeaderEntries[] = {
    Var("device_type"),
    Var("software_revision"),
    Var("tag"),
    Var("measured_parameter"),
    Var("output_current"),
    Var("diagnostic_code"),
    Var("security_locking"),
};
constexpr Menu kMenuHeader{"menu_Header", "Header", kMenuHeaderEntries};

// ---- 22 menu_Print_Online ----

constexpr Entry kMenuPrintOnlineEntries[] = {
    SubMenu("matrix_parameters"),
    SubMenu("device_data"),
};
constexpr Menu kMenuPrintOnline{"menu_Print_Online", kNoLabel, kMenuPrintOnlineEntries};

// ---- 23 menu_Print_Offline ----

constexpr Entry kMenuPrintOfflineEntries[] = {
    SubMenu("OfflineMenuDTM"),
    SubMenu("device_data"),
};
constexpr Menu kMenuPrintOffline{"menu_Print_Offline", kNoLabel, kMenuPrintOfflineEntries};

// ---- 24 menu_Reset ----

constexpr Entry kMenuResetEntries[] = {
    Var("default_values"),
};
constexpr Menu kMenuReset{"menu_Reset", "Reset", kMenuResetEntries};

// ---- 25 menu_Lock ----

constexpr Entry kMenuLockEntries[] = {
    Var("security_locking"),
};
constexpr Menu kMenuLock{"menu_Lock", "|en|UN-/LOCKING|de|ENT/VERRIEGELUNG|fr|VER/DEVEROUIL.|it|BLOCCO/SBLOCCO", kMenuLockEntries};

// ---- 26 menu_Simulation ----

constexpr Entry kMenuSimulationEntries[] = {
    Var("switch_sim"),
    Var("simulation_level"),
    Var("simulation_volume"),
    Var("simulation_current"),
};
constexpr Menu kMenuSimulation{"menu_Simulation", "Simulation", kMenuSimulationEntries};

}  // namespace
}  // namespace menus

namespace frame {

// The device's menus, in registration order.
std::span<const MenuRow> MenuTable() {
  static constexpr MenuRow kRows[] = {
      menus::Row(menus::kDtmDiagnosisMenu),
      menus::Row(menus::kCalibration),
      menus::Row(menus::kExtendedCal),
      menus::Row(menus::kTransmitterInfo),
      menus::Row(menus::kUserInformation),
      menus::Row(menus::kMatrixParameters),
      menus::Row(menus::kDeviceData),
      menus::Row(menus::kHartSpecific),
      menus::Row(menus::kRootMenu),
      menus::Row(menus::kOfflineRootMenu),
      menus::Row(menus::kMenuObserveTrend),
      menus::Row(menus::kUploadMenuDtm),
      menus::Row(menus::kOfflineMenuDtm),
      menus::Row(menus::kCalibrationOffline),
      menus::Row(menus::kExtendedCalOffline),
      menus::Row(menus::kTransmitterInfoOffline),
      menus::Row(menus::kUserInformationOffline),
      menus::Row(menus::kUploadMenuDtmCaps),
      menus::Row(menus::kKtxConnectionMenu),
      menus::Row(menus::kMenuDiagnosis),
      menus::Row(menus::kMenuHeader),
      menus::Row(menus::kMenuPrintOnline),
      menus::Row(menus::kMenuPrintOffline),
      menus::Row(menus::kMenuReset),
      menus::Row(menus::kMenuLock),
      menus::Row(menus::kMenuSimulation),
  };
  return kRows;
}

}  // namespace frame
