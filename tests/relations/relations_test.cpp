// Unit and refresh relations through the component's own operations, against
// the reference host: registration order, kinds and binding, the members each
// computation hands out, fresh lists on every computation, dispatch kept to
// each relation kind, and the host calls a computation makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "frame/data_model.h"
#include "refhost/framework.h"
#include "refhost/host.h"
#include "refhost/items.h"

namespace {

using host::ItemKind;

// ---- the relations, each list written as its names separated by spaces ----

// The unit relations, in registration order. What each one pairs is checked
// against the simulated transmitter in tests/sim/wire_device_test.cpp.
const char* const kUnitRelations[] = {"measured_parameter_relation", "capacity_units_relation",
                                      "current_unit_relation"};

struct RefreshCase {
  const char* name;
  const char* refresh_items;  // read again
  const char* trigger_items;  // whose writing triggers the re-read
};

// clang-format off
const RefreshCase kRefreshRelations[] = {
    {"displayed_unit_refresh",        "displayed_unit", "displayed_unit_edit"},
    {"temperature_unit_refresh",      "temperature_units", "temperature_units_edit"},
    {"empty_calibration_refresh",     "vessel_spec_offset vessel_spec_sense C_at_empty_calibration measure_range", "empty_value"},
    {"full_calibration_refresh",      "vessel_spec_offset vessel_spec_sense C_at_full_calibration measure_range", "full_value"},
    {"display_at_4_20mA_refresh",     "empty_value full_value", "display_value_at_04_mA display_value_at_20_mA"},
    {"ves_spec_offset_sense_refresh", "C_at_empty_calibration C_at_full_calibration measure_range", "vessel_spec_offset vessel_spec_sense"},
    {"switch_sim_refresh",            "simulation_level simulation_volume simulation_current", "switch_sim"},
    {"simulation_level_refresh",      "simulation_volume simulation_current", "simulation_level"},
    {"simulation_volume_refresh",     "simulation_current", "simulation_volume"},
    {"display_format_refresh",        "format", "empty_value full_value display_value_at_04_mA display_value_at_20_mA vessel_spec_offset vessel_spec_sense"},
    {"reset_refresh",                 "empty_value full_value current_low_limit level_damping display_value_at_04_mA display_value_at_20_mA alarm_selection_code_1 linearisation_mode vessel_spec_offset vessel_spec_sense temperature_units_edit temperature_value_min temperature_value_max security_locking last_diagnostic default_values switch_sim simulation_level simulation_volume simulation_current measure_range C_at_empty_calibration C_at_full_calibration displayed_unit_edit", "default_values"},
};
// clang-format on

std::vector<std::string> Split(const char* names) {
  std::vector<std::string> out;
  std::istringstream in(names);
  for (std::string name; in >> name;) out.push_back(name);
  return out;
}

// The names in a member list, each checked to refer to a variable; nullopt
// when the list was never set.
std::optional<std::vector<std::string>> VariableNames(const std::optional<host::RelationMemberListPtr>& list) {
  if (!list || !*list) return std::nullopt;
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < (*list)->Count(); ++i) {
    const host::ItemRefPtr reference = (*list)->Item(i);
    EXPECT_NE(reference, nullptr) << i;
    if (!reference) continue;
    EXPECT_EQ(reference->Kind(), ItemKind::Variable) << reference->Name();
    names.push_back(reference->Name());
  }
  return names;
}

// A reference host model with the relations registered through the
// component's InitRelations.
class Relations : public ::testing::Test {
 protected:
  void SetUp() override { component_->InitRelations(model_, commands_, relations_); }

  template <class Item>
  std::shared_ptr<Item> Registered(const std::string& name, ItemKind kind) const {
    for (const auto& entry : model_->Registered().Entries())
      if (entry.name == name && entry.kind == kind) return std::dynamic_pointer_cast<Item>(entry.item);
    return nullptr;
  }

