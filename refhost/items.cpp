/*
 * Holds the logic behind the item objects: references, flag sets, the binding that items share
 * through ItemBase, and the setters that need a check. Each item's Bind goes through BindTo, which
 * keeps name and kind by value, and Reference builds a fresh ItemRef from them. Reset swaps in the
 * state of a new item and puts the binding back. Setters check an index or a required pointer
 * before they change a field, so a call that throws there leaves the object as it was.
 */
#include "refhost/items.h"

#include <algorithm>

namespace refhost {

// ---- ItemRef ----

ItemRef::ItemRef(std::string name, host::ItemKind kind)
    : name_(std::move(name)), kind_(kind), assigned_(true) {}

void ItemRef::Assign(const std::string& name, host::ItemKind kind) {
  name_ = name;
  kind_ = kind;
  assigned_ = true;
}

host::ItemRefPtr ItemRef::Copy(const host::ItemRefPtr& reference) {
  if (!reference) return nullptr;
  auto copy = std::make_shared<ItemRef>();
  const auto* ours = dynamic_cast<const ItemRef*>(reference.get());
  // An unassigned ItemRef gives an unassigned copy, while one assigned an empty name gives an
  // assigned copy. Another implementation of host::ItemRef cannot be asked, so it counts as
  // assigned.
  if (ours == nullptr || ours->Assigned()) copy->Assign(reference->Name(), reference->Kind());
  return copy;
}

bool ItemRef::IsEmpty(const host::ItemRefPtr& reference) {
  if (!reference) return true;
  const auto* ours = dynamic_cast<const ItemRef*>(reference.get());
  if (ours != nullptr && !ours->Assigned()) return true;
  return reference->Name().empty();
}

// ---- flags ----

FlagSet::FlagSet(std::int32_t count) : flags_(static_cast<std::size_t>(std::max(count, 0))) {}

std::size_t FlagSet::Checked(std::int32_t index) const {
  if (index < 0 || index >= Count())
    ThrowOutOfRange("FlagSet.Flag", "Flag index " + std::to_string(index) +
                                        " is outside 0.." + std::to_string(Count() - 1));
  return static_cast<std::size_t>(index);
}

void FlagSet::Flag(std::int32_t index, bool value) {
  // Checked runs before written_ is set, so a rejected index does not mark the set as written.
  flags_[Checked(index)] = value;
  written_ = true;
}

bool FlagSet::Flag(std::int32_t index) const { return flags_[Checked(index)]; }

std::vector<std::int32_t> FlagSet::SetIndices() const {
  std::vector<std::int32_t> set;
  for (std::size_t i = 0; i < flags_.size(); ++i)
    if (flags_[i]) set.push_back(static_cast<std::int32_t>(i));
  return set;
}

void FlagMap::Set(std::int32_t index, bool value, const char* source) {
  if (index < 0) ThrowOutOfRange(source, "Negative flag index " + std::to_string(index));
  // Writing false still stores an entry, so Written turns true although Get answers as it does for
  // an unwritten index.
  flags_[index] = value;
}

bool FlagMap::Get(std::int32_t index) const {
  const auto found = flags_.find(index);
  return found != flags_.end() && found->second;
}

std::vector<std::int32_t> FlagMap::SetIndices() const {
  std::vector<std::int32_t> set;
  for (const auto& [index, value] : flags_)
    if (value) set.push_back(index);
  return set;
}

// ---- ItemBase ----

host::ItemRefPtr ItemBase::Reference() const {
  if (!bound_) return nullptr;
  return std::make_shared<ItemRef>(bound_->first, bound_->second);
}

template <class T>
std::shared_ptr<T> ItemBase::Typed() const {
  // shared_from_this throws std::bad_weak_ptr unless a shared_ptr owns the item. The cast goes
  // across from ItemBase to the host interface and gives null for an item of another class;
  // otherwise the result shares ownership of the same object.
  return std::dynamic_pointer_cast<T>(std::const_pointer_cast<ItemBase>(shared_from_this()));
}

host::VariableItemPtr ItemBase::AsVariable() const { return Typed<host::VariableItem>(); }
host::MethodItemPtr ItemBase::AsMethod() const { return Typed<host::MethodItem>(); }
host::ArrayItemPtr ItemBase::AsArray() const { return Typed<host::ArrayItem>(); }
host::CollectionItemPtr ItemBase::AsCollection() const { return Typed<host::CollectionItem>(); }

// The result refers into the binding, so binding again or Reset invalidates it. kNone is static so
// that an unbound item can return a reference as well.
const std::string& ItemBase::BoundName() const {
  static const std::string kNone;
  return bound_ ? bound_->first : kNone;
}

host::ItemKind ItemBase::BoundKind() const {
  return bound_ ? bound_->second : host::ItemKind::Variable;
}

void ItemBase::BindTo(const host::ItemRefPtr& reference, const char* source) {
  host::Require(reference, source);
  bound_.emplace(reference->Name(), reference->Kind());
}

host::ModelItemPtr ItemBase::View() { return shared_from_this(); }

void ItemBase::Reset() {
  // Renew assigns a whole new item over this one, including an empty bound_, so the binding has to
  // be moved out first. Assignment leaves the weak pointer of enable_shared_from_this alone, so
  // shared_from_this keeps working afterwards.
  auto bound = std::move(bound_);
  Renew();
  bound_ = std::move(bound);
}

// ---- variables ----

void VariableType::MinValue(std::int32_t index, const host::Variant& value) {
  if (index < 0) ThrowOutOfRange("VariableType.MinValue", "Negative range index");
  min_values[index] = value;
}

void VariableType::MaxValue(std::int32_t index, const host::Variant& value) {
  if (index < 0) ThrowOutOfRange("VariableType.MaxValue", "Negative range index");
  max_values[index] = value;
}

namespace {

// Replaces the entry held for `key`, or appends a new one.
template <class Entry>
void Put(std::vector<std::pair<std::int32_t, Entry>>& entries,
         std::unordered_map<std::int32_t, std::size_t>& positions, std::int32_t key, const Entry& entry) {
  // entries.size() is the position a new entry would take, and try_emplace stores it only for a
  // new key. Adding keys 5, 9, 5 records 5 at 0 and 9 at 1; the third call then replaces entry 0.
  // The positions hold only while no other code removes or reorders entries.
  const auto [found, added] = positions.try_emplace(key, entries.size());
  if (added)
    entries.emplace_back(key, entry);
  else
    entries[found->second].second = entry;
}

}  // namespace

void VariableType::AddEnumEntry(std::int32_t value, const host::EnumEntryPtr& entry) {
  Put(enum_entries, enum_positions_, value, host::Require(entry, "VariableType.AddEnumEntry"));
}

void VariableType::AddBitEnumEntry(std::int32_t bit, const host::BitEnumEntryPtr& entry) {
  Put(bit_enum_entries, bit_positions_, bit, host::Require(entry, "VariableType.AddBitEnumEntry"));
}

host::EnumEntryPtr VariableType::EnumEntry(std::int32_t value) const {
  const auto found = enum_positions_.find(value);
  return found == enum_positions_.end() ? nullptr : enum_entries[found->second].second;
}

// An engaged optional counts whatever it holds, so a size of 0 or a null indexed array is enough.
bool VariableType::AnyWritten() const {
  return kind || size || scaling_factor || display_format || edit_format || arithmetic_flag ||
         !min_values.empty() || !max_values.empty() || max_enum_value || max_bit_value ||
         !enum_entries.empty() || !bit_enum_entries.empty() || indexed_array || index_values;
}

VariableItem::VariableItem()
    : class_flags(std::make_shared<FlagSet>(kVariableClassFlags)),
      type(std::make_shared<VariableType>()) {}

void VariableItem::Bind(const host::ItemRefPtr& reference) {
  BindTo(reference, "VariableItem.Bind");
}

void VariableItem::Handling(std::int32_t index, bool flag) {
  if (index != kHandlingWrite && index != kHandlingRead)
    ThrowOutOfRange("VariableItem.Handling", "Handling index " + std::to_string(index) +
                                                 " is neither 0 (write) nor 1 (read)");
  handling[static_cast<std::size_t>(index)] = flag;
}

void VariableItem::Type(const host::VariableTypePtr& new_type) {
  type = host::Require(new_type, "VariableItem.Type");
  // Set even when the current type object is handed back; Reset clears it by assigning a new
  // VariableItem.
  type_replaced = true;
}

// ---- commands, menus, relations, arrays, collections, methods ----

CommandItem::CommandItem() : transactions(std::make_shared<List<host::Transaction>>()) {}

void CommandItem::Bind(const host::ItemRefPtr& reference, std::int32_t a, std::int32_t b) {
  BindTo(reference, "CommandItem.Bind");
  // These numbers lie outside bound_, so Reset does not preserve them itself; Renew carries them
  // over.
  bind_arguments = BindArguments{a, b};
}

void MenuItem::Bind(const host::ItemRefPtr& reference) { BindTo(reference, "MenuItem.Bind"); }

void RefreshRelation::Bind(const host::ItemRefPtr& reference, std::int32_t a, std::int32_t b) {
  BindTo(reference, "RefreshRelation.Bind");
  bind_arguments = BindArguments{a, b};
}

void UnitRelation::Bind(const host::ItemRefPtr& reference, std::int32_t a, std::int32_t b) {
  BindTo(reference, "UnitRelation.Bind");
  bind_arguments = BindArguments{a, b};
}

void ArrayItem::Bind(const host::ItemRefPtr& reference) { BindTo(reference, "ArrayItem.Bind"); }

void CollectionItem::Bind(const host::ItemRefPtr& reference) {
  BindTo(reference, "CollectionItem.Bind");
}

// Reset builds a new set here too, so a pointer taken earlier from ClassFlags no longer reaches
// the item's flags.
MethodItem::MethodItem() : class_flags(std::make_shared<FlagSet>(kMethodClassFlags)) {}

void MethodItem::Bind(const host::ItemRefPtr& reference) { BindTo(reference, "MethodItem.Bind"); }

}  // namespace refhost
