// Typed read views of computed items: what a host service (and the model
// export) reads of a variable, command, menu, method, array, collection or
// relation, in the model's own types.
//
// A view holds the item object (or the attribute object) it reads and reads
// its fields when asked, so it shows the item as it is now: computing the
// item again changes what an existing view shows. Each attribute keeps the
// item's difference between "never written" and "written": an accessor
// answers std::nullopt for an attribute the component never wrote. Where the
// component may write Nothing, the written value is itself optional (a
// reference) or a list that may be Nothing (List::IsNothing). An attribute
// object the host did not make (a foreign entry in a list) reads as one on
// which nothing was written.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/items.h"
#include "host/types.h"
#include "refhost/host.h"
#include "refhost/items.h"

namespace refhost::view {

// A reference that names something.
struct Reference {
  std::string name;
  host::ItemKind kind = host::ItemKind::Variable;
  friend bool operator==(const Reference&, const Reference&) = default;
};

// The name and kind of a reference; nullopt for Nothing or an empty reference.
std::optional<Reference> ReferenceTo(const host::ItemRefPtr& reference);

// A list attribute, each element read as a view `V`; a default-made List is
// Nothing and has no elements.
// Loop over `view.Entries().value_or(MenuEntries())` or over a named copy:
// a range-for over `.value()` of the returned optional uses it after it ends.
template <class T, class V>
class List {
 public:
  using Make = V (*)(const std::shared_ptr<T>&);

  List() = default;
  List(std::shared_ptr<host::List<T>> list, Make make) : list_(std::move(list)), make_(make) {}

  bool IsNothing() const { return !list_; }
  std::int32_t Count() const { return list_ ? list_->Count() : 0; }
  bool Empty() const { return Count() == 0; }
  V operator[](std::int32_t index) const { return make_(list_->Item(index)); }
  V Back() const { return (*this)[Count() - 1]; }

  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = V;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = V;
    Iterator(const List* list, std::int32_t at) : list_(list), at_(at) {}
    V operator*() const { return (*list_)[at_]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

   private:
    const List* list_;
    std::int32_t at_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, Count()}; }

 private:
  std::shared_ptr<host::List<T>> list_;
  Make make_ = nullptr;
};

// A list of references: each element nullopt when it is Nothing or empty.
using References = List<host::ItemRef, std::optional<Reference>>;
References ReferencesOf(const host::ItemRefListPtr& list);

// ---- attribute objects ----

class EnumEntry {
 public:
  explicit EnumEntry(const host::EnumEntryPtr& entry);
  std::optional<std::int32_t> Value() const;
  std::optional<std::string> Description() const;
  std::optional<std::string> Help() const;

 private:
  std::shared_ptr<const refhost::EnumEntry> entry_;
};

class OutputClass {
 public:
  explicit OutputClass(const host::OutputClassPtr& output_class);
  std::optional<std::int32_t> Kind() const;
  // The flags that are set, ascending; nullopt before any flag was written.
  std::optional<std::vector<std::int32_t>> Flags() const;

 private:
  std::shared_ptr<const refhost::OutputClass> class_;
};
using OutputClasses = List<host::OutputClass, OutputClass>;

// The status classes of a bit: the set classes, and the output classes
// when they were written.
struct StatusClasses {
  std::vector<std::int32_t> classes;
  std::optional<OutputClasses> output_classes;
};

class BitEnumEntry {
 public:
  explicit BitEnumEntry(const host::BitEnumEntryPtr& entry);
  std::optional<std::int32_t> Value() const;
  std::optional<std::string> Description() const;
  std::optional<std::string> Help() const;
  // Written Nothing (or a set the host did not make) reads as nullopt inside.
  std::optional<std::optional<StatusClasses>> Status() const;

 private:
  std::shared_ptr<const refhost::BitEnumEntry> entry_;
};

