// Registration tables of the component: one row per item, in registration
// order, naming the item and its procedures. Each item kind's module defines
// its table; the dispatchers and the registration walker read them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/framework.h"

namespace frame {

// An attribute or validity procedure: fills the item it receives and returns it.
template <class ItemPtr>
using Procedure = ItemPtr (*)(const host::KernelPtr& kernel, const host::ComponentModelPtr& model,
                              ItemPtr& item);

// A method body.
using MethodBody = void (*)(const host::KernelPtr& kernel, const host::ComponentModelPtr& model,
                            const std::string& name, host::ObjectPtr& execution,
                            std::int16_t& in_abort);

struct VariableRow {
  std::string_view name;
  Procedure<host::VariableItemPtr> attributes;
  Procedure<host::VariableItemPtr> validity;
};

// Items with one attribute procedure: commands, menus, relations, arrays and
// collections.
template <class ItemPtr>
struct AttributeRow {
  std::string_view name;
  Procedure<ItemPtr> attributes;
};

using CommandRow = AttributeRow<host::CommandItemPtr>;
using MenuRow = AttributeRow<host::MenuItemPtr>;
using UnitRelationRow = AttributeRow<host::UnitRelationPtr>;
using RefreshRelationRow = AttributeRow<host::RefreshRelationPtr>;
using ArrayRow = AttributeRow<host::ArrayItemPtr>;
using CollectionRow = AttributeRow<host::CollectionItemPtr>;

struct MethodRow {
  std::string_view name;
  Procedure<host::MethodItemPtr> attributes;
  Procedure<host::MethodItemPtr> validity;
  MethodBody body;
};

// The tables, defined by the modules of each item kind.
std::span<const VariableRow> VariableTable();
std::span<const CommandRow> CommandTable();
std::span<const MenuRow> MenuTable();
std::span<const MethodRow> MethodTable();
std::span<const UnitRelationRow> UnitRelationTable();
std::span<const RefreshRelationRow> RefreshRelationTable();
std::span<const ArrayRow> ArrayTable();
std::span<const CollectionRow> CollectionTable();

}  // namespace frame
