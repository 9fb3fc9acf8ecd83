// Registration tables of the component: one row per item, in registration
// order, naming the item and how each of its concerns is computed. Each item
// kind's module defines its table; the dispatchers and the registration walker
// read them.
#pragma once

#include <cstddef>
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

// How one concern of one item is computed. There are exactly three ways, and a
// row must name one of them (there is no default):
//  - Walked: a constant description of the item, filled in by the generic
//    procedure of its kind;
//  - Rule: a small procedure, for the few rules that read other values;
//  - SetsNothing: the item really sets nothing for this concern.
template <class ItemPtr>
class Computation {
 public:
  template <class Description>
  using Walker = ItemPtr (*)(const Description& description, const host::KernelPtr& kernel,
                             const host::ComponentModelPtr& model, ItemPtr& item);

  template <class Description, Walker<Description> Walk>
  static constexpr Computation Walked(const Description& description) {
    return Computation(&description, &WalkErased<Description, Walk>, nullptr);
  }

  static constexpr Computation Rule(Procedure<ItemPtr> procedure) {
    return Computation(nullptr, nullptr, procedure);
  }
  // A rule must name a procedure.
  static Computation Rule(std::nullptr_t) = delete;

  static constexpr Computation SetsNothing() { return Computation(nullptr, nullptr, nullptr); }

  ItemPtr Run(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, ItemPtr& item) const {
    if (walk_ != nullptr) return walk_(description_, kernel, model, item);
    if (procedure_ != nullptr) return procedure_(kernel, model, item);
    return item;
  }

  const void* Description() const { return description_; }
  bool IsRule() const { return procedure_ != nullptr; }
  bool IsNothing() const { return walk_ == nullptr && procedure_ == nullptr; }

 private:
  using ErasedWalker = ItemPtr (*)(const void* description, const host::KernelPtr& kernel,
                                   const host::ComponentModelPtr& model, ItemPtr& item);

  constexpr Computation(const void* description, ErasedWalker walk, Procedure<ItemPtr> procedure)
      : description_(description), walk_(walk), procedure_(procedure) {}

  template <class Description, Walker<Description> Walk>
  static ItemPtr WalkErased(const void* description, const host::KernelPtr& kernel,
                            const host::ComponentModelPtr& model, ItemPtr& item) {
    return Walk(*static_cast<const Description*>(description), kernel, model, item);
  }

  const void* description_;
  ErasedWalker walk_;
  Procedure<ItemPtr> procedure_;
};

// A method body.
using MethodBodyProcedure = void (*)(const host::KernelPtr& kernel, const host::ComponentModelPtr& model,
                                     const std::string& name, host::ObjectPtr& execution,
                                     std::int16_t& in_abort);

// A method's body; every method has one, so there is no empty body.
class MethodBody {
 public:
  constexpr explicit MethodBody(MethodBodyProcedure body) : body_(body) {}
  explicit MethodBody(std::nullptr_t) = delete;
  void Run(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& name,
           host::ObjectPtr& execution, std::int16_t& in_abort) const {
    body_(kernel, model, name, execution, in_abort);
  }

 private:
  MethodBodyProcedure body_;
};

using VariableComputation = Computation<host::VariableItemPtr>;
using MethodComputation = Computation<host::MethodItemPtr>;

struct VariableRow {
  std::string_view name;
  VariableComputation attributes;
  VariableComputation validity;
};

// Items with one attribute computation: commands, menus, relations, arrays and
// collections.
template <class ItemPtr>
struct AttributeRow {
  std::string_view name;
  Computation<ItemPtr> attributes;
};

using CommandRow = AttributeRow<host::CommandItemPtr>;
using MenuRow = AttributeRow<host::MenuItemPtr>;
using UnitRelationRow = AttributeRow<host::UnitRelationPtr>;
using RefreshRelationRow = AttributeRow<host::RefreshRelationPtr>;
using ArrayRow = AttributeRow<host::ArrayItemPtr>;
using CollectionRow = AttributeRow<host::CollectionItemPtr>;

struct MethodRow {
  std::string_view name;
  MethodComputation attributes;
  MethodComputation validity;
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
