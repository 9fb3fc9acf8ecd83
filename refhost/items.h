// Item and attribute objects of the reference host.
//
// Every attribute the component can write is kept as a public field that
// tells whether it was ever written: std::nullopt means "never written", an
// engaged optional holding an empty text or a null pointer means "written
// empty" or "written Nothing". The model export relies on that difference.
//
// References handed to a setter are copied: an attribute keeps the name and
// kind it was given even if the component later reassigns its ItemRef. Lists
// are kept as the very objects handed over, because the component fills some
// of them after installing them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

#include "host/items.h"
#include "host/lists.h"
#include "host/types.h"
#include "refhost/lists.h"

namespace refhost {

constexpr std::int32_t kVariableClassFlags = 13;
constexpr std::int32_t kMethodClassFlags = 11;
constexpr std::int32_t kOutputClassFlags = 2;
constexpr std::int32_t kHandlingWrite = 0;
constexpr std::int32_t kHandlingRead = 1;

class ItemRef final : public host::ItemRef {
 public:
  ItemRef() = default;
  ItemRef(std::string name, host::ItemKind kind);

  void Assign(const std::string& name, host::ItemKind kind) override;
  std::string Name() const override { return name_; }
  host::ItemKind Kind() const override { return kind_; }
  bool Assigned() const { return assigned_; }

  // A new reference with the same name and kind, or Nothing for Nothing.
  static host::ItemRefPtr Copy(const host::ItemRefPtr& reference);
  // Nothing, a reference never assigned, or one assigned an empty name.
  static bool IsEmpty(const host::ItemRefPtr& reference);

 private:
  std::string name_;
  host::ItemKind kind_ = host::ItemKind::Variable;
  bool assigned_ = false;
};

// A fixed number of flags, addressed 0-based; any other index raises.
class FlagSet final : public host::FlagSet {
 public:
  explicit FlagSet(std::int32_t count);

  void Flag(std::int32_t index, bool value) override;
  bool Flag(std::int32_t index) const override;

  std::int32_t Count() const { return static_cast<std::int32_t>(flags_.size()); }
  // True once any flag has been written, even to false.
  bool Written() const { return written_; }
  // The indices of the flags that are true, ascending.
  std::vector<std::int32_t> SetIndices() const;

 private:
  std::size_t Checked(std::int32_t index) const;

  std::vector<bool> flags_;
  bool written_ = false;
};

// Flags whose number the framework leaves open (status classes, menu
// qualifiers): any index from 0 up, unwritten flags are false.
class FlagMap {
 public:
  void Set(std::int32_t index, bool value, const char* source);
  bool Get(std::int32_t index) const;
  bool Written() const { return !flags_.empty(); }
  std::vector<std::int32_t> SetIndices() const;

 private:
  std::map<std::int32_t, bool> flags_;
};

// ---- registered items ----

class VariableItem;
class MethodItem;
class ArrayItem;
class CollectionItem;

// What every registered item shares: its binding and its ModelItem view,
// which is the item object itself.
class ItemBase : public virtual host::ModelItem, public std::enable_shared_from_this<ItemBase> {
 public:
  // A copy of the bound reference, or Nothing before the item is bound.
  host::ItemRefPtr Reference() const override;
  host::VariableItemPtr AsVariable() const override;
  host::MethodItemPtr AsMethod() const override;
  host::ArrayItemPtr AsArray() const override;
  host::CollectionItemPtr AsCollection() const override;

  bool Bound() const { return bound_.has_value(); }
  const std::string& BoundName() const;
  host::ItemKind BoundKind() const;

  // Forgets everything the item was told after it was bound (its attributes,
  // a variable's value, a method's validity): it is again a new item of its
  // class, bound as before.
  void Reset();

 protected:
  ItemBase() = default;
  void BindTo(const host::ItemRefPtr& reference, const char* source);
  host::ModelItemPtr View();
  // Gives the item the state of a new item of its class, but for what it
  // was bound with; Reset keeps the binding itself.
  virtual void Renew() = 0;