  // Computes a registered relation through the component's operation, which
  // must hand back the very object it was given.
  std::shared_ptr<refhost::UnitRelation> ComputeUnit(const std::string& name) {
    auto relation = Registered<refhost::UnitRelation>(name, ItemKind::UnitRelation);
    EXPECT_NE(relation, nullptr) << name;
    if (!relation) return nullptr;
    host::UnitRelationPtr obj = relation;
    EXPECT_EQ(component_->ComputeUnitSpecifier(kernel_, model_, name, obj).get(), relation.get()) << name;
    EXPECT_EQ(obj.get(), relation.get()) << name;
    return relation;
  }
  std::shared_ptr<refhost::RefreshRelation> ComputeRefresh(const std::string& name) {
    auto relation = Registered<refhost::RefreshRelation>(name, ItemKind::RefreshRelation);
    EXPECT_NE(relation, nullptr) << name;
    if (!relation) return nullptr;
    host::RefreshRelationPtr obj = relation;
    EXPECT_EQ(component_->ComputeRefreshSpecifier(kernel_, model_, name, obj).get(), relation.get()) << name;
    EXPECT_EQ(obj.get(), relation.get()) << name;
    return relation;
  }

  std::shared_ptr<frame::DDDataModel> component_ = std::make_shared<frame::DDDataModel>();
  std::shared_ptr<refhost::ComponentModel> model_ = std::make_shared<refhost::ComponentModel>();
  std::shared_ptr<refhost::Kernel> kernel_ = std::make_shared<refhost::Kernel>(component_, model_);
  host::ItemRefListPtr commands_ = model_->Factory().CreateItemRefList();
  host::ItemRefListPtr relations_ = model_->Factory().CreateItemRefList();
};

// ---- registration ----

TEST_F(Relations, RegistersTheUnitRelationsThenTheRefreshRelations) {
  std::vector<std::pair<std::string, ItemKind>> expected;
  for (const char* name : kUnitRelations) expected.emplace_back(name, ItemKind::UnitRelation);
  for (const RefreshCase& c : kRefreshRelations) expected.emplace_back(c.name, ItemKind::RefreshRelation);
  ASSERT_EQ(expected.size(), 14u);

  // The host's relation list: one reference per relation, in order; kinds
  // 6 (unit) and 5 (refresh).
  ASSERT_EQ(relations_->Count(), 14);
  for (std::int32_t i = 0; i < relations_->Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(relations_->Item(i)->Name(), expected[i].first);
    EXPECT_EQ(static_cast<int>(relations_->Item(i)->Kind()), i < 3 ? 6 : 5);
  }
  EXPECT_EQ(commands_->Count(), 0);

  // The model: the same items in the same order, bound with 0, 0 and not
  // yet computed.
  const auto& entries = model_->Registered().Entries();
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(entries[i].name, expected[i].first);
    EXPECT_EQ(entries[i].kind, expected[i].second);
    if (auto unit = std::dynamic_pointer_cast<refhost::UnitRelation>(entries[i].item)) {
      ASSERT_TRUE(unit->bind_arguments);
      EXPECT_EQ(unit->bind_arguments->a, 0);
      EXPECT_EQ(unit->bind_arguments->b, 0);
      EXPECT_FALSE(unit->unit_variable || unit->dependent_items);
    } else if (auto refresh = std::dynamic_pointer_cast<refhost::RefreshRelation>(entries[i].item)) {
      ASSERT_TRUE(refresh->bind_arguments);
      EXPECT_EQ(refresh->bind_arguments->a, 0);
      EXPECT_EQ(refresh->bind_arguments->b, 0);
      EXPECT_FALSE(refresh->refresh_items || refresh->trigger_items);
    } else {
      ADD_FAILURE() << "not a relation object";
    }
  }
}

// ---- members ----

// Each unit relation names one unit variable and its dependents, all
// variables.
TEST_F(Relations, UnitRelationsNameAUnitVariableAndDependents) {
  for (const char* name : kUnitRelations) {
    SCOPED_TRACE(name);
    auto relation = ComputeUnit(name);
    ASSERT_NE(relation, nullptr);
    ASSERT_TRUE(relation->unit_variable && *relation->unit_variable);
    EXPECT_EQ((*relation->unit_variable)->Kind(), ItemKind::Variable);
    const auto dependents = VariableNames(relation->dependent_items);
    ASSERT_TRUE(dependents);
    EXPECT_FALSE(dependents->empty());
  }
  EXPECT_EQ(model_->Diagnostics()->Count(), 0);
}

