// The constant descriptions of the device's relations: a unit relation names
// its unit variable and the variables measured in that unit; a refresh
// relation names the variables the host reads again and the variables whose
// writing makes it do so. Two generic procedures (ComputeUnitRelation,
// ComputeRefreshRelation) walk a description and make the host calls.
#pragma once

#include <span>
#include <string_view>

#include "frame/tables.h"
#include "host/framework.h"

namespace relations {

struct UnitRelation {
  std::string_view name;
  std::string_view unit_variable;
  std::span<const std::string_view> dependents;  // variables, in order
};

struct RefreshRelation {
  std::string_view name;
  std::span<const std::string_view> refresh_items;  // read again, in order
  std::span<const std::string_view> trigger_items;  // whose writing triggers the re-read, in order
};

// The generic procedure of a unit relation: the unit variable, then a new
// dependent list, each dependent added to the list the relation hands back.
host::UnitRelationPtr ComputeUnitRelation(const UnitRelation& relation, const host::KernelPtr& kernel,
                                          const host::ComponentModelPtr& model, host::UnitRelationPtr& item);

// The generic procedure of a refresh relation: a new list of the variables
// read again, then a new list of the triggering variables.
host::RefreshRelationPtr ComputeRefreshRelation(const RefreshRelation& relation, const host::KernelPtr& kernel,
                                                const host::ComponentModelPtr& model,
                                                host::RefreshRelationPtr& item);

// The registration rows of described relations.
constexpr frame::UnitRelationRow Row(const UnitRelation& relation) {
  return {relation.name,
          frame::Computation<host::UnitRelationPtr>::Walked<UnitRelation, &ComputeUnitRelation>(relation)};
}

constexpr frame::RefreshRelationRow Row(const RefreshRelation& relation) {
  return {relation.name,
          frame::Computation<host::RefreshRelationPtr>::Walked<RefreshRelation, &ComputeRefreshRelation>(relation)};
}

}  // namespace relations