 private:
  template <class T>
  std::shared_ptr<T> Typed() const;

  std::optional<std::pair<std::string, host::ItemKind>> bound_;
};

// The two numbers some bind operations take besides the reference.
struct BindArguments {
  std::int32_t a = 0;
  std::int32_t b = 0;
};

// An action list with the two numbers passed along with it.
struct ActionList {
  host::ItemRefListPtr methods;
  std::int32_t a = 0;
  std::int32_t b = 0;
};

// ---- variables ----

class EnumEntry final : public host::EnumEntry {
 public:
  void Value(std::int32_t v) override { value = v; }
  std::int32_t Value() const override { return value.value_or(0); }
  void Description(const std::string& text) override { description = text; }
  std::string Description() const override { return description.value_or(std::string()); }
  void Help(const std::string& text) override { help = text; }

  std::optional<std::int32_t> value;
  std::optional<std::string> description;
  std::optional<std::string> help;
};

class OutputClass final : public host::OutputClass {
 public:
  void Kind(std::int32_t k) override { kind = k; }
  void Flag(std::int32_t index, bool value) override { flags.Flag(index, value); }

  std::optional<std::int32_t> kind;
  FlagSet flags{kOutputClassFlags};
};

class StatusClassSet final : public host::StatusClassSet {
 public:
  void Flag(std::int32_t index, bool value) override {
    flags.Set(index, value, "StatusClassSet.Flag");
  }
  void OutputClasses(const host::OutputClassListPtr& classes) override {
    output_classes = classes;
  }

  FlagMap flags;
  std::optional<host::OutputClassListPtr> output_classes;
};

class BitEnumEntry final : public host::BitEnumEntry {
 public:
  void Value(std::int32_t bit) override { value = bit; }
  void Description(const std::string& text) override { description = text; }
  void Help(const std::string& text) override { help = text; }
  void Actions(const host::ItemRefListPtr& methods) override { actions = methods; }
  void ClassFlags(const host::FlagSetPtr& flags) override { class_flags = flags; }
  void StatusClasses(const host::StatusClassSetPtr& classes) override {
    status_classes = classes;
  }

  std::optional<std::int32_t> value;
  std::optional<std::string> description;
  std::optional<std::string> help;
  std::optional<host::ItemRefListPtr> actions;
  std::optional<host::FlagSetPtr> class_flags;
  std::optional<host::StatusClassSetPtr> status_classes;
};

class VariableType final : public host::VariableType {
 public:
  void Kind(std::int32_t k) override { kind = k; }
  void Size(std::int16_t s) override { size = s; }
  void ScalingFactor(const host::Variant& factor) override { scaling_factor = factor; }
  void DisplayFormat(const std::string& format) override { display_format = format; }
  void EditFormat(const std::string& format) override { edit_format = format; }
  void ArithmeticFlag(std::int16_t flag) override { arithmetic_flag = flag; }
  void MinValue(std::int32_t index, const host::Variant& value) override;
  void MaxValue(std::int32_t index, const host::Variant& value) override;
  void MaxEnumValue(std::int32_t value) override { max_enum_value = value; }
  void MaxBitValue(std::int32_t bit) override { max_bit_value = bit; }
  void AddEnumEntry(std::int32_t value, const host::EnumEntryPtr& entry) override;
  void AddBitEnumEntry(std::int32_t bit, const host::BitEnumEntryPtr& entry) override;
  host::EnumEntryPtr EnumEntry(std::int32_t value) const override;
  void IndexedArray(const host::ArrayItemPtr& array) override { indexed_array = array; }
  void IndexValues(const host::IndexValueListPtr& values) override { index_values = values; }

  // True once the component wrote anything on this type.
  bool AnyWritten() const;