TEST_F(Relations, RefreshRelationsNameWhatIsReadAgainAndWhatTriggersIt) {
  for (const RefreshCase& c : kRefreshRelations) {
    SCOPED_TRACE(c.name);
    auto relation = ComputeRefresh(c.name);
    ASSERT_NE(relation, nullptr);
    EXPECT_EQ(VariableNames(relation->refresh_items), Split(c.refresh_items));
    EXPECT_EQ(VariableNames(relation->trigger_items), Split(c.trigger_items));
  }
  EXPECT_EQ(model_->Diagnostics()->Count(), 0);
}

// Restoring the defaults re-reads 24 variables, "default_values" among them.
TEST_F(Relations, ResetRefreshReadsDefaultValuesAgainAfterWritingIt) {
  auto relation = ComputeRefresh("reset_refresh");
  ASSERT_NE(relation, nullptr);
  const auto reread = VariableNames(relation->refresh_items);
  const auto triggers = VariableNames(relation->trigger_items);
  ASSERT_TRUE(reread && triggers);
  EXPECT_EQ(reread->size(), 24u);
  EXPECT_EQ(*triggers, std::vector<std::string>{"default_values"});
  const auto at = std::find(reread->begin(), reread->end(), "default_values");
  ASSERT_NE(at, reread->end());
  EXPECT_EQ(std::count(reread->begin(), reread->end(), "default_values"), 1);
  // Both lists name the variable with references of their own.
  const auto index = static_cast<std::int32_t>(at - reread->begin());
  EXPECT_NE((*relation->refresh_items)->Item(index).get(), (*relation->trigger_items)->Item(0).get());
}

// ---- repeated computation ----

// Every computation installs new lists holding the same members: nothing
// accumulates and no list the relation held before is reused.
TEST_F(Relations, ComputingAgainInstallsNewListsOfTheSameLength) {
  for (const char* name : kUnitRelations) {
    SCOPED_TRACE(name);
    auto relation = ComputeUnit(name);
    ASSERT_TRUE(relation && relation->dependent_items && *relation->dependent_items);
    const host::RelationMemberListPtr first = *relation->dependent_items;
    ComputeUnit(name);
    const host::RelationMemberListPtr second = *relation->dependent_items;
    EXPECT_NE(first, second);
    EXPECT_GT(first->Count(), 0);
    EXPECT_EQ(second->Count(), first->Count());
  }
  for (const RefreshCase& c : kRefreshRelations) {
    SCOPED_TRACE(c.name);
    auto relation = ComputeRefresh(c.name);
    ASSERT_TRUE(relation && relation->refresh_items && relation->trigger_items);
    const host::RelationMemberListPtr first_reread = *relation->refresh_items;
    const host::RelationMemberListPtr first_triggers = *relation->trigger_items;
    ComputeRefresh(c.name);
    EXPECT_NE(*relation->refresh_items, first_reread);
    EXPECT_NE(*relation->trigger_items, first_triggers);
    EXPECT_EQ(first_reread->Count(), (*relation->refresh_items)->Count());
    EXPECT_EQ(first_triggers->Count(), (*relation->trigger_items)->Count());
    EXPECT_EQ((*relation->refresh_items)->Count(), static_cast<std::int32_t>(Split(c.refresh_items).size()));
    EXPECT_EQ((*relation->trigger_items)->Count(), static_cast<std::int32_t>(Split(c.trigger_items).size()));
  }
}

// ---- dispatch ----

// Each dispatcher knows only the names of its own kind; other names, near
// misses and the names of the relations' variables leave the object as it was.
TEST_F(Relations, EachDispatcherKnowsOnlyItsOwnKind) {
  std::vector<std::string> not_units = {"Current_unit_relation", "current_unit_relation ", "current_unit", ""};
  std::vector<std::string> not_refreshes = {"Reset_refresh", "reset_refresh ", "RESET_REFRESH", "default_values", ""};
  for (const RefreshCase& c : kRefreshRelations) not_units.emplace_back(c.name);
  for (const char* name : kUnitRelations) not_refreshes.emplace_back(name);

  for (const std::string& name : not_units) {
    auto unit = std::make_shared<refhost::UnitRelation>();
    host::UnitRelationPtr obj = unit;
    EXPECT_EQ(component_->ComputeUnitSpecifier(kernel_, model_, name, obj).get(), unit.get()) << name;
    EXPECT_EQ(obj.get(), unit.get()) << name;
    EXPECT_FALSE(unit->unit_variable || unit->dependent_items) << name;
  }
  for (const std::string& name : not_refreshes) {
    auto refresh = std::make_shared<refhost::RefreshRelation>();
    host::RefreshRelationPtr obj = refresh;
    EXPECT_EQ(component_->ComputeRefreshSpecifier(kernel_, model_, name, obj).get(), refresh.get()) << name;
    EXPECT_EQ(obj.get(), refresh.get()) << name;
    EXPECT_FALSE(refresh->refresh_items || refresh->trigger_items) << name;
  }
}

