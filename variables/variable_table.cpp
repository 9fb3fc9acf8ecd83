// The device's variables in registration order: the standard HART variables,
// the device's own, then the variables the host framework reserves. Each row
// points at the variable's constant description; the simulation values also
// compute their validity from "switch_sim".
#include "frame/tables.h"
#include "variables/description.h"
#include "variables/device_variables.h"
#include "variables/standard_code_tables.h"
#include "variables/standard_identification.h"
#include "variables/status_variables.h"

namespace variables {
namespace {

constexpr frame::VariableRow kVariables[] = {
    Row(kUniqueDeviceTypeCode),          //   1 unique_device_type_code
    Row(kRosemountModelCode),            //   2 rosemount_model_code
    Row(kRosemountAnalyticalModelCode),  //   3 rosemount_analytical_model_code
    Row(kKayrayModelCode),               //   4 kayray_model_code
    Row(kMicroMotionModelCode),          //   5 micro_motion_model_code
    Row(kUnitsCode),                     //   6 units_code
    Row(kTransferFunctionCode),          //   7 transfer_function_code
    Row(kMaterialCode),                  //   8 material_code
    Row(kAlarmSelectionCode),            //   9 alarm_selection_code
    Row(kWriteProtectCode),              //  10 write_protect_code
    Row(kCompanyIdentificationCode),     //  11 company_identification_code
    Row(kBurstModeControlCode),          //  12 burst_mode_control_code
    Row(kPhysicalSignalingCodes),        //  13 physical_signaling_codes
    Row(kFlagAssignment),                //  14 flag_assignment
    Row(kOperatingModeCode),             //  15 operating_mode_code
    Row(kAnalogOutputNumbersCode),       //  16 analog_output_numbers_code
    Row(kResponseCode),                  //  17 response_code
    Row(kCommStatus),                    //  18 comm_status
    Row(kDeviceStatus),                  //  19 device_status
    Row(kManufacturerId),                //  20 manufacturer_id
    Row(kDeviceType),                    //  21 device_type
    Row(kRequestPreambles),              //  22 request_preambles
    Row(kUniversalRevision),             //  23 universal_revision
    Row(kTransmitterRevision),           //  24 transmitter_revision
    Row(kSoftwareRevision),              //  25 software_revision
    Row(kHardwareRevision),              //  26 hardware_revision
    Row(kPhysicalSignalingCode),         //  27 physical_signaling_code
    Row(kDeviceFlags),                   //  28 device_flags
    Row(kDeviceId),                      //  29 device_id
    Row(kPollingAddress),                //  30 polling_address
    Row(kTag),                           //  31 tag
    Row(kMessage),                       //  32 message
    Row(kDescriptor),                    //  33 descriptor
    Row(kDate),                          //  34 date
    Row(kWriteProtect),                  //  35 write_protect
    Row(kPrivateLabelDistributor),       //  36 private_label_distributor
    Row(kFinalAssemblyNumber),           //  37 final_assembly_number
    Row(kXmtrSpecificStatus0),           //  38 xmtr_specific_status_0
    Row(kXmtrSpecificStatus1),           //  39 xmtr_specific_status_1
    Row(kResponsePreambles),             //  40 response_preambles
    Row(kBurstCommandNumber),            //  41 burst_command_number
    Row(kBurstModeSelect),               //  42 burst_mode_select
    Row(kPercentRange),                  //  43 percent_range
    Row(kSimLevelVolumeLocal),           //  44 sim_level_volume_local
    Row(kSimCurrentLocal),               //  45 sim_current_local
    Row(kOutputTransferFunction),        //  46 output_transfer_function
    Row(kSensorMinimumSpan),             //  47 sensor_minimum_span
    Row(kSensorLowerLimit),              //  48 sensor_lower_limit
    Row(kSensorUpperLimit),              //  49 sensor_upper_limit
    Row(kSensorSerialNumber),            //  50 sensor_serial_number
    Row(kFormat),                        //  51 format
    Row(kDisplayedUnit),                 //  52 displayed_unit
    Row(kTemperatureUnits),              //  53 temperature_units
    Row(kDampingUnit),                   //  54 damping_unit
    Row(kCurrentUnit),                   //  55 current_unit
    Row(kNulUnit),                       //  56 nul_unit
    Row(kCapacityUnits),                 //  57 capacity_units
    Row(kDampedPressure),                //  58 damped_pressure
    Row(kDummyFloat),                    //  59 dummy_float
    Row(kMeasuredParameter),             //  60 measured_parameter
    Row(kEmptyValue),                    //  61 empty_value
    Row(kFullValue),                     //  62 full_value
    Row(kCurrentLowLimit),               //  63 current_low_limit
    Row(kLevelDamping),                  //  64 level_damping
    Row(kDisplayValueAt04MA),            //  65 display_value_at_04_mA
    Row(kDisplayValueAt20MA),            //  66 display_value_at_20_mA
    Row(kAlarmSelectionCode1),           //  67 alarm_selection_code_1
    Row(kCapacityValue),                 //  68 capacity_value
    Row(kOutputCurrent),                 //  69 output_current
    Row(kLinearisationMode),             //  70 linearisation_mode
    Row(kVesselSpecOffset),              //  71 vessel_spec_offset
    Row(kVesselSpecSense),               //  72 vessel_spec_sense
    Row(kTemperatureUnitsEdit),          //  73 temperature_units_edit
    Row(kKtxDtmIsOnline),                //  74 __KTX__DTM_is_online
    Row(kTemperatureUnitsEditCache),     //  75 temperature_units_edit_cache
    Row(kTemperatureValue),              //  76 temperature_value
    Row(kTemperatureValueMin),           //  77 temperature_value_min
    Row(kTemperatureValueMax),           //  78 temperature_value_max
    Row(kSecurityLocking),               //  79 security_locking
    Row(kDiagnosticCode),                //  80 diagnostic_code
    Row(kLastDiagnostic),                //  81 last_diagnostic
    Row(kInstrAndSoftwNo),               //  82 instr_and_softw_no
    Row(kDefaultValues),                 //  83 default_values
    Row(kSwitchSim),                     //  84 switch_sim
    Row(kSimulationLevel),               //  85 simulation_level
    Row(kSimulationVolume),              //  86 simulation_volume
    Row(kSimulationCurrent),             //  87 simulation_current
    Row(kSerialNumber),                  //  88 serial_number
    Row(kMeasureRange),                  //  89 measure_range
    Row(kCAtEmptyCalibration),           //  90 C_at_empty_calibration
    Row(kCAtFullCalibration),            //  91 C_at_full_calibration
    Row(kDisplayedUnitEdit),             //  92 displayed_unit_edit
    Row(kDeviceSpecOffset),              //  93 device_spec_offset
    Row(kDeviceSpecSense),               //  94 device_spec_sense
    Row(kVariableArrayIndex),            //  95 variable_array_index
    Row(kFormatTableIndex),              //  96 format_table_index
    Row(kKtxPatchRev),                   //  97 __KTX__PatchRev
    Row(kDownloadActive),                //  98 DownloadActive
    Row(kKtxDynAvailTime),               //  99 __KTX__DynAvailTime
    Row(kKtxStaticAvailTime),            // 100 __KTX__StaticAvailTime
    Row(kKtxRefreshOnConnect),           // 101 __KTX__RefreshOnConnect
    Row(kKtxInterfaceVersion),           // 102 __KTX__InterfaceVersion
};

}  // namespace
}  // namespace variables

namespace frame {

std::span<const VariableRow> VariableTable() { return variables::kVariables; }

}  // namespace frame