  std::optional<std::int32_t> kind;
  std::optional<std::int16_t> size;
  std::optional<host::Variant> scaling_factor;
  std::optional<std::string> display_format;
  std::optional<std::string> edit_format;
  std::optional<std::int16_t> arithmetic_flag;
  std::map<std::int32_t, host::Variant> min_values;  // by range index
  std::map<std::int32_t, host::Variant> max_values;
  std::optional<std::int32_t> max_enum_value;
  std::optional<std::int32_t> max_bit_value;
  // Keyed by the value (bit) passed to Add...; each key once, in the order of
  // its first insertion.
  std::vector<std::pair<std::int32_t, host::EnumEntryPtr>> enum_entries;
  std::vector<std::pair<std::int32_t, host::BitEnumEntryPtr>> bit_enum_entries;
  std::optional<host::ArrayItemPtr> indexed_array;
  std::optional<host::IndexValueListPtr> index_values;

 private:
  // Where each key sits in enum_entries and bit_enum_entries: a code table
  // of hundreds of entries is filled again at every computation.
  std::unordered_map<std::int32_t, std::size_t> enum_positions_;
  std::unordered_map<std::int32_t, std::size_t> bit_positions_;
};

class VariableItem final : public ItemBase, public host::VariableItem {
 public:
  // A new variable has a type of its own, 13 cleared class flags, an Empty
  // value and is valid.
  VariableItem();

  void Bind(const host::ItemRefPtr& reference) override;
  host::ModelItemPtr AsModelItem() override { return View(); }

  void Label(const std::string& text) override { label = text; }
  void Help(const std::string& text) override { help = text; }
  host::FlagSetPtr ClassFlags() override { return class_flags; }
  void Handling(std::int32_t index, bool value) override;
  host::VariableTypePtr Type() override { return type; }
  void Type(const host::VariableTypePtr& new_type) override;
  void ConstantUnit(const std::string& text) override { constant_unit = text; }
  void PreEditActions(const host::ItemRefListPtr& methods, std::int32_t a,
                      std::int32_t b) override {
    pre_edit_actions = ActionList{methods, a, b};
  }
  void PostEditActions(const host::ItemRefListPtr& methods, std::int32_t a,
                       std::int32_t b) override {
    post_edit_actions = ActionList{methods, a, b};
  }
  void PostReadActions(const host::ItemRefListPtr& methods, std::int32_t a,
                       std::int32_t b) override {
    post_read_actions = ActionList{methods, a, b};
  }
  void PostWriteActions(const host::ItemRefListPtr& methods, std::int32_t a,
                        std::int32_t b) override {
    post_write_actions = ActionList{methods, a, b};
  }
  bool Validity() const override { return validity.value_or(true); }
  void Validity(bool valid) override { validity = valid; }
  host::Variant Value() const override { return value; }

  // Host side: the variable's current value.
  void SetValue(host::Variant new_value) { value = std::move(new_value); }

  std::optional<std::string> label;
  std::optional<std::string> help;
  std::shared_ptr<FlagSet> class_flags;
  std::array<std::optional<bool>, 2> handling;  // [kHandlingWrite], [kHandlingRead]
  host::VariableTypePtr type;                   // never Nothing
  bool type_replaced = false;                   // the component installed a type of its own
  std::optional<std::string> constant_unit;
  std::optional<ActionList> pre_edit_actions;
  std::optional<ActionList> post_edit_actions;
  std::optional<ActionList> post_read_actions;
  std::optional<ActionList> post_write_actions;
  std::optional<bool> validity;
  host::Variant value;

 private:
  void Renew() override { *this = VariableItem(); }
};

// ---- commands ----

class DataItem final : public host::DataItem {
 public:
  void Type(host::DataItemType t) override { type = t; }
  void Reference(const host::ItemRefPtr& ref) override { reference = ItemRef::Copy(ref); }
  void ConstantValue(const host::Variant& v) override { constant_value = v; }
  void Mask(std::int32_t m) override { mask = m; }
  void IsIndex(bool v) override { is_index = v; }
  void IsInfo(bool v) override { is_info = v; }

