// The host framework objects handed to the component: the kernel, the
// component model with its item collection and diagnostics, and the object
// factory through which the component creates every framework object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/items.h"
#include "host/lists.h"
#include "host/method_context.h"
#include "host/types.h"

namespace host {

// Look-ups over the registered items. Items come back with their attributes
// computed. ArrayElement and CollectionMember give Nothing when the element or
// member does not exist.
class Kernel : public virtual Object {
 public:
  virtual VariableItemPtr Variable(const ItemRefPtr& reference) = 0;
  virtual ArrayItemPtr Array(const ItemRefPtr& reference) = 0;
  virtual CollectionItemPtr Collection(const ItemRefPtr& reference) = 0;
  virtual MethodItemPtr Method(const ItemRefPtr& reference) = 0;
  virtual ModelItemPtr ArrayElement(const ArrayItemPtr& array, const Variant& index) = 0;
  virtual ModelItemPtr CollectionMember(const CollectionItemPtr& collection,
                                        const std::string& member) = 0;
};
using KernelPtr = std::shared_ptr<Kernel>;

// The registered items, as their model views.
class ItemCollection : public virtual Object {
 public:
  virtual void Add(const ModelItemPtr& item) = 0;
  // The item a reference names; a reference to no registered item raises.
  virtual ModelItemPtr Item(const ItemRefPtr& reference) const = 0;
  virtual std::int32_t Count() const = 0;
  virtual ModelItemPtr ItemAt(std::int32_t index) const = 0;
};
using ItemCollectionPtr = std::shared_ptr<ItemCollection>;

// Creates the framework objects the component fills and hands to the host.
class ObjectFactory {
 public:
  virtual ~ObjectFactory() = default;

  virtual ItemRefPtr CreateItemRef() = 0;
  virtual ItemRefListPtr CreateItemRefList() = 0;
  virtual RelationMemberListPtr CreateRelationMemberList() = 0;

  virtual VariableItemPtr CreateVariableItem() = 0;
  virtual VariableTypePtr CreateVariableType() = 0;
  virtual EnumEntryPtr CreateEnumEntry() = 0;
  virtual BitEnumEntryPtr CreateBitEnumEntry() = 0;
  virtual StatusClassSetPtr CreateStatusClassSet() = 0;
  virtual OutputClassListPtr CreateOutputClassList() = 0;
  virtual OutputClassPtr CreateOutputClass() = 0;
  virtual IndexValueListPtr CreateIndexValueList() = 0;

  virtual CommandItemPtr CreateCommandItem() = 0;
  virtual TransactionPtr CreateTransaction() = 0;
  virtual DataItemListPtr CreateDataItemList() = 0;
  virtual DataItemPtr CreateDataItem() = 0;
  virtual ResponseCodeListPtr CreateResponseCodeList() = 0;
  virtual ResponseCodePtr CreateResponseCode() = 0;

  virtual MenuItemPtr CreateMenuItem() = 0;
  virtual MenuEntryListPtr CreateMenuEntryList() = 0;
  virtual MenuEntryPtr CreateMenuEntry() = 0;

  virtual RefreshRelationPtr CreateRefreshRelation() = 0;
  virtual UnitRelationPtr CreateUnitRelation() = 0;

  virtual ArrayItemPtr CreateArrayItem() = 0;
  virtual ArrayElementListPtr CreateArrayElementList() = 0;
  virtual ArrayElementPtr CreateArrayElement() = 0;

  virtual CollectionItemPtr CreateCollectionItem() = 0;
  virtual CollectionMemberListPtr CreateCollectionMemberList() = 0;
  virtual CollectionMemberPtr CreateCollectionMember() = 0;

  virtual MethodItemPtr CreateMethodItem() = 0;
  virtual ByteArrayPtr CreateByteArray() = 0;
};

class ComponentModel : public virtual Object {
 public:
  virtual ItemCollectionPtr Items() = 0;
  virtual DiagnosticListPtr Diagnostics() = 0;
  // The context of one method run; it offers MethodContext and MethodContextEx.
  virtual ObjectPtr CreateMethodContext(const ObjectPtr& execution, const std::string& method) = 0;
  virtual ObjectFactory& Factory() = 0;
};
using ComponentModelPtr = std::shared_ptr<ComponentModel>;

}  // namespace host