// The device has no write-as-one relations: not even a relation's own name
// makes the operation touch the object.
TEST_F(Relations, WriteAsOneHandsBackItsObjectUntouchedForEveryName) {
  std::vector<std::string> names = {"", "write_as_one", "empty_value"};
  for (const char* name : kUnitRelations) names.emplace_back(name);
  for (const RefreshCase& c : kRefreshRelations) names.emplace_back(c.name);
  for (const std::string& name : names) {
    auto unit = std::make_shared<refhost::UnitRelation>();
    host::ObjectPtr u = unit;
    EXPECT_EQ(component_->ComputeWriteAsOneSpecifier(kernel_, model_, name, u).get(), unit.get()) << name;
    EXPECT_EQ(u.get(), unit.get()) << name;
    EXPECT_FALSE(unit->unit_variable || unit->dependent_items) << name;
    auto refresh = std::make_shared<refhost::RefreshRelation>();
    host::ObjectPtr r = refresh;
    EXPECT_EQ(component_->ComputeWriteAsOneSpecifier(kernel_, model_, name, r).get(), refresh.get()) << name;
    EXPECT_EQ(r.get(), refresh.get()) << name;
    EXPECT_FALSE(refresh->refresh_items || refresh->trigger_items) << name;
  }
}

// ---- the host calls of a computation ----

// Relation objects that log the component's calls. The unit relation hands
// back, when asked for its dependents, a list of its own (or Nothing).
class LoggingUnitRelation final : public host::UnitRelation {
 public:
  void Bind(const host::ItemRefPtr&, std::int32_t, std::int32_t) override { log.push_back("Bind"); }
  host::ModelItemPtr AsModelItem() override { return nullptr; }
  void UnitVariable(const host::ItemRefPtr& variable) override {
    log.push_back("UnitVariable " + variable->Name());
  }
  void DependentItems(const host::RelationMemberListPtr& items) override {
    log.push_back("set DependentItems");
    set = items;
  }
  host::RelationMemberListPtr DependentItems() override {
    log.push_back("get DependentItems");
    return handed_back;
  }

  std::vector<std::string> log;
  host::RelationMemberListPtr set;
  host::RelationMemberListPtr handed_back;
};

class LoggingRefreshRelation final : public host::RefreshRelation {
 public:
  void Bind(const host::ItemRefPtr&, std::int32_t, std::int32_t) override { log.push_back("Bind"); }
  host::ModelItemPtr AsModelItem() override { return nullptr; }
  void RefreshItems(const host::RelationMemberListPtr& items) override {
    log.push_back("set RefreshItems (" + std::to_string(items->Count()) + ")");
    refresh_items = items;
  }
  host::RelationMemberListPtr RefreshItems() override {
    log.push_back("get RefreshItems");
    return nullptr;
  }
  void TriggerItems(const host::RelationMemberListPtr& items) override {
    log.push_back("set TriggerItems (" + std::to_string(items->Count()) + ")");
    trigger_items = items;
  }
  host::RelationMemberListPtr TriggerItems() override {
    log.push_back("get TriggerItems");
    return nullptr;
  }

  std::vector<std::string> log;
  host::RelationMemberListPtr refresh_items;
  host::RelationMemberListPtr trigger_items;
};

