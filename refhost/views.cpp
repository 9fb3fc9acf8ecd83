#include "refhost/views.h"

namespace refhost::view {
namespace {

// The field of an attribute object, or nullopt for an object the host did
// not make.
template <class Object, class T>
std::optional<T> Field(const std::shared_ptr<const Object>& object, std::optional<T> Object::*field) {
  if (!object) return std::nullopt;
  return (*object).*field;
}

std::optional<std::vector<std::int32_t>> Written(const FlagSet& flags) {
  if (!flags.Written()) return std::nullopt;
  return flags.SetIndices();
}

std::optional<std::vector<std::int32_t>> Written(const FlagMap& flags) {
  if (!flags.Written()) return std::nullopt;
  return flags.SetIndices();
}

std::optional<std::optional<Reference>> WrittenReference(const std::optional<host::ItemRefPtr>& reference) {
  if (!reference) return std::nullopt;
  return ReferenceTo(*reference);
}

std::optional<References> WrittenReferences(const std::optional<host::ItemRefListPtr>& list) {
  if (!list) return std::nullopt;
  return ReferencesOf(*list);
}

template <class V, class T>
V Make(const std::shared_ptr<T>& object) {
  return V(object);
}

template <class V, class T>
std::optional<List<T, V>> WrittenList(const std::optional<std::shared_ptr<host::List<T>>>& list) {
  if (!list) return std::nullopt;
  return List<T, V>(*list, &Make<V, T>);
}

std::optional<Actions> WrittenActions(const std::optional<ActionList>& list) {
  if (!list) return std::nullopt;
  return ReferencesOf(list->methods);
}

}  // namespace

std::optional<Reference> ReferenceTo(const host::ItemRefPtr& reference) {
  if (ItemRef::IsEmpty(reference)) return std::nullopt;
  return Reference{reference->Name(), reference->Kind()};
}

References ReferencesOf(const host::ItemRefListPtr& list) { return References(list, &ReferenceTo); }

// ---- attribute objects ----

EnumEntry::EnumEntry(const host::EnumEntryPtr& entry)
    : entry_(std::dynamic_pointer_cast<const refhost::EnumEntry>(entry)) {}
std::optional<std::int32_t> EnumEntry::Value() const { return Field(entry_, &refhost::EnumEntry::value); }
std::optional<std::string> EnumEntry::Description() const {
  return Field(entry_, &refhost::EnumEntry::description);
}
std::optional<std::string> EnumEntry::Help() const { return Field(entry_, &refhost::EnumEntry::help); }

OutputClass::OutputClass(const host::OutputClassPtr& output_class)
    : class_(std::dynamic_pointer_cast<const refhost::OutputClass>(output_class)) {}
std::optional<std::int32_t> OutputClass::Kind() const { return Field(class_, &refhost::OutputClass::kind); }
std::optional<std::vector<std::int32_t>> OutputClass::Flags() const {
  if (!class_) return std::nullopt;
  return Written(class_->flags);
}

BitEnumEntry::BitEnumEntry(const host::BitEnumEntryPtr& entry)
    : entry_(std::dynamic_pointer_cast<const refhost::BitEnumEntry>(entry)) {}
std::optional<std::int32_t> BitEnumEntry::Value() const { return Field(entry_, &refhost::BitEnumEntry::value); }
std::optional<std::string> BitEnumEntry::Description() const {
  return Field(entry_, &refhost::BitEnumEntry::description);
}
std::optional<std::string> BitEnumEntry::Help() const { return Field(entry_, &refhost::BitEnumEntry::help); }
std::optional<std::optional<StatusClasses>> BitEnumEntry::Status() const {
  if (!entry_ || !entry_->status_classes) return std::nullopt;
  const auto classes = std::dynamic_pointer_cast<const StatusClassSet>(*entry_->status_classes);
  if (!classes) return std::optional<StatusClasses>();
  return StatusClasses{classes->flags.SetIndices(), WrittenList<OutputClass>(classes->output_classes)};
}

Type::Type(const host::VariableTypePtr& type) : type_(std::dynamic_pointer_cast<const VariableType>(type)) {}
std::optional<std::int32_t> Type::Kind() const { return Field(type_, &VariableType::kind); }
std::optional<std::int16_t> Type::Size() const { return Field(type_, &VariableType::size); }
std::optional<host::Variant> Type::ScalingFactor() const { return Field(type_, &VariableType::scaling_factor); }
std::optional<std::string> Type::DisplayFormat() const { return Field(type_, &VariableType::display_format); }
std::optional<std::string> Type::EditFormat() const { return Field(type_, &VariableType::edit_format); }
std::optional<std::int16_t> Type::ArithmeticFlag() const { return Field(type_, &VariableType::arithmetic_flag); }

const std::map<std::int32_t, host::Variant>& Type::MinValues() const {
  static const std::map<std::int32_t, host::Variant> none;
  return type_ ? type_->min_values : none;
}
const std::map<std::int32_t, host::Variant>& Type::MaxValues() const {
  static const std::map<std::int32_t, host::Variant> none;
  return type_ ? type_->max_values : none;
}
std::optional<host::Variant> Type::MinValue(std::int32_t index) const {
  const auto at = MinValues().find(index);
  return at == MinValues().end() ? std::nullopt : std::optional(at->second);
}
std::optional<host::Variant> Type::MaxValue(std::int32_t index) const {
  const auto at = MaxValues().find(index);
  return at == MaxValues().end() ? std::nullopt : std::optional(at->second);
}
std::optional<std::int32_t> Type::MaxEnumValue() const { return Field(type_, &VariableType::max_enum_value); }
std::optional<std::int32_t> Type::MaxBitValue() const { return Field(type_, &VariableType::max_bit_value); }

std::vector<EnumEntry> Type::EnumEntries() const {
  std::vector<EnumEntry> entries;
  if (!type_) return entries;
  entries.reserve(type_->enum_entries.size());
  for (const auto& held : type_->enum_entries) entries.emplace_back(held.second);
  return entries;
}

std::vector<BitEnumEntry> Type::BitEnumEntries() const {
  std::vector<BitEnumEntry> entries;
  if (!type_) return entries;
  entries.reserve(type_->bit_enum_entries.size());
  for (const auto& held : type_->bit_enum_entries) entries.emplace_back(held.second);
  return entries;
}

std::optional<std::optional<Reference>> Type::IndexedArray() const {
  if (!type_ || !type_->indexed_array) return std::nullopt;
  const host::ArrayItemPtr& array = *type_->indexed_array;
  if (!array) return std::optional<Reference>();
  return ReferenceTo(array->AsModelItem()->Reference());
}

std::optional<std::optional<std::vector<host::Variant>>> Type::IndexValues() const {
  if (!type_ || !type_->index_values) return std::nullopt;
  const host::IndexValueListPtr& list = *type_->index_values;
  if (!list) return std::optional<std::vector<host::Variant>>();
  std::vector<host::Variant> values;
  values.reserve(static_cast<std::size_t>(list->Count()));
  for (std::int32_t i = 0; i < list->Count(); ++i) values.push_back(list->Item(i));
  return values;
}

DataItem::DataItem(const host::DataItemPtr& item) : item_(std::dynamic_pointer_cast<const refhost::DataItem>(item)) {}
std::optional<host::DataItemType> DataItem::Type() const { return Field(item_, &refhost::DataItem::type); }
std::optional<std::optional<Reference>> DataItem::Reference() const {
  if (!item_) return std::nullopt;
  return WrittenReference(item_->reference);
}
std::optional<host::Variant> DataItem::ConstantValue() const {
  return Field(item_, &refhost::DataItem::constant_value);
}
std::optional<std::int32_t> DataItem::Mask() const { return Field(item_, &refhost::DataItem::mask); }
std::optional<bool> DataItem::IsIndex() const { return Field(item_, &refhost::DataItem::is_index); }
std::optional<bool> DataItem::IsInfo() const { return Field(item_, &refhost::DataItem::is_info); }
std::optional<std::string> DataItem::Variable() const {
  const std::optional<view::Reference> reference = Reference().value_or(std::nullopt);
  if (!reference || reference->kind != host::ItemKind::Variable) return std::nullopt;
  return reference->name;
}

Transaction::Transaction(const host::TransactionPtr& transaction)
    : transaction_(std::dynamic_pointer_cast<const refhost::Transaction>(transaction)) {}
std::optional<std::int32_t> Transaction::Number() const {
  return Field(transaction_, &refhost::Transaction::number);
}
std::optional<DataItems> Transaction::RequestItems() const {
  if (!transaction_) return std::nullopt;
  return WrittenList<DataItem>(transaction_->request_items);
}
std::optional<DataItems> Transaction::ReplyItems() const {
  if (!transaction_) return std::nullopt;
  return WrittenList<DataItem>(transaction_->reply_items);
}

ResponseCode::ResponseCode(const host::ResponseCodePtr& code)
    : code_(std::dynamic_pointer_cast<const refhost::ResponseCode>(code)) {}
std::optional<std::int32_t> ResponseCode::Value() const { return Field(code_, &refhost::ResponseCode::value); }
std::optional<host::ResponseCodeType> ResponseCode::Type() const {
  return Field(code_, &refhost::ResponseCode::type);
}
std::optional<std::string> ResponseCode::Description() const {
  return Field(code_, &refhost::ResponseCode::description);
}
std::optional<std::string> ResponseCode::Help() const { return Field(code_, &refhost::ResponseCode::help); }

MenuEntry::MenuEntry(const host::MenuEntryPtr& entry)
    : entry_(std::dynamic_pointer_cast<const refhost::MenuEntry>(entry)) {}
std::optional<std::optional<Reference>> MenuEntry::Reference() const {
  if (!entry_) return std::nullopt;
  return WrittenReference(entry_->reference);
}
std::optional<std::vector<std::int32_t>> MenuEntry::Qualifiers() const {
  if (!entry_) return std::nullopt;
  return Written(entry_->qualifiers);
}
bool MenuEntry::Qualifier(std::int32_t index) const { return entry_ && entry_->qualifiers.Get(index); }

ArrayElement::ArrayElement(const host::ArrayElementPtr& element)
    : element_(std::dynamic_pointer_cast<const refhost::ArrayElement>(element)) {}
std::optional<std::int16_t> ArrayElement::Index() const { return Field(element_, &refhost::ArrayElement::index); }
std::optional<std::optional<Reference>> ArrayElement::Reference() const {
  if (!element_) return std::nullopt;
  return WrittenReference(element_->reference);
}
std::optional<std::string> ArrayElement::Description() const {
  return Field(element_, &refhost::ArrayElement::description);
}
std::optional<std::string> ArrayElement::Help() const { return Field(element_, &refhost::ArrayElement::help); }

CollectionMember::CollectionMember(const host::CollectionMemberPtr& member)
    : member_(std::dynamic_pointer_cast<const refhost::CollectionMember>(member)) {}
std::optional<std::string> CollectionMember::Name() const {
  return Field(member_, &refhost::CollectionMember::name);
}
std::optional<std::optional<Reference>> CollectionMember::Reference() const {
  if (!member_) return std::nullopt;
  return WrittenReference(member_->reference);
}
std::optional<std::string> CollectionMember::Description() const {
  return Field(member_, &refhost::CollectionMember::description);
}
std::optional<std::string> CollectionMember::Help() const {
  return Field(member_, &refhost::CollectionMember::help);
}

// ---- registered items ----

Variable::Variable(std::shared_ptr<const VariableItem> item) : item_(std::move(item)) {}
std::optional<std::string> Variable::Label() const { return item_->label; }
std::optional<std::string> Variable::Help() const { return item_->help; }
std::optional<std::vector<std::int32_t>> Variable::ClassFlags() const { return Written(*item_->class_flags); }
bool Variable::InClass(std::int32_t index) const { return item_->class_flags->Flag(index); }
std::optional<bool> Variable::WriteHandling() const { return item_->handling[kHandlingWrite]; }
std::optional<bool> Variable::ReadHandling() const { return item_->handling[kHandlingRead]; }
std::optional<bool> Variable::Validity() const { return item_->validity; }
std::optional<std::string> Variable::ConstantUnit() const { return item_->constant_unit; }
std::optional<Actions> Variable::PreEditActions() const { return WrittenActions(item_->pre_edit_actions); }
std::optional<Actions> Variable::PostEditActions() const { return WrittenActions(item_->post_edit_actions); }
std::optional<Actions> Variable::PostReadActions() const { return WrittenActions(item_->post_read_actions); }
std::optional<Actions> Variable::PostWriteActions() const { return WrittenActions(item_->post_write_actions); }
std::vector<std::string> Variable::MethodNames(const std::optional<Actions>& actions) {
  std::vector<std::string> names;
  if (!actions) return names;
  for (const std::optional<Reference>& method : *actions)
    if (method) names.push_back(method->name);
  return names;
}
const host::Variant& Variable::Value() const { return item_->value; }
std::optional<view::Type> Variable::Type() const {
  const auto type = std::dynamic_pointer_cast<const VariableType>(item_->type);
  if (!item_->type_replaced && !(type && type->AnyWritten())) return std::nullopt;
  return view::Type(item_->type);
}

Command::Command(std::shared_ptr<const CommandItem> item) : item_(std::move(item)) {}
std::optional<std::int32_t> Command::Number() const { return item_->number; }
std::optional<host::CommandOperation> Command::Operation() const { return item_->operation; }
Transactions Command::TransactionList() const {
  return Transactions(item_->transactions, &Make<Transaction, host::Transaction>);
}
std::optional<ResponseCodes> Command::ResponseCodeList() const {
  return WrittenList<ResponseCode>(item_->response_codes);
}

Menu::Menu(std::shared_ptr<const MenuItem> item) : item_(std::move(item)) {}
std::optional<std::string> Menu::Label() const { return item_->label; }
std::optional<MenuEntries> Menu::Entries() const { return WrittenList<MenuEntry>(item_->entries); }

Method::Method(std::shared_ptr<const MethodItem> item) : item_(std::move(item)) {}
std::optional<std::string> Method::Label() const { return item_->label; }
std::optional<std::string> Method::Help() const { return item_->help; }
std::optional<std::vector<std::int32_t>> Method::ClassFlags() const { return Written(*item_->class_flags); }

Array::Array(std::shared_ptr<const ArrayItem> item) : item_(std::move(item)) {}
std::optional<ArrayElements> Array::Elements() const { return WrittenList<ArrayElement>(item_->elements); }

Collection::Collection(std::shared_ptr<const CollectionItem> item) : item_(std::move(item)) {}
std::optional<std::string> Collection::Label() const { return item_->label; }
std::optional<CollectionMembers> Collection::Members() const {
  return WrittenList<CollectionMember>(item_->members);
}

UnitRelation::UnitRelation(std::shared_ptr<const refhost::UnitRelation> item) : item_(std::move(item)) {}
std::optional<std::optional<Reference>> UnitRelation::UnitVariable() const {
  return WrittenReference(item_->unit_variable);
}
std::optional<References> UnitRelation::DependentItems() const {
  return WrittenReferences(item_->dependent_items);
}

RefreshRelation::RefreshRelation(std::shared_ptr<const refhost::RefreshRelation> item) : item_(std::move(item)) {}
std::optional<References> RefreshRelation::RefreshItems() const { return WrittenReferences(item_->refresh_items); }
std::optional<References> RefreshRelation::TriggerItems() const { return WrittenReferences(item_->trigger_items); }

}  // namespace refhost::view
