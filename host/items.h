// Item objects of the host framework and the attribute objects the component
// creates and fills for them. Setters and getters share the attribute's name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/lists.h"
#include "host/types.h"

namespace host {

class ItemRef;
class ModelItem;
class VariableItem;
class VariableType;
class FlagSet;
class EnumEntry;
class BitEnumEntry;
class StatusClassSet;
class OutputClass;
class CommandItem;
class Transaction;
class DataItem;
class ResponseCode;
class MenuItem;
class MenuEntry;
class RefreshRelation;
class UnitRelation;
class ArrayItem;
class ArrayElement;
class CollectionItem;
class CollectionMember;
class MethodItem;

using ItemRefPtr = std::shared_ptr<ItemRef>;
using ModelItemPtr = std::shared_ptr<ModelItem>;
using VariableItemPtr = std::shared_ptr<VariableItem>;
using VariableTypePtr = std::shared_ptr<VariableType>;
using FlagSetPtr = std::shared_ptr<FlagSet>;
using EnumEntryPtr = std::shared_ptr<EnumEntry>;
using BitEnumEntryPtr = std::shared_ptr<BitEnumEntry>;
using StatusClassSetPtr = std::shared_ptr<StatusClassSet>;
using OutputClassPtr = std::shared_ptr<OutputClass>;
using CommandItemPtr = std::shared_ptr<CommandItem>;
using TransactionPtr = std::shared_ptr<Transaction>;
using DataItemPtr = std::shared_ptr<DataItem>;
using ResponseCodePtr = std::shared_ptr<ResponseCode>;
using MenuItemPtr = std::shared_ptr<MenuItem>;
using MenuEntryPtr = std::shared_ptr<MenuEntry>;
using RefreshRelationPtr = std::shared_ptr<RefreshRelation>;
using UnitRelationPtr = std::shared_ptr<UnitRelation>;
using ArrayItemPtr = std::shared_ptr<ArrayItem>;
using ArrayElementPtr = std::shared_ptr<ArrayElement>;
using CollectionItemPtr = std::shared_ptr<CollectionItem>;
using CollectionMemberPtr = std::shared_ptr<CollectionMember>;
using MethodItemPtr = std::shared_ptr<MethodItem>;

using ItemRefList = List<ItemRef>;
using RelationMemberList = List<ItemRef>;
using OutputClassList = List<OutputClass>;
using TransactionList = List<Transaction>;
using DataItemList = List<DataItem>;
using ResponseCodeList = List<ResponseCode>;
using MenuEntryList = List<MenuEntry>;
using ArrayElementList = List<ArrayElement>;
using CollectionMemberList = List<CollectionMember>;
using ItemRefListPtr = std::shared_ptr<ItemRefList>;
using RelationMemberListPtr = std::shared_ptr<RelationMemberList>;
using OutputClassListPtr = std::shared_ptr<OutputClassList>;
using TransactionListPtr = std::shared_ptr<TransactionList>;
using DataItemListPtr = std::shared_ptr<DataItemList>;
using ResponseCodeListPtr = std::shared_ptr<ResponseCodeList>;
using MenuEntryListPtr = std::shared_ptr<MenuEntryList>;
using ArrayElementListPtr = std::shared_ptr<ArrayElementList>;
using CollectionMemberListPtr = std::shared_ptr<CollectionMemberList>;

// An item name plus its kind.
class ItemRef : public virtual Object {
 public:
  virtual void Assign(const std::string& name, ItemKind kind) = 0;
  virtual std::string Name() const = 0;
  virtual ItemKind Kind() const = 0;
};

// Kind-neutral view of a registered item, with its typed views. A typed view
// of an item of another kind is Nothing.
class ModelItem : public virtual Object {
 public:
  virtual ItemRefPtr Reference() const = 0;
  virtual VariableItemPtr AsVariable() const = 0;
  virtual MethodItemPtr AsMethod() const = 0;
  virtual ArrayItemPtr AsArray() const = 0;
  virtual CollectionItemPtr AsCollection() const = 0;
};

// A set of Boolean flags addressed by index (variable classes: 13 flags;
// method classes: 11 flags).
class FlagSet : public virtual Object {
 public:
  virtual void Flag(std::int32_t index, bool value) = 0;
  virtual bool Flag(std::int32_t index) const = 0;
};
using MethodFlagSet = FlagSet;
using MethodFlagSetPtr = FlagSetPtr;

// ---- variables ----

class VariableItem : public virtual Object {
 public:
  virtual void Bind(const ItemRefPtr& reference) = 0;
  virtual ModelItemPtr AsModelItem() = 0;