class Type {
 public:
  explicit Type(const host::VariableTypePtr& type);
  std::optional<std::int32_t> Kind() const;
  std::optional<std::int16_t> Size() const;
  std::optional<host::Variant> ScalingFactor() const;
  std::optional<std::string> DisplayFormat() const;
  std::optional<std::string> EditFormat() const;
  std::optional<std::int16_t> ArithmeticFlag() const;
  // The range limits by range index; empty when none was written.
  const std::map<std::int32_t, host::Variant>& MinValues() const;
  const std::map<std::int32_t, host::Variant>& MaxValues() const;
  std::optional<host::Variant> MinValue(std::int32_t index) const;
  std::optional<host::Variant> MaxValue(std::int32_t index) const;
  std::optional<std::int32_t> MaxEnumValue() const;
  std::optional<std::int32_t> MaxBitValue() const;
  // In the order the component added them, each value (bit) once.
  std::vector<EnumEntry> EnumEntries() const;
  std::vector<BitEnumEntry> BitEnumEntries() const;
  // The array an index variable indexes (nullopt inside for Nothing).
  std::optional<std::optional<Reference>> IndexedArray() const;
  // The values an index variable takes (nullopt inside for Nothing).
  std::optional<std::optional<std::vector<host::Variant>>> IndexValues() const;

 private:
  std::shared_ptr<const refhost::VariableType> type_;
};

class DataItem {
 public:
  explicit DataItem(const host::DataItemPtr& item);
  std::optional<host::DataItemType> Type() const;
  std::optional<std::optional<view::Reference>> Reference() const;
  std::optional<host::Variant> ConstantValue() const;
  std::optional<std::int32_t> Mask() const;
  std::optional<bool> IsIndex() const;
  std::optional<bool> IsInfo() const;
  // The variable the item carries; nullopt for a constant, an empty
  // reference or a reference to something else.
  std::optional<std::string> Variable() const;

 private:
  std::shared_ptr<const refhost::DataItem> item_;
};
using DataItems = List<host::DataItem, DataItem>;

class Transaction {
 public:
  explicit Transaction(const host::TransactionPtr& transaction);
  std::optional<std::int32_t> Number() const;
  std::optional<DataItems> RequestItems() const;
  std::optional<DataItems> ReplyItems() const;

 private:
  std::shared_ptr<const refhost::Transaction> transaction_;
};
using Transactions = List<host::Transaction, Transaction>;

class ResponseCode {
 public:
  explicit ResponseCode(const host::ResponseCodePtr& code);
  std::optional<std::int32_t> Value() const;
  std::optional<host::ResponseCodeType> Type() const;
  std::optional<std::string> Description() const;
  std::optional<std::string> Help() const;

 private:
  std::shared_ptr<const refhost::ResponseCode> code_;
};
using ResponseCodes = List<host::ResponseCode, ResponseCode>;

class MenuEntry {
 public:
  explicit MenuEntry(const host::MenuEntryPtr& entry);
  std::optional<std::optional<view::Reference>> Reference() const;
  // The qualifiers that are set, ascending; nullopt before any was written.
  std::optional<std::vector<std::int32_t>> Qualifiers() const;
  // One qualifier (0: display value, 1: read-only); unwritten ones are false.
  bool Qualifier(std::int32_t index) const;

 private:
  std::shared_ptr<const refhost::MenuEntry> entry_;
};
using MenuEntries = List<host::MenuEntry, MenuEntry>;

class ArrayElement {
 public:
  explicit ArrayElement(const host::ArrayElementPtr& element);
  std::optional<std::int16_t> Index() const;
  std::optional<std::optional<view::Reference>> Reference() const;
  std::optional<std::string> Description() const;
  std::optional<std::string> Help() const;

 private:
  std::shared_ptr<const refhost::ArrayElement> element_;
};
using ArrayElements = List<host::ArrayElement, ArrayElement>;

class CollectionMember {
 public:
  explicit CollectionMember(const host::CollectionMemberPtr& member);
  std::optional<std::string> Name() const;
  std::optional<std::optional<view::Reference>> Reference() const;
  std::optional<std::string> Description() const;
  std::optional<std::string> Help() const;

 private:
  std::shared_ptr<const refhost::CollectionMember> member_;
};
using CollectionMembers = List<host::CollectionMember, CollectionMember>;

// ---- registered items ----

// An action list: the methods it names, in order (an empty reference as
// nullopt); a list written as Nothing has no methods and IsNothing().
using Actions = References;

class Variable {
 public:
  using Item = VariableItem;
  static constexpr host::ItemKind kKind = host::ItemKind::Variable;
  explicit Variable(std::shared_ptr<const VariableItem> item);