// The unit variable first, then a new dependent list; each dependent goes
// into the list the relation hands back at that moment.
TEST_F(Relations, UnitRelationAddsEachDependentToTheListItHandsBack) {
  auto relation = std::make_shared<LoggingUnitRelation>();
  relation->handed_back = model_->Factory().CreateRelationMemberList();
  host::UnitRelationPtr obj = relation;
  EXPECT_EQ(component_->ComputeUnitSpecifier(kernel_, model_, "capacity_units_relation", obj).get(),
            relation.get());

  EXPECT_EQ(relation->log, (std::vector<std::string>{"UnitVariable capacity_units", "set DependentItems",
                                                     "get DependentItems", "get DependentItems",
                                                     "get DependentItems"}));
  ASSERT_NE(relation->set, nullptr);
  EXPECT_NE(relation->set, relation->handed_back);
  EXPECT_EQ(relation->set->Count(), 0);
  EXPECT_EQ(VariableNames(relation->handed_back),
            (std::vector<std::string>{"measure_range", "C_at_empty_calibration", "C_at_full_calibration"}));
}

// No operation traps errors: a relation that hands back Nothing for its
// dependents makes the computation fail with the host's error.
TEST_F(Relations, UnitRelationWithoutDependentListFails) {
  auto relation = std::make_shared<LoggingUnitRelation>();
  host::UnitRelationPtr obj = relation;
  try {
    component_->ComputeUnitSpecifier(kernel_, model_, "current_unit_relation", obj);
    ADD_FAILURE() << "no error raised";
  } catch (const host::Error& error) {
    EXPECT_EQ(error.Number(), host::kObjectNotSet);
  }
  EXPECT_EQ(relation->log,
            (std::vector<std::string>{"UnitVariable current_unit", "set DependentItems", "get DependentItems"}));
}

// Each list of a refresh relation is handed over empty and then filled; the
// relation is never asked for its lists.
TEST_F(Relations, RefreshRelationFillsTheListsItHandsOver) {
  auto relation = std::make_shared<LoggingRefreshRelation>();
  host::RefreshRelationPtr obj = relation;
  EXPECT_EQ(component_->ComputeRefreshSpecifier(kernel_, model_, "display_at_4_20mA_refresh", obj).get(),
            relation.get());
  EXPECT_EQ(relation->log, (std::vector<std::string>{"set RefreshItems (0)", "set TriggerItems (0)"}));
  EXPECT_EQ(VariableNames(relation->refresh_items), (std::vector<std::string>{"empty_value", "full_value"}));
  EXPECT_EQ(VariableNames(relation->trigger_items),
            (std::vector<std::string>{"display_value_at_04_mA", "display_value_at_20_mA"}));
}

// ---- the whole model ----

// In the complete model every relation's members are registered variables,
// and the host's relation list holds the 14 relations.
TEST(RelationsInTheDeviceModel, NameOnlyRegisteredVariables) {
  refhost::Host host(std::make_shared<frame::DDDataModel>());
  host.Build();
  ASSERT_EQ(host.RelationList()->Count(), 14);

  auto expect_variables = [&](const std::string& relation, const std::optional<std::vector<std::string>>& names) {
    ASSERT_TRUE(names) << relation;
    EXPECT_FALSE(names->empty()) << relation;
    for (const std::string& name : *names)
      EXPECT_NE(host.Find(name, ItemKind::Variable), nullptr) << relation << ": " << name;
  };
  for (std::int32_t i = 0; i < host.RelationList()->Count(); ++i) {
    const host::ItemRefPtr reference = host.RelationList()->Item(i);
    const host::ModelItemPtr item = host.Compute(reference->Name(), reference->Kind());
    if (auto unit = std::dynamic_pointer_cast<refhost::UnitRelation>(item)) {
      ASSERT_TRUE(unit->unit_variable && *unit->unit_variable);
      expect_variables(reference->Name(), std::vector<std::string>{(*unit->unit_variable)->Name()});
      expect_variables(reference->Name(), VariableNames(unit->dependent_items));
    } else if (auto refresh = std::dynamic_pointer_cast<refhost::RefreshRelation>(item)) {
      expect_variables(reference->Name(), VariableNames(refresh->refresh_items));
      expect_variables(reference->Name(), VariableNames(refresh->trigger_items));
    } else {
      ADD_FAILURE() << reference->Name() << " is not a relation";
    }
  }
  EXPECT_EQ(host.Model()->Diagnostics()->Count(), 0);
}

}  // namespace