  std::optional<host::DataItemType> type;
  std::optional<host::ItemRefPtr> reference;
  std::optional<host::Variant> constant_value;
  std::optional<std::int32_t> mask;
  std::optional<bool> is_index;
  std::optional<bool> is_info;
};

class Transaction final : public host::Transaction {
 public:
  void Number(std::int32_t n) override { number = n; }
  void RequestItems(const host::DataItemListPtr& items) override { request_items = items; }
  void ReplyItems(const host::DataItemListPtr& items) override { reply_items = items; }

  std::optional<std::int32_t> number;
  std::optional<host::DataItemListPtr> request_items;
  std::optional<host::DataItemListPtr> reply_items;
};

class ResponseCode final : public host::ResponseCode {
 public:
  void Value(std::int32_t v) override { value = v; }
  void Type(host::ResponseCodeType t) override { type = t; }
  void Description(const std::string& text) override { description = text; }
  void Help(const std::string& text) override { help = text; }

  std::optional<std::int32_t> value;
  std::optional<host::ResponseCodeType> type;
  std::optional<std::string> description;
  std::optional<std::string> help;
};

class CommandItem final : public ItemBase, public host::CommandItem {
 public:
  // A new command owns an empty transaction list.
  CommandItem();

  void Bind(const host::ItemRefPtr& reference, std::int32_t a, std::int32_t b) override;
  host::ModelItemPtr AsModelItem() override { return View(); }
  void Number(std::int32_t n) override { number = n; }
  void Operation(host::CommandOperation op) override { operation = op; }
  host::TransactionListPtr Transactions() override { return transactions; }
  void ResponseCodes(const host::ResponseCodeListPtr& codes) override { response_codes = codes; }

  std::optional<BindArguments> bind_arguments;
  std::optional<std::int32_t> number;
  std::optional<host::CommandOperation> operation;
  std::shared_ptr<List<host::Transaction>> transactions;
  std::optional<host::ResponseCodeListPtr> response_codes;

 private:
  void Renew() override {
    const auto bound_with = bind_arguments;
    *this = CommandItem();
    bind_arguments = bound_with;
  }
};

// ---- menus ----

class MenuEntry final : public host::MenuEntry {
 public:
  void Reference(const host::ItemRefPtr& ref) override { reference = ItemRef::Copy(ref); }
  void Qualifier(std::int32_t index, bool value) override {
    qualifiers.Set(index, value, "MenuEntry.Qualifier");
  }

  std::optional<host::ItemRefPtr> reference;
  FlagMap qualifiers;
};

class MenuItem final : public ItemBase, public host::MenuItem {
 public:
  void Bind(const host::ItemRefPtr& reference) override;
  host::ModelItemPtr AsModelItem() override { return View(); }
  void Label(const std::string& text) override { label = text; }
  void Entries(const host::MenuEntryListPtr& list) override { entries = list; }

  std::optional<std::string> label;
  std::optional<host::MenuEntryListPtr> entries;

 private:
  void Renew() override { *this = MenuItem(); }
};

// ---- relations ----

class RefreshRelation final : public ItemBase, public host::RefreshRelation {
 public:
  void Bind(const host::ItemRefPtr& reference, std::int32_t a, std::int32_t b) override;
  host::ModelItemPtr AsModelItem() override { return View(); }
  void RefreshItems(const host::RelationMemberListPtr& items) override { refresh_items = items; }
  host::RelationMemberListPtr RefreshItems() override { return refresh_items.value_or(nullptr); }
  void TriggerItems(const host::RelationMemberListPtr& items) override { trigger_items = items; }
  host::RelationMemberListPtr TriggerItems() override { return trigger_items.value_or(nullptr); }

  std::optional<BindArguments> bind_arguments;
  std::optional<host::RelationMemberListPtr> refresh_items;
  std::optional<host::RelationMemberListPtr> trigger_items;

