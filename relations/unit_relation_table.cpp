// The device's unit relations, in registration order: per relation the
// variable holding the unit and the variables measured in it, in order.
#include <string_view>

#include "frame/tables.h"
#include "relations/relation_description.h"

namespace relations {
namespace {

constexpr std::string_view kMeasuredParameterRelationDependents[] = {"measured_parameter", "empty_value", "full_value", "display_value_at_04_mA", "display_value_at_20_mA", "simulation_level", "simulation_volume"};
constexpr std::string_view kCapacityUnitsRelationDependents[]     = {"measure_range", "C_at_empty_calibration", "C_at_full_calibration"};
constexpr std::string_view kCurrentUnitRelationDependents[]       = {"simulation_current"};

constexpr UnitRelation kMeasuredParameterRelation = {"measured_parameter_relation", "displayed_unit_edit", kMeasuredParameterRelationDependents};
constexpr UnitRelation kCapacityUnitsRelation     = {"capacity_units_relation",     "capacity_units",      kCapacityUnitsRelationDependents};
constexpr UnitRelation kCurrentUnitRelation       = {"current_unit_relation",       "current_unit",        kCurrentUnitRelationDependents};

}  // namespace
}  // namespace relations

namespace frame {

// The device's unit relations, in registration order.
std::span<const UnitRelationRow> UnitRelationTable() {
  static constexpr UnitRelationRow kRows[] = {
      relations::Row(relations::kMeasuredParameterRelation),
      relations::Row(relations::kCapacityUnitsRelation),
      relations::Row(relations::kCurrentUnitRelation),
  };
  return kRows;
}

}  // namespace frame