  virtual void Label(const std::string& text) = 0;
  virtual void Help(const std::string& text) = 0;
  virtual FlagSetPtr ClassFlags() = 0;
  virtual void Handling(std::int32_t index, bool value) = 0;
  virtual VariableTypePtr Type() = 0;
  virtual void Type(const VariableTypePtr& type) = 0;
  virtual void ConstantUnit(const std::string& text) = 0;
  virtual void PreEditActions(const ItemRefListPtr& methods, std::int32_t a, std::int32_t b) = 0;
  virtual void PostEditActions(const ItemRefListPtr& methods, std::int32_t a, std::int32_t b) = 0;
  virtual void PostReadActions(const ItemRefListPtr& methods, std::int32_t a, std::int32_t b) = 0;
  virtual void PostWriteActions(const ItemRefListPtr& methods, std::int32_t a, std::int32_t b) = 0;
  virtual bool Validity() const = 0;
  virtual void Validity(bool valid) = 0;
  virtual Variant Value() const = 0;
};

class EnumEntry : public virtual Object {
 public:
  virtual void Value(std::int32_t value) = 0;
  virtual std::int32_t Value() const = 0;
  virtual void Description(const std::string& text) = 0;
  virtual std::string Description() const = 0;
  virtual void Help(const std::string& text) = 0;
};

class OutputClass : public virtual Object {
 public:
  virtual void Kind(std::int32_t kind) = 0;
  virtual void Flag(std::int32_t index, bool value) = 0;
};

class StatusClassSet : public virtual Object {
 public:
  virtual void Flag(std::int32_t index, bool value) = 0;
  virtual void OutputClasses(const OutputClassListPtr& classes) = 0;
};

class BitEnumEntry : public virtual Object {
 public:
  virtual void Value(std::int32_t bit) = 0;
  virtual void Description(const std::string& text) = 0;
  virtual void Help(const std::string& text) = 0;
  virtual void Actions(const ItemRefListPtr& methods) = 0;
  virtual void ClassFlags(const FlagSetPtr& flags) = 0;
  virtual void StatusClasses(const StatusClassSetPtr& classes) = 0;
};

class VariableType : public virtual Object {
 public:
  virtual void Kind(std::int32_t kind) = 0;
  virtual void Size(std::int16_t size) = 0;
  virtual void ScalingFactor(const Variant& factor) = 0;
  virtual void DisplayFormat(const std::string& format) = 0;
  virtual void EditFormat(const std::string& format) = 0;
  virtual void ArithmeticFlag(std::int16_t flag) = 0;
  virtual void MinValue(std::int32_t index, const Variant& value) = 0;
  virtual void MaxValue(std::int32_t index, const Variant& value) = 0;
  virtual void MaxEnumValue(std::int32_t value) = 0;
  virtual void MaxBitValue(std::int32_t bit) = 0;
  // Adding an entry for a value already present replaces that entry.
  virtual void AddEnumEntry(std::int32_t value, const EnumEntryPtr& entry) = 0;
  virtual void AddBitEnumEntry(std::int32_t bit, const BitEnumEntryPtr& entry) = 0;
  // The entry for a value, or Nothing.
  virtual EnumEntryPtr EnumEntry(std::int32_t value) const = 0;
  virtual void IndexedArray(const ArrayItemPtr& array) = 0;
  virtual void IndexValues(const IndexValueListPtr& values) = 0;
};

// ---- commands ----

class DataItem : public virtual Object {
 public:
  virtual void Type(DataItemType type) = 0;
  virtual void Reference(const ItemRefPtr& reference) = 0;
  virtual void ConstantValue(const Variant& value) = 0;
  virtual void Mask(std::int32_t mask) = 0;
  virtual void IsIndex(bool value) = 0;
  virtual void IsInfo(bool value) = 0;
};

class Transaction : public virtual Object {
 public:
  virtual void Number(std::int32_t number) = 0;
  virtual void RequestItems(const DataItemListPtr& items) = 0;
  virtual void ReplyItems(const DataItemListPtr& items) = 0;
};

class ResponseCode : public virtual Object {
 public:
  virtual void Value(std::int32_t value) = 0;
  virtual void Type(ResponseCodeType type) = 0;
  virtual void Description(const std::string& text) = 0;
  virtual void Help(const std::string& text) = 0;
};

class CommandItem : public virtual Object {
 public:
  virtual void Bind(const ItemRefPtr& reference, std::int32_t a, std::int32_t b) = 0;
  virtual ModelItemPtr AsModelItem() = 0;
  virtual void Number(std::int32_t number) = 0;
  virtual void Operation(CommandOperation operation) = 0;
  virtual TransactionListPtr Transactions() = 0;
  virtual void ResponseCodes(const ResponseCodeListPtr& codes) = 0;
};

// ---- menus ----

class MenuEntry : public virtual Object {
 public:
  virtual void Reference(const ItemRefPtr& reference) = 0;
  virtual void Qualifier(std::int32_t index, bool value) = 0;
};

class MenuItem : public virtual Object {
 public:
  virtual void Bind(const ItemRefPtr& reference) = 0;
  virtual ModelItemPtr AsModelItem() = 0;
  virtual void Label(const std::string& text) = 0;
  virtual void Entries(const MenuEntryListPtr& entries) = 0;
};

// ---- relations ----

class RefreshRelation : public virtual Object {
 public:
  virtual void Bind(const ItemRefPtr& reference, std::int32_t a, std::int32_t b) = 0;
  virtual ModelItemPtr AsModelItem() = 0;
  virtual void RefreshItems(const RelationMemberListPtr& items) = 0;
  virtual RelationMemberListPtr RefreshItems() = 0;
  virtual void TriggerItems(const RelationMemberListPtr& items) = 0;
  virtual RelationMemberListPtr TriggerItems() = 0;
};

class UnitRelation : public virtual Object {
 public:
  virtual void Bind(const ItemRefPtr& reference, std::int32_t a, std::int32_t b) = 0;
  virtual ModelItemPtr AsModelItem() = 0;
  virtual void UnitVariable(const ItemRefPtr& variable) = 0;
  virtual void DependentItems(const RelationMemberListPtr& items) = 0;
  virtual RelationMemberListPtr DependentItems() = 0;
};

// ---- arrays and collections ----

class ArrayElement : public virtual Object {
 public:
  virtual void Index(std::int16_t index) = 0;
  virtual std::int16_t Index() const = 0;
  virtual void Reference(const ItemRefPtr& reference) = 0;
  virtual void Description(const std::string& text) = 0;
  virtual void Help(const std::string& text) = 0;
};

class ArrayItem : public virtual Object {
 public:
  virtual void Bind(const ItemRefPtr& reference) = 0;
  virtual ModelItemPtr AsModelItem() = 0;
  virtual void Elements(const ArrayElementListPtr& elements) = 0;
  virtual ArrayElementListPtr Elements() = 0;
};

class CollectionMember : public virtual Object {
 public:
  virtual void Name(const std::string& name) = 0;
  virtual void Reference(const ItemRefPtr& reference) = 0;
  virtual void Description(const std::string& text) = 0;
  virtual void Help(const std::string& text) = 0;
};

class CollectionItem : public virtual Object {
 public:
  virtual void Bind(const ItemRefPtr& reference) = 0;
  virtual ModelItemPtr AsModelItem() = 0;
  virtual void Label(const std::string& text) = 0;
  virtual void Members(const CollectionMemberListPtr& members) = 0;
};

// ---- methods ----

class MethodItem : public virtual Object {
 public:
  virtual void Bind(const ItemRefPtr& reference) = 0;
  virtual ModelItemPtr AsModelItem() = 0;
  virtual void Label(const std::string& text) = 0;
  virtual void Help(const std::string& text) = 0;
  virtual MethodFlagSetPtr ClassFlags() = 0;
  virtual bool Validity() const = 0;
};

}  // namespace host
