// The framework objects the reference host hands to the component: the item
// collection, the object factory, the component model and the kernel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/framework.h"
#include "host/plugin.h"
#include "refhost/items.h"
#include "refhost/lists.h"

namespace refhost {

// The registered items in registration order. An item is found by the name
// and kind it was bound to when it was added; if two items share both, the
// first one is found.
class ItemCollection final : public host::ItemCollection {
 public:
  struct Entry {
    std::string name;
    host::ItemKind kind;
    host::ModelItemPtr item;
  };

  // Nothing, or an item not yet bound to a reference, raises.
  void Add(const host::ModelItemPtr& item) override;
  // Nothing raises kObjectNotSet; a reference to no registered item kNotFound.
  host::ModelItemPtr Item(const host::ItemRefPtr& reference) const override;
  std::int32_t Count() const override { return static_cast<std::int32_t>(entries_.size()); }
  host::ModelItemPtr ItemAt(std::int32_t index) const override;

  // The registered item of that name and kind, or Nothing.
  host::ModelItemPtr Find(const std::string& name, host::ItemKind kind) const;
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  // Found by name and kind without copying the name asked for.
  using Key = std::pair<std::string, host::ItemKind>;
  using KeyView = std::pair<std::string_view, host::ItemKind>;
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(const KeyView& key) const {
      return std::hash<std::string_view>{}(key.first) * 31 + static_cast<std::size_t>(key.second);
    }
    std::size_t operator()(const Key& key) const { return (*this)(KeyView(key.first, key.second)); }
  };
  struct KeyEqual {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return a.second == b.second && std::string_view(a.first) == std::string_view(b.first);
    }
  };

  std::vector<Entry> entries_;
  std::unordered_map<Key, std::size_t, KeyHash, KeyEqual> first_;
};

class ObjectFactory final : public host::ObjectFactory {
 public:
  host::ItemRefPtr CreateItemRef() override;
  host::ItemRefListPtr CreateItemRefList() override;
  host::RelationMemberListPtr CreateRelationMemberList() override;

  host::VariableItemPtr CreateVariableItem() override;
  host::VariableTypePtr CreateVariableType() override;
  host::EnumEntryPtr CreateEnumEntry() override;
  host::BitEnumEntryPtr CreateBitEnumEntry() override;
  host::StatusClassSetPtr CreateStatusClassSet() override;
  host::OutputClassListPtr CreateOutputClassList() override;
  host::OutputClassPtr CreateOutputClass() override;
  host::IndexValueListPtr CreateIndexValueList() override;

  host::CommandItemPtr CreateCommandItem() override;
  host::TransactionPtr CreateTransaction() override;
  host::DataItemListPtr CreateDataItemList() override;
  host::DataItemPtr CreateDataItem() override;
  host::ResponseCodeListPtr CreateResponseCodeList() override;
  host::ResponseCodePtr CreateResponseCode() override;

  host::MenuItemPtr CreateMenuItem() override;
  host::MenuEntryListPtr CreateMenuEntryList() override;
  host::MenuEntryPtr CreateMenuEntry() override;

  host::RefreshRelationPtr CreateRefreshRelation() override;
  host::UnitRelationPtr CreateUnitRelation() override;

  host::ArrayItemPtr CreateArrayItem() override;
  host::ArrayElementListPtr CreateArrayElementList() override;
  host::ArrayElementPtr CreateArrayElement() override;

  host::CollectionItemPtr CreateCollectionItem() override;
  host::CollectionMemberListPtr CreateCollectionMemberList() override;
  host::CollectionMemberPtr CreateCollectionMember() override;

  host::MethodItemPtr CreateMethodItem() override;
  host::ByteArrayPtr CreateByteArray() override;
};

class ComponentModel final : public host::ComponentModel {
 public:
  ComponentModel();