  std::optional<std::string> Label() const;
  std::optional<std::string> Help() const;
  // The class flags that are set, ascending; nullopt before any was written.
  std::optional<std::vector<std::int32_t>> ClassFlags() const;
  bool InClass(std::int32_t index) const;
  std::optional<bool> WriteHandling() const;
  std::optional<bool> ReadHandling() const;
  // Writing is forbidden: the write handling was written false.
  bool WriteForbidden() const { return WriteHandling() == false; }
  // The validity the component wrote on the item (not the answer of the
  // validity operation, see Host::ComputeValidity).
  std::optional<bool> Validity() const;
  std::optional<std::string> ConstantUnit() const;
  std::optional<Actions> PreEditActions() const;
  std::optional<Actions> PostEditActions() const;
  std::optional<Actions> PostReadActions() const;
  std::optional<Actions> PostWriteActions() const;
  // The method names of an action list, in order, empty references left out.
  static std::vector<std::string> MethodNames(const std::optional<Actions>& actions);
  const host::Variant& Value() const;
  // The type, once the component wrote anything on it or installed one of
  // its own; nullopt while it is as the host made it.
  std::optional<view::Type> Type() const;

 private:
  std::shared_ptr<const VariableItem> item_;
};

class Command {
 public:
  using Item = CommandItem;
  static constexpr host::ItemKind kKind = host::ItemKind::Command;
  explicit Command(std::shared_ptr<const CommandItem> item);

  std::optional<std::int32_t> Number() const;
  std::optional<host::CommandOperation> Operation() const;
  Transactions TransactionList() const;
  std::optional<ResponseCodes> ResponseCodeList() const;

 private:
  std::shared_ptr<const CommandItem> item_;
};

class Menu {
 public:
  using Item = MenuItem;
  static constexpr host::ItemKind kKind = host::ItemKind::Menu;
  explicit Menu(std::shared_ptr<const MenuItem> item);

  std::optional<std::string> Label() const;
  std::optional<MenuEntries> Entries() const;

 private:
  std::shared_ptr<const MenuItem> item_;
};

class Method {
 public:
  using Item = MethodItem;
  static constexpr host::ItemKind kKind = host::ItemKind::Method;
  explicit Method(std::shared_ptr<const MethodItem> item);

  std::optional<std::string> Label() const;
  std::optional<std::string> Help() const;
  std::optional<std::vector<std::int32_t>> ClassFlags() const;

 private:
  std::shared_ptr<const MethodItem> item_;
};

class Array {
 public:
  using Item = ArrayItem;
  static constexpr host::ItemKind kKind = host::ItemKind::Array;
  explicit Array(std::shared_ptr<const ArrayItem> item);

  std::optional<ArrayElements> Elements() const;

 private:
  std::shared_ptr<const ArrayItem> item_;
};

class Collection {
 public:
  using Item = CollectionItem;
  static constexpr host::ItemKind kKind = host::ItemKind::Collection;
  explicit Collection(std::shared_ptr<const CollectionItem> item);

  std::optional<std::string> Label() const;
  std::optional<CollectionMembers> Members() const;

 private:
  std::shared_ptr<const CollectionItem> item_;
};

class UnitRelation {
 public:
  using Item = refhost::UnitRelation;
  static constexpr host::ItemKind kKind = host::ItemKind::UnitRelation;
  explicit UnitRelation(std::shared_ptr<const refhost::UnitRelation> item);

  std::optional<std::optional<Reference>> UnitVariable() const;
  std::optional<References> DependentItems() const;

 private:
  std::shared_ptr<const refhost::UnitRelation> item_;
};

class RefreshRelation {
 public:
  using Item = refhost::RefreshRelation;
  static constexpr host::ItemKind kKind = host::ItemKind::RefreshRelation;
  explicit RefreshRelation(std::shared_ptr<const refhost::RefreshRelation> item);

  std::optional<References> RefreshItems() const;
  std::optional<References> TriggerItems() const;

 private:
  std::shared_ptr<const refhost::RefreshRelation> item_;
};

// The view of a registered item of that kind, computed now: `Computed<Variable>(host,
// "tag")`. An unregistered item raises kNotFound.
template <class V>
V Computed(Host& host, const std::string& name) {
  return V(host::Query<typename V::Item>(host.Compute(name, V::kKind), "Computed view"));
}

// The view of an item as it is, without computing it.
template <class V>
V Of(const host::ModelItemPtr& item) {
  return V(host::Query<typename V::Item>(item, "Item view"));
}

}  // namespace refhost::view