 private:
  void Renew() override {
    const auto bound_with = bind_arguments;
    *this = RefreshRelation();
    bind_arguments = bound_with;
  }
};

class UnitRelation final : public ItemBase, public host::UnitRelation {
 public:
  void Bind(const host::ItemRefPtr& reference, std::int32_t a, std::int32_t b) override;
  host::ModelItemPtr AsModelItem() override { return View(); }
  void UnitVariable(const host::ItemRefPtr& variable) override {
    unit_variable = ItemRef::Copy(variable);
  }
  void DependentItems(const host::RelationMemberListPtr& items) override {
    dependent_items = items;
  }
  host::RelationMemberListPtr DependentItems() override {
    return dependent_items.value_or(nullptr);
  }

  std::optional<BindArguments> bind_arguments;
  std::optional<host::ItemRefPtr> unit_variable;
  std::optional<host::RelationMemberListPtr> dependent_items;

 private:
  void Renew() override {
    const auto bound_with = bind_arguments;
    *this = UnitRelation();
    bind_arguments = bound_with;
  }
};

// ---- arrays and collections ----

class ArrayElement final : public host::ArrayElement {
 public:
  void Index(std::int16_t i) override { index = i; }
  std::int16_t Index() const override { return index.value_or(0); }
  void Reference(const host::ItemRefPtr& ref) override { reference = ItemRef::Copy(ref); }
  void Description(const std::string& text) override { description = text; }
  void Help(const std::string& text) override { help = text; }

  std::optional<std::int16_t> index;
  std::optional<host::ItemRefPtr> reference;
  std::optional<std::string> description;
  std::optional<std::string> help;
};

class ArrayItem final : public ItemBase, public host::ArrayItem {
 public:
  void Bind(const host::ItemRefPtr& reference) override;
  host::ModelItemPtr AsModelItem() override { return View(); }
  void Elements(const host::ArrayElementListPtr& list) override { elements = list; }
  host::ArrayElementListPtr Elements() override { return elements.value_or(nullptr); }

  std::optional<host::ArrayElementListPtr> elements;

 private:
  void Renew() override { *this = ArrayItem(); }
};

class CollectionMember final : public host::CollectionMember {
 public:
  void Name(const std::string& text) override { name = text; }
  void Reference(const host::ItemRefPtr& ref) override { reference = ItemRef::Copy(ref); }
  void Description(const std::string& text) override { description = text; }
  void Help(const std::string& text) override { help = text; }

  std::optional<std::string> name;
  std::optional<host::ItemRefPtr> reference;
  std::optional<std::string> description;
  std::optional<std::string> help;
};

class CollectionItem final : public ItemBase, public host::CollectionItem {
 public:
  void Bind(const host::ItemRefPtr& reference) override;
  host::ModelItemPtr AsModelItem() override { return View(); }
  void Label(const std::string& text) override { label = text; }
  void Members(const host::CollectionMemberListPtr& list) override { members = list; }

  std::optional<std::string> label;
  std::optional<host::CollectionMemberListPtr> members;

 private:
  void Renew() override { *this = CollectionItem(); }
};

// ---- methods ----

class MethodItem final : public ItemBase, public host::MethodItem {
 public:
  // A new method has 11 cleared class flags and is valid.
  MethodItem();

  void Bind(const host::ItemRefPtr& reference) override;
  host::ModelItemPtr AsModelItem() override { return View(); }
  void Label(const std::string& text) override { label = text; }
  void Help(const std::string& text) override { help = text; }
  host::MethodFlagSetPtr ClassFlags() override { return class_flags; }
  bool Validity() const override { return validity; }

  // Host side: the method's validity.
  void SetValidity(bool valid) { validity = valid; }

  std::optional<std::string> label;
  std::optional<std::string> help;
  std::shared_ptr<FlagSet> class_flags;
  bool validity = true;

 private:
  void Renew() override { *this = MethodItem(); }
};

}  // namespace refhost