  host::ItemCollectionPtr Items() override { return items_; }
  host::DiagnosticListPtr Diagnostics() override { return diagnostics_; }
  // The context `OfferMethodContexts` makes; raises kFail while none is
  // offered.
  host::ObjectPtr CreateMethodContext(const host::ObjectPtr& execution,
                                      const std::string& method) override;
  // Makes the context of one method run (refhost/method_services.h attaches
  // one); empty: method services are not offered.
  using MethodContextMaker =
      std::function<host::ObjectPtr(const host::ObjectPtr& execution, const std::string& method)>;
  void OfferMethodContexts(MethodContextMaker maker) { make_context_ = std::move(maker); }
  host::ObjectFactory& Factory() override { return factory_; }

  const ItemCollection& Registered() const { return *items_; }
  const DiagnosticList& DiagnosticTexts() const { return *diagnostics_; }

 private:
  std::shared_ptr<ItemCollection> items_;
  std::shared_ptr<DiagnosticList> diagnostics_;
  ObjectFactory factory_;
  MethodContextMaker make_context_;
};

// Look-ups over the registered items. Every item handed out has had its
// attributes computed through the component for the computation under way:
// an item looked up while an item is computed (or its validity asked) is
// computed once in that computation and handed out as computed for the rest
// of it, since nothing a computation does changes the values attributes
// depend on. An item that is being computed further up the call stack is
// handed out as it is. Outside any computation (a method body's look-ups),
// each look-up computes the item afresh.
class Kernel final : public host::Kernel, public std::enable_shared_from_this<Kernel> {
 public:
  Kernel(host::DataModelPtr component, std::shared_ptr<ComponentModel> model);

  // Nothing when no item of that name and kind is registered.
  host::VariableItemPtr Variable(const host::ItemRefPtr& reference) override;
  host::ArrayItemPtr Array(const host::ItemRefPtr& reference) override;
  host::CollectionItemPtr Collection(const host::ItemRefPtr& reference) override;
  host::MethodItemPtr Method(const host::ItemRefPtr& reference) override;
  // The registered item the element (member) refers to, or Nothing when the
  // element, its reference or the referenced item is missing.
  host::ModelItemPtr ArrayElement(const host::ArrayItemPtr& array,
                                  const host::Variant& index) override;
  host::ModelItemPtr CollectionMember(const host::CollectionItemPtr& collection,
                                      const std::string& member) override;

  // Runs the component's compute operation for the item's kind on a
  // registered item, unless the item is already being computed.
  void Compute(const host::ModelItemPtr& item);
  // Runs the component's validity operation for a variable or method and
  // returns its answer. The item is left as the component left it: the
  // answer is not written onto it. Other kinds raise kInvalidArg.
  bool ComputeValidity(const host::ModelItemPtr& item);
  // Whether a computation or validity is under way.
  bool Computing() const { return depth_ > 0; }

  // The kernel and model handed to the component's operations; by default
  // this kernel and its model. A host that puts a decorator between the
  // component and itself hands the decorated ones, so that look-ups the
  // component makes while an item is computed reach the decorator too. The
  // kernel is held weakly (a decorator usually holds this kernel).
  // `item`, when given, makes what the component is handed of the item it
  // computes or asks the validity of (a recording view of it, say); without
  // it the component gets the registered item itself.
  using ItemView = std::function<host::ModelItemPtr(const host::ModelItemPtr& item)>;
  void HandOut(const host::KernelPtr& kernel, host::ComponentModelPtr model, ItemView item = {});

 private:
  host::ModelItemPtr Computed(const host::ItemRefPtr& reference);
  host::KernelPtr KernelHandedOut();

  host::DataModelPtr component_;
  std::shared_ptr<ComponentModel> model_;
  std::weak_ptr<host::Kernel> handed_kernel_;
  host::ComponentModelPtr handed_model_;
  ItemView item_view_;
  // The outermost computation under way and what it has computed so far.
  class Scope;
  std::size_t depth_ = 0;
  std::set<const host::ModelItem*> computing_;
  std::set<const host::ModelItem*> computed_;
};

}  // namespace refhost
