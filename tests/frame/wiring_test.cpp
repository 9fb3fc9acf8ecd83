// Each initialisation operation registers its own kind's table, with its own
// item kind, into the right host list; each compute operation dispatches into
// its own kind's table only. A swapped table or kind fails here.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frame/data_model.h"
#include "frame/tables.h"
#include "refhost/framework.h"
#include "refhost/items.h"

namespace {

using host::ItemKind;

struct Init {
  const char* operation;
  std::function<void(frame::DDDataModel&, const host::ComponentModelPtr&, const host::ItemRefListPtr&,
                     const host::ItemRefListPtr&)>
      run;
  std::vector<std::pair<std::vector<std::string>, ItemKind>> tables;  // in registration order
  bool fills_commands;
  bool fills_relations;
};

template <class Row>
std::vector<std::string> NamesOf(std::span<const Row> table) {
  std::vector<std::string> names;
  for (const Row& row : table) names.emplace_back(row.name);
  return names;
}

TEST(Wiring, EachInitialisationRegistersItsOwnTable) {
  const Init kInits[] = {
      {"InitVariables", [](auto& c, auto m, auto a, auto b) { c.InitVariables(m, a, b); },
       {{NamesOf(frame::VariableTable()), ItemKind::Variable}}, false, false},
      {"InitCommands", [](auto& c, auto m, auto a, auto b) { c.InitCommands(m, a, b); },
       {{NamesOf(frame::CommandTable()), ItemKind::Command}}, true, false},
      {"InitCollections", [](auto& c, auto m, auto a, auto b) { c.InitCollections(m, a, b); },
       {{NamesOf(frame::CollectionTable()), ItemKind::Collection}}, false, false},
      {"InitMenus", [](auto& c, auto m, auto a, auto b) { c.InitMenus(m, a, b); },
       {{NamesOf(frame::MenuTable()), ItemKind::Menu}}, false, false},
      {"InitMethods", [](auto& c, auto m, auto a, auto b) { c.InitMethods(m, a, b); },
       {{NamesOf(frame::MethodTable()), ItemKind::Method}}, false, false},
      {"InitRelations", [](auto& c, auto m, auto a, auto b) { c.InitRelations(m, a, b); },
       {{NamesOf(frame::UnitRelationTable()), ItemKind::UnitRelation},
        {NamesOf(frame::RefreshRelationTable()), ItemKind::RefreshRelation}},
       false, true},
      {"InitArrays", [](auto& c, auto m, auto a, auto b) { c.InitArrays(m, a, b); },
       {{NamesOf(frame::ArrayTable()), ItemKind::Array}}, false, false},
  };
  frame::DDDataModel component;
  for (const Init& init : kInits) {
    auto model = std::make_shared<refhost::ComponentModel>();
    auto commands = model->Factory().CreateItemRefList();
    auto relations = model->Factory().CreateItemRefList();
    init.run(component, model, commands, relations);
    std::vector<std::pair<std::string, ItemKind>> expected;
    for (const auto& [names, kind] : init.tables)
      for (const std::string& name : names) expected.emplace_back(name, kind);
    std::vector<std::pair<std::string, ItemKind>> registered;
    for (const auto& entry : model->Registered().Entries()) registered.emplace_back(entry.name, entry.kind);
    EXPECT_EQ(registered, expected) << init.operation;
    EXPECT_EQ(commands->Count(), init.fills_commands ? static_cast<std::int32_t>(expected.size()) : 0)
        << init.operation;
    EXPECT_EQ(relations->Count(), init.fills_relations ? static_cast<std::int32_t>(expected.size()) : 0)
        << init.operation;
  }
}

// Every item name, handed to every compute operation: only the operation of
// the item's own kind may change the object it receives.
TEST(Wiring, EachComputeOperationDispatchesIntoItsOwnTable) {
  auto component = std::make_shared<frame::DDDataModel>();
  auto model = std::make_shared<refhost::ComponentModel>();
  auto kernel = std::make_shared<refhost::Kernel>(component, model);
  auto commands = model->Factory().CreateItemRefList();
  auto relations = model->Factory().CreateItemRefList();
  component->InitVariables(model, commands, relations);
  component->InitCommands(model, commands, relations);
  component->InitCollections(model, commands, relations);
  component->InitMenus(model, commands, relations);
  component->InitMethods(model, commands, relations);
  component->InitRelations(model, commands, relations);
  component->InitArrays(model, commands, relations);

  // Per operation: the kind it serves, and "did it write anything" on a fresh object.
  using Probe = std::function<bool(const std::string&)>;
  const std::map<ItemKind, Probe> kProbes = {
      {ItemKind::Variable, [&](const std::string& name) {
         auto item = std::make_shared<refhost::VariableItem>();
         host::VariableItemPtr obj = item;
         component->ComputeVarAttrs(kernel, model, name, obj);
         return item->class_flags->Written();
       }},
      {ItemKind::Command, [&](const std::string& name) {
         auto item = std::make_shared<refhost::CommandItem>();
         host::CommandItemPtr obj = item;
         component->ComputeCmdAttrs(kernel, model, name, obj);
         return item->number.has_value();
       }},
      {ItemKind::Menu, [&](const std::string& name) {
         auto item = std::make_shared<refhost::MenuItem>();
         host::MenuItemPtr obj = item;
         component->ComputeMenuAttrs(kernel, model, name, obj);
         return item->entries.has_value();
       }},
      {ItemKind::Method, [&](const std::string& name) {
         auto item = std::make_shared<refhost::MethodItem>();
         host::MethodItemPtr obj = item;
         component->ComputeMethodAttrs(kernel, model, name, obj);
         return item->label.has_value() || item->class_flags->Written();
       }},
      {ItemKind::UnitRelation, [&](const std::string& name) {
         auto item = std::make_shared<refhost::UnitRelation>();
         host::UnitRelationPtr obj = item;
         component->ComputeUnitSpecifier(kernel, model, name, obj);
         return item->unit_variable.has_value();
       }},
      {ItemKind::RefreshRelation, [&](const std::string& name) {
         auto item = std::make_shared<refhost::RefreshRelation>();
         host::RefreshRelationPtr obj = item;
         component->ComputeRefreshSpecifier(kernel, model, name, obj);
         return item->refresh_items.has_value();
       }},
      {ItemKind::Array, [&](const std::string& name) {
         auto item = std::make_shared<refhost::ArrayItem>();
         host::ArrayItemPtr obj = item;
         component->ComputeArrayAttrs(kernel, model, name, obj);
         return item->elements.has_value();
       }},
      {ItemKind::Collection, [&](const std::string& name) {
         auto item = std::make_shared<refhost::CollectionItem>();
         host::CollectionItemPtr obj = item;
         component->ComputeCollectionAttrs(kernel, model, name, obj);
         return item->members.has_value();
       }},
  };
  for (const auto& entry : model->Registered().Entries()) {
    for (const auto& [kind, wrote] : kProbes) {
      if (kind == ItemKind::Method) continue;  // methods may set nothing at all; checked below
      EXPECT_EQ(wrote(entry.name), kind == entry.kind)
          << entry.name << " (kind " << static_cast<int>(entry.kind) << ") through the operation of kind "
          << static_cast<int>(kind);
    }
    if (entry.kind != ItemKind::Method) {
      EXPECT_FALSE(kProbes.at(ItemKind::Method)(entry.name)) << entry.name;
    }
  }
}

}  // namespace
