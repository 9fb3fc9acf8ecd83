// The device's refresh relations, in registration order: per relation the
// variables the host reads again from the device ("Reread") after it has
// written any of the triggering variables ("Triggers"), each list in order. A
// variable may stand in both lists of one relation.
#include <string_view>

#include "frame/tables.h"
#include "relations/relation_description.h"

namespace relations {
namespace {

constexpr std::string_view kDisplayedUnitRefreshReread[]        = {"displayed_unit"};
constexpr std::string_view kDisplayedUnitRefreshTriggers[]      = {"displayed_unit_edit"};
constexpr std::string_view kTemperatureUnitRefreshReread[]      = {"temperature_units"};
constexpr std::string_view kTemperatureUnitRefreshTriggers[]    = {"temperature_units_edit"};
constexpr std::string_view kEmptyCalibrationRefreshReread[]     = {"vessel_spec_offset", "vessel_spec_sense", "C_at_empty_calibration", "measure_range"};
constexpr std::string_view kEmptyCalibrationRefreshTriggers[]   = {"empty_value"};
constexpr std::string_view kFullCalibrationRefreshReread[]      = {"vessel_spec_offset", "vessel_spec_sense", "C_at_full_calibration", "measure_range"};
constexpr std::string_view kFullCalibrationRefreshTriggers[]    = {"full_value"};
constexpr std::string_view kDisplayAt420mARefreshReread[]       = {"empty_value", "full_value"};
constexpr std::string_view kDisplayAt420mARefreshTriggers[]     = {"display_value_at_04_mA", "display_value_at_20_mA"};
constexpr std::string_view kVesSpecOffsetSenseRefreshReread[]   = {"C_at_empty_calibration", "C_at_full_calibration", "measure_range"};
constexpr std::string_view kVesSpecOffsetSenseRefreshTriggers[] = {"vessel_spec_offset", "vessel_spec_sense"};
constexpr std::string_view kSwitchSimRefreshReread[]            = {"simulation_level", "simulation_volume", "simulation_current"};
constexpr std::string_view kSwitchSimRefreshTriggers[]          = {"switch_sim"};
constexpr std::string_view kSimulationLevelRefreshReread[]      = {"simulation_volume", "simulation_current"};
constexpr std::string_view kSimulationLevelRefreshTriggers[]    = {"simulation_level"};
constexpr std::string_view kSimulationVolumeRefreshReread[]     = {"simulation_current"};
constexpr std::string_view kSimulationVolumeRefreshTriggers[]   = {"simulation_volume"};
constexpr std::string_view kDisplayFormatRefreshReread[]        = {"format"};
constexpr std::string_view kDisplayFormatRefreshTriggers[]      = {"empty_value", "full_value", "display_value_at_04_mA", "display_value_at_20_mA", "vessel_spec_offset", "vessel_spec_sense"};
constexpr std::string_view kResetRefreshReread[]                = {"empty_value", "full_value", "current_low_limit", "level_damping", "display_value_at_04_mA", "display_value_at_20_mA", "alarm_selection_code_1", "linearisation_mode", "vessel_spec_offset", "vessel_spec_sense", "temperature_units_edit", "temperature_value_min", "temperature_value_max", "security_locking", "last_diagnostic", "default_values", "switch_sim", "simulation_level", "simulation_volume", "simulation_current", "measure_range", "C_at_empty_calibration", "C_at_full_calibration", "displayed_unit_edit"};
constexpr std::string_view kResetRefreshTriggers[]              = {"default_values"};

constexpr RefreshRelation kDisplayedUnitRefresh      = {"displayed_unit_refresh",        kDisplayedUnitRefreshReread,      kDisplayedUnitRefreshTriggers};
constexpr RefreshRelation kTemperatureUnitRefresh    = {"temperature_unit_refresh",      kTemperatureUnitRefreshReread,    kTemperatureUnitRefreshTriggers};
constexpr RefreshRelation kEmptyCalibrationRefresh   = {"empty_calibration_refresh",     kEmptyCalibrationRefreshReread,   kEmptyCalibrationRefreshTriggers};
constexpr RefreshRelation kFullCalibrationRefresh    = {"full_calibration_refresh",      kFullCalibrationRefreshReread,    kFullCalibrationRefreshTriggers};
constexpr RefreshRelation kDisplayAt420mARefresh     = {"display_at_4_20mA_refresh",     kDisplayAt420mARefreshReread,     kDisplayAt420mARefreshTriggers};
constexpr RefreshRelation kVesSpecOffsetSenseRefresh = {"ves_spec_offset_sense_refresh", kVesSpecOffsetSenseRefreshReread, kVesSpecOffsetSenseRefreshTriggers};
constexpr RefreshRelation kSwitchSimRefresh          = {"switch_sim_refresh",            kSwitchSimRefreshReread,          kSwitchSimRefreshTriggers};
constexpr RefreshRelation kSimulationLevelRefresh    = {"simulation_level_refresh",      kSimulationLevelRefreshReread,    kSimulationLevelRefreshTriggers};
constexpr RefreshRelation kSimulationVolumeRefresh   = {"simulation_volume_refresh",     kSimulationVolumeRefreshReread,   kSimulationVolumeRefreshTriggers};
constexpr RefreshRelation kDisplayFormatRefresh      = {"display_format_refresh",        kDisplayFormatRefreshReread,      kDisplayFormatRefreshTriggers};
constexpr RefreshRelation kResetRefresh              = {"reset_refresh",                 kResetRefreshReread,              kResetRefreshTriggers};

}  // namespace
}  // namespace relations

namespace frame {

// The device's refresh relations, in registration order.
std::span<const RefreshRelationRow> RefreshRelationTable() {
  static constexpr RefreshRelationRow kRows[] = {
      relations::Row(relations::kDisplayedUnitRefresh),
      relations::Row(relations::kTemperatureUnitRefresh),
      relations::Row(relations::kEmptyCalibrationRefresh),
      relations::Row(relations::kFullCalibrationRefresh),
      relations::Row(relations::kDisplayAt420mARefresh),
      relations::Row(relations::kVesSpecOffsetSenseRefresh),
      relations::Row(relations::kSwitchSimRefresh),
      relations::Row(relations::kSimulationLevelRefresh),
      relations::Row(relations::kSimulationVolumeRefresh),
      relations::Row(relations::kDisplayFormatRefresh),
      relations::Row(relations::kResetRefresh),
  };
  return kRows;
}

}  // namespace frame
