// Name dispatch and registration: exact, case-sensitive look-up of item names,
// procedures reached through it, untouched objects for unknown names, and the
// registration walker's host calls.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "frame/data_model.h"
#include "frame/dispatch.h"
#include "frame/model_operations.h"
#include "frame/registration.h"
#include "frame/tables.h"
#include "refhost/framework.h"
#include "refhost/items.h"

namespace {

using host::ItemKind;

host::VariableItemPtr LabelTag(const host::KernelPtr&, const host::ComponentModelPtr&, host::VariableItemPtr& item) {
  item->Label("Tag");
  return item;
}

host::VariableItemPtr LabelMessage(const host::KernelPtr&, const host::ComponentModelPtr&, host::VariableItemPtr& item) {
  item->Label("Message");
  return item;
}

host::VariableItemPtr Invalidate(const host::KernelPtr&, const host::ComponentModelPtr&, host::VariableItemPtr& item) {
  item->Validity(false);
  return item;
}

// A procedure whose result is another object: the dispatcher must hand that
// one back through Obj.
host::VariableItemPtr Replace(const host::KernelPtr&, const host::ComponentModelPtr&, host::VariableItemPtr&) {
  auto other = std::make_shared<refhost::VariableItem>();
  other->Label("replacement");
  return other;
}

using Computation = frame::VariableComputation;
constexpr Computation kNothing = Computation::SetsNothing();

constexpr frame::VariableRow kRows[] = {
    {"tag", Computation::Rule(&LabelTag), Computation::Rule(&Invalidate)},
    {"C_at_empty_calibration", Computation::Rule(&LabelMessage), kNothing},
    {"replaced", Computation::Rule(&Replace), kNothing},
    {"tag", Computation::Rule(&LabelMessage), kNothing},  // a second row of a name is never reached
};
std::span<const frame::VariableRow> Rows() { return kRows; }

std::shared_ptr<refhost::VariableItem> NewVariable() { return std::make_shared<refhost::VariableItem>(); }

bool RunRow(const std::string& name, host::VariableItemPtr& obj) {
  return frame::Dispatch<frame::VariableRow, Rows>(&frame::VariableRow::attributes, nullptr, nullptr, name, obj);
}

TEST(NameIndex, FindsExactlyTheRegisteredSpelling) {
  const frame::NameIndex<frame::VariableRow> index(Rows());
  EXPECT_EQ(index.Find("tag"), &kRows[0]);
  EXPECT_EQ(index.Find("C_at_empty_calibration"), &kRows[1]);
  for (const char* miss : {"TAG", "Tag", "", " tag", "tag ", "ta", "tags", "c_at_empty_calibration",
                           "C_AT_EMPTY_CALIBRATION"})
    EXPECT_EQ(index.Find(miss), nullptr) << '"' << miss << '"';
}

TEST(Dispatch, KnownNameRunsItsProcedureOnTheSameObject) {
  auto item = NewVariable();
  host::VariableItemPtr obj = item;
  EXPECT_TRUE(RunRow("tag", obj));
  EXPECT_EQ(obj.get(), item.get());
  EXPECT_EQ(item->label, "Tag");  // the first row of "tag" ran, not the second
}

TEST(Dispatch, ResultIsAssignedBackToObj) {
  host::VariableItemPtr obj = NewVariable();
  EXPECT_TRUE(RunRow("replaced", obj));
  EXPECT_EQ(std::dynamic_pointer_cast<refhost::VariableItem>(obj)->label, "replacement");
}

TEST(Dispatch, UnknownNamesLeaveObjUntouched) {
  for (const char* name : {"TAG", "Tag", "", "unknown"}) {
    auto item = NewVariable();
    host::VariableItemPtr obj = item;
    EXPECT_FALSE(RunRow(name, obj)) << name;
    EXPECT_EQ(obj.get(), item.get());
    EXPECT_FALSE(item->label.has_value()) << name;
    EXPECT_FALSE(item->validity.has_value()) << name;
  }
}

// The component's own operations, over its own tables, with a reference host
// model: every compute operation hands back the object unchanged for a name it
// does not know, and validity operations report what the item already holds.
class DataModelOperations : public ::testing::Test {
 protected:
  std::shared_ptr<frame::DDDataModel> component_ = std::make_shared<frame::DDDataModel>();
  std::shared_ptr<refhost::ComponentModel> model_ = std::make_shared<refhost::ComponentModel>();
  host::KernelPtr kernel_ = std::make_shared<refhost::Kernel>(component_, model_);
};

TEST_F(DataModelOperations, UnknownNamesChangeNothing) {
  const std::string names[] = {"NoSuchItem", "", "TAG"};
  for (const std::string& name : names) {
    auto variable = std::make_shared<refhost::VariableItem>();
    host::VariableItemPtr v = variable;
    EXPECT_EQ(component_->ComputeVarAttrs(kernel_, model_, name, v).get(), variable.get());
    EXPECT_EQ(component_->ComputeVarType(kernel_, model_, name, v).get(), variable.get());
    EXPECT_FALSE(variable->label || variable->help || variable->constant_unit || variable->validity);
    variable->Validity(false);
    EXPECT_FALSE(component_->ComputeVarValidity(kernel_, model_, name, v));
    variable->Validity(true);
    EXPECT_TRUE(component_->ComputeVarValidity(kernel_, model_, name, v));

    auto method = std::make_shared<refhost::MethodItem>();
    host::MethodItemPtr m = method;
    EXPECT_EQ(component_->ComputeMethodAttrs(kernel_, model_, name, m).get(), method.get());
    EXPECT_FALSE(method->label || method->help);
    method->SetValidity(false);
    EXPECT_FALSE(component_->ComputeMethodValidity(kernel_, model_, name, m));

    auto command = std::make_shared<refhost::CommandItem>();
    host::CommandItemPtr c = command;
    EXPECT_EQ(component_->ComputeCmdAttrs(kernel_, model_, name, c).get(), command.get());
    EXPECT_FALSE(command->number || command->operation || command->response_codes);
    EXPECT_EQ(command->transactions->Count(), 0);

    auto menu = std::make_shared<refhost::MenuItem>();
    host::MenuItemPtr mn = menu;
    EXPECT_EQ(component_->ComputeMenuAttrs(kernel_, model_, name, mn).get(), menu.get());
    EXPECT_FALSE(menu->label || menu->entries);

    auto array = std::make_shared<refhost::ArrayItem>();
    host::ArrayItemPtr a = array;
    EXPECT_EQ(component_->ComputeArrayAttrs(kernel_, model_, name, a).get(), array.get());
    EXPECT_FALSE(array->elements);

    auto collection = std::make_shared<refhost::CollectionItem>();
    host::CollectionItemPtr co = collection;
    EXPECT_EQ(component_->ComputeCollectionAttrs(kernel_, model_, name, co).get(), collection.get());
    EXPECT_FALSE(collection->label || collection->members);

    auto unit = std::make_shared<refhost::UnitRelation>();
    host::UnitRelationPtr u = unit;
    EXPECT_EQ(component_->ComputeUnitSpecifier(kernel_, model_, name, u).get(), unit.get());
    EXPECT_FALSE(unit->unit_variable || unit->dependent_items);

    auto refresh = std::make_shared<refhost::RefreshRelation>();
    host::RefreshRelationPtr r = refresh;
    EXPECT_EQ(component_->ComputeRefreshSpecifier(kernel_, model_, name, r).get(), refresh.get());
    EXPECT_FALSE(refresh->refresh_items || refresh->trigger_items);

    // The device has neither edit displays nor write-as-one relations.
    host::ObjectPtr any = variable;
    EXPECT_EQ(component_->ComputeEditDisplayAttrs(kernel_, model_, name, any).get(), any.get());
    EXPECT_EQ(component_->ComputeWriteAsOneSpecifier(kernel_, model_, name, any).get(), any.get());

    // No method body runs: a body would have to create a method context,
    // which this host refuses.
    std::int16_t in_abort = 0;
    EXPECT_NO_THROW(component_->ExecuteMethodBody(kernel_, model_, name, any, in_abort));
    EXPECT_EQ(in_abort, 0);
  }
  EXPECT_EQ(model_->Diagnostics()->Count(), 0);
}

TEST_F(DataModelOperations, EditDisplaysRegisterNothing) {
  auto commands = model_->Factory().CreateItemRefList();
  auto relations = model_->Factory().CreateItemRefList();
  component_->InitEditDisplays(model_, commands, relations);
  EXPECT_EQ(model_->Items()->Count(), 0);
  EXPECT_EQ(commands->Count(), 0);
  EXPECT_EQ(relations->Count(), 0);
}

// Every item name is unique within its kind, and across all kinds, so that an
// index finds what a scan in table order would find.
TEST(RegistrationTables, NamesAreUnique) {
  std::vector<std::string_view> all;
  auto collect = [&](auto table) {
    std::set<std::string_view> names;
    for (const auto& row : table) {
      EXPECT_TRUE(names.insert(row.name).second) << "duplicate " << row.name;
      all.push_back(row.name);
    }
  };
  collect(frame::VariableTable());
  collect(frame::CommandTable());
  collect(frame::MenuTable());
  collect(frame::MethodTable());
  collect(frame::UnitRelationTable());
  collect(frame::RefreshRelationTable());
  collect(frame::ArrayTable());
  collect(frame::CollectionTable());
  EXPECT_EQ(std::set<std::string_view>(all.begin(), all.end()).size(), all.size());
}

// The registration walker, over small tables of each kind.
constexpr auto kNoCommand = frame::Computation<host::CommandItemPtr>::SetsNothing();
constexpr auto kNoUnit = frame::Computation<host::UnitRelationPtr>::SetsNothing();
constexpr auto kNoRefresh = frame::Computation<host::RefreshRelationPtr>::SetsNothing();
constexpr frame::CommandRow kCommands[] = {{"read_pv", kNoCommand}, {"write_message", kNoCommand}};
constexpr frame::UnitRelationRow kUnits[] = {{"unit_a", kNoUnit}};
constexpr frame::RefreshRelationRow kRefreshes[] = {{"refresh_a", kNoRefresh}, {"refresh_b", kNoRefresh}};
constexpr frame::VariableRow kVariables[] = {{"tag", kNothing, kNothing}, {"Tag", kNothing, kNothing}};

TEST(Registration, ItemsGoIntoTheModelInTableOrderWithTheirKinds) {
  auto model = std::make_shared<refhost::ComponentModel>();
  auto commands = model->Factory().CreateItemRefList();
  auto relations = model->Factory().CreateItemRefList();
  frame::RegisterVariables(kVariables, model);
  frame::RegisterCommands(kCommands, model, commands);
  frame::RegisterRelations(kUnits, kRefreshes, model, relations);

  const std::vector<std::pair<std::string, ItemKind>> expected = {
      {"tag", ItemKind::Variable},       {"Tag", ItemKind::Variable},
      {"read_pv", ItemKind::Command},    {"write_message", ItemKind::Command},
      {"unit_a", ItemKind::UnitRelation}, {"refresh_a", ItemKind::RefreshRelation},
      {"refresh_b", ItemKind::RefreshRelation}};
  const auto& entries = model->Registered().Entries();
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].first);
    EXPECT_EQ(entries[i].kind, expected[i].second);
  }

  // Commands and relations also go into the host's lists; they bind with 0, 0.
  ASSERT_EQ(commands->Count(), 2);
  EXPECT_EQ(commands->Item(0)->Name(), "read_pv");
  EXPECT_EQ(commands->Item(1)->Kind(), ItemKind::Command);
  ASSERT_EQ(relations->Count(), 3);
  EXPECT_EQ(relations->Item(0)->Kind(), ItemKind::UnitRelation);
  EXPECT_EQ(relations->Item(2)->Name(), "refresh_b");
  auto command = std::dynamic_pointer_cast<refhost::CommandItem>(entries[2].item);
  ASSERT_TRUE(command && command->bind_arguments);
  EXPECT_EQ(command->bind_arguments->a, 0);
  EXPECT_EQ(command->bind_arguments->b, 0);

  // Nothing is computed at registration.
  auto variable = std::dynamic_pointer_cast<refhost::VariableItem>(entries[0].item);
  ASSERT_TRUE(variable);
  EXPECT_FALSE(variable->label.has_value());
}

TEST(Registration, ComponentModelOfNothingRaisesTheFrameworkError) {
  try {
    frame::RegisterVariables(kVariables, nullptr);
    FAIL() << "no error";
  } catch (const host::Error& e) {
    EXPECT_EQ(e.Number(), host::kObjectNotSet);
  }
}

}  // namespace
