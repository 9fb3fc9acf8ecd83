#include "refhost/framework.h"

namespace refhost {

namespace {

std::string Describe(const std::string& name, host::ItemKind kind) {
  return "'" + name + "' (kind " + std::to_string(static_cast<int>(kind)) + ")";
}

}  // namespace

// ---- ItemCollection ----

void ItemCollection::Add(const host::ModelItemPtr& item) {
  host::Require(item, "ItemCollection.Add");
  const host::ItemRefPtr reference = item->Reference();
  if (!reference)
    throw host::Error(host::kInvalidArg, "ItemCollection.Add",
                      "The item is not bound to a reference");
  std::string name = reference->Name();
  const host::ItemKind kind = reference->Kind();
  if (!first_.contains(KeyView(name, kind))) first_.emplace(Key(name, kind), entries_.size());
  entries_.push_back(Entry{std::move(name), kind, item});
}

host::ModelItemPtr ItemCollection::Find(const std::string& name, host::ItemKind kind) const {
  const auto found = first_.find(KeyView(name, kind));
  return found == first_.end() ? nullptr : entries_[found->second].item;
}

host::ModelItemPtr ItemCollection::Item(const host::ItemRefPtr& reference) const {
  host::Require(reference, "ItemCollection.Item");
  host::ModelItemPtr item = Find(reference->Name(), reference->Kind());
  if (!item)
    throw host::Error(host::kNotFound, "ItemCollection.Item",
                      "No item " + Describe(reference->Name(), reference->Kind()) +
                          " is registered");
  return item;
}

host::ModelItemPtr ItemCollection::ItemAt(std::int32_t index) const {
  return entries_[CheckedIndex(index, entries_.size(), "ItemCollection.ItemAt")].item;
}

// ---- ObjectFactory ----

host::ItemRefPtr ObjectFactory::CreateItemRef() { return std::make_shared<ItemRef>(); }
host::ItemRefListPtr ObjectFactory::CreateItemRefList() {
  return std::make_shared<List<host::ItemRef>>();
}
host::RelationMemberListPtr ObjectFactory::CreateRelationMemberList() {
  return std::make_shared<List<host::ItemRef>>();
}

host::VariableItemPtr ObjectFactory::CreateVariableItem() {
  return std::make_shared<VariableItem>();
}
host::VariableTypePtr ObjectFactory::CreateVariableType() {
  return std::make_shared<VariableType>();
}
host::EnumEntryPtr ObjectFactory::CreateEnumEntry() { return std::make_shared<EnumEntry>(); }
host::BitEnumEntryPtr ObjectFactory::CreateBitEnumEntry() {
  return std::make_shared<BitEnumEntry>();
}
host::StatusClassSetPtr ObjectFactory::CreateStatusClassSet() {
  return std::make_shared<StatusClassSet>();
}
host::OutputClassListPtr ObjectFactory::CreateOutputClassList() {
  return std::make_shared<List<host::OutputClass>>();
}
host::OutputClassPtr ObjectFactory::CreateOutputClass() { return std::make_shared<OutputClass>(); }
host::IndexValueListPtr ObjectFactory::CreateIndexValueList() {
  return std::make_shared<IndexValueList>();
}

host::CommandItemPtr ObjectFactory::CreateCommandItem() { return std::make_shared<CommandItem>(); }
host::TransactionPtr ObjectFactory::CreateTransaction() { return std::make_shared<Transaction>(); }
host::DataItemListPtr ObjectFactory::CreateDataItemList() {
  return std::make_shared<List<host::DataItem>>();
}
host::DataItemPtr ObjectFactory::CreateDataItem() { return std::make_shared<DataItem>(); }
host::ResponseCodeListPtr ObjectFactory::CreateResponseCodeList() {
  return std::make_shared<List<host::ResponseCode>>();
}
host::ResponseCodePtr ObjectFactory::CreateResponseCode() {
  return std::make_shared<ResponseCode>();
}

host::MenuItemPtr ObjectFactory::CreateMenuItem() { return std::make_shared<MenuItem>(); }
host::MenuEntryListPtr ObjectFactory::CreateMenuEntryList() {
  return std::make_shared<List<host::MenuEntry>>();
}
host::MenuEntryPtr ObjectFactory::CreateMenuEntry() { return std::make_shared<MenuEntry>(); }

host::RefreshRelationPtr ObjectFactory::CreateRefreshRelation() {
  return std::make_shared<RefreshRelation>();
}
host::UnitRelationPtr ObjectFactory::CreateUnitRelation() {
  return std::make_shared<UnitRelation>();
}

host::ArrayItemPtr ObjectFactory::CreateArrayItem() { return std::make_shared<ArrayItem>(); }
host::ArrayElementListPtr ObjectFactory::CreateArrayElementList() {
  return std::make_shared<List<host::ArrayElement>>();
}
host::ArrayElementPtr ObjectFactory::CreateArrayElement() {
  return std::make_shared<ArrayElement>();
}

host::CollectionItemPtr ObjectFactory::CreateCollectionItem() {
  return std::make_shared<CollectionItem>();
}
host::CollectionMemberListPtr ObjectFactory::CreateCollectionMemberList() {
  return std::make_shared<List<host::CollectionMember>>();
}
host::CollectionMemberPtr ObjectFactory::CreateCollectionMember() {
  return std::make_shared<CollectionMember>();
}

host::MethodItemPtr ObjectFactory::CreateMethodItem() { return std::make_shared<MethodItem>(); }
host::ByteArrayPtr ObjectFactory::CreateByteArray() { return std::make_shared<ByteArray>(); }

// ---- ComponentModel ----

ComponentModel::ComponentModel()
    : items_(std::make_shared<ItemCollection>()),
      diagnostics_(std::make_shared<DiagnosticList>()) {}

host::ObjectPtr ComponentModel::CreateMethodContext(const host::ObjectPtr& execution,
                                                    const std::string& method) {
  if (make_context_) return make_context_(execution, method);
  throw host::Error(host::kFail, "ComponentModel.CreateMethodContext",
                    "method services are not available in this host (method '" + method +
                        "')");
}

// ---- Kernel ----

Kernel::Kernel(host::DataModelPtr component, std::shared_ptr<ComponentModel> model)
    : component_(host::Require(std::move(component), "Kernel")),
      model_(host::Require(std::move(model), "Kernel")),
      handed_model_(model_) {}

void Kernel::HandOut(const host::KernelPtr& kernel, host::ComponentModelPtr model, ItemView item) {
  handed_kernel_ = host::Require(kernel, "Kernel.HandOut");
  handed_model_ = host::Require(std::move(model), "Kernel.HandOut");
  item_view_ = std::move(item);
}

host::KernelPtr Kernel::KernelHandedOut() {
  if (host::KernelPtr kernel = handed_kernel_.lock()) return kernel;
  return shared_from_this();
}

// A computation, or a validity asked, while it runs: the items computed for
// its look-ups are forgotten when the outermost one ends.
class Kernel::Scope {
 public:
  explicit Scope(Kernel& kernel) : kernel_(kernel) { ++kernel_.depth_; }
  ~Scope() {
    if (--kernel_.depth_ == 0) kernel_.computed_.clear();
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  Kernel& kernel_;
};

void Kernel::Compute(const host::ModelItemPtr& item) {
  host::Require(item, "Kernel.Compute");
  const host::ItemRefPtr reference =
      host::Require(item->Reference(), "Kernel.Compute");  // registered items are bound
  if (!computing_.insert(item.get()).second) return;       // already under way further up
  struct Leave {
    std::set<const host::ModelItem*>& computing;
    const host::ModelItem* item;
    ~Leave() { computing.erase(item); }
  } leave{computing_, item.get()};
  const Scope scope(*this);
  // A command keeps its transaction list for its lifetime: each computation
  // appends one transaction to it. The host services remove what they
  // consumed (services::TransactionsConsumed).

  const std::string name = reference->Name();
  const host::KernelPtr kernel = KernelHandedOut();
  const host::ComponentModelPtr model = handed_model_;
  const host::ModelItemPtr handed = item_view_ ? item_view_(item) : item;
  const char* const source = "Kernel.Compute";
  switch (reference->Kind()) {
    case host::ItemKind::Variable: {
      auto obj = host::Query<host::VariableItem>(handed, source);
      component_->ComputeVarAttrs(kernel, model, name, obj);
      break;
    }
    case host::ItemKind::Command: {
      auto obj = host::Query<host::CommandItem>(handed, source);
      component_->ComputeCmdAttrs(kernel, model, name, obj);
      break;
    }
    case host::ItemKind::Menu: {
      auto obj = host::Query<host::MenuItem>(handed, source);
      component_->ComputeMenuAttrs(kernel, model, name, obj);
      break;
    }
    case host::ItemKind::EditDisplay: {
      host::ObjectPtr obj = handed;
      component_->ComputeEditDisplayAttrs(kernel, model, name, obj);
      break;
    }
    case host::ItemKind::Method: {
      auto obj = host::Query<host::MethodItem>(handed, source);
      component_->ComputeMethodAttrs(kernel, model, name, obj);
      break;
    }
    case host::ItemKind::RefreshRelation: {
      auto obj = host::Query<host::RefreshRelation>(handed, source);
      component_->ComputeRefreshSpecifier(kernel, model, name, obj);
      break;
    }
    case host::ItemKind::UnitRelation: {
      auto obj = host::Query<host::UnitRelation>(handed, source);
      component_->ComputeUnitSpecifier(kernel, model, name, obj);
      break;
    }
    case host::ItemKind::Array: {
      auto obj = host::Query<host::ArrayItem>(handed, source);
      component_->ComputeArrayAttrs(kernel, model, name, obj);
      break;
    }
    case host::ItemKind::Collection: {
      auto obj = host::Query<host::CollectionItem>(handed, source);
      component_->ComputeCollectionAttrs(kernel, model, name, obj);
      break;
    }
    default:
      throw host::Error(host::kInvalidArg, source,
                        "No compute operation for item " + Describe(name, reference->Kind()));
  }
}

bool Kernel::ComputeValidity(const host::ModelItemPtr& item) {
  host::Require(item, "Kernel.ComputeValidity");
  const host::ItemRefPtr reference = host::Require(item->Reference(), "Kernel.ComputeValidity");
  const Scope scope(*this);

  const std::string name = reference->Name();
  const host::KernelPtr kernel = KernelHandedOut();
  const host::ComponentModelPtr model = handed_model_;
  const host::ModelItemPtr handed = item_view_ ? item_view_(item) : item;
  if (reference->Kind() == host::ItemKind::Variable) {
    auto obj = host::Query<host::VariableItem>(handed, "Kernel.ComputeValidity");
    return component_->ComputeVarValidity(kernel, model, name, obj);
  }
  if (reference->Kind() == host::ItemKind::Method) {
    auto obj = host::Query<host::MethodItem>(handed, "Kernel.ComputeValidity");
    return component_->ComputeMethodValidity(kernel, model, name, obj);
  }
  throw host::Error(host::kInvalidArg, "Kernel.ComputeValidity",
                    "Only variables and methods have a validity: " +
                        Describe(name, reference->Kind()));
}

host::ModelItemPtr Kernel::Computed(const host::ItemRefPtr& reference) {
  if (ItemRef::IsEmpty(reference)) return nullptr;
  host::ModelItemPtr item = model_->Registered().Find(reference->Name(), reference->Kind());
  if (!item) return nullptr;
  if (depth_ == 0) {
    Compute(item);
  } else if (!computed_.contains(item.get())) {
    const bool under_way = computing_.contains(item.get());
    Compute(item);  // an item whose computation raised is computed again when looked up again
    if (!under_way) computed_.insert(item.get());
  }
  return item;
}

host::VariableItemPtr Kernel::Variable(const host::ItemRefPtr& reference) {
  host::Require(reference, "Kernel.Variable");
  if (reference->Kind() != host::ItemKind::Variable) return nullptr;
  const host::ModelItemPtr item = Computed(reference);
  return item ? item->AsVariable() : nullptr;
}

host::ArrayItemPtr Kernel::Array(const host::ItemRefPtr& reference) {
  host::Require(reference, "Kernel.Array");
  if (reference->Kind() != host::ItemKind::Array) return nullptr;
  const host::ModelItemPtr item = Computed(reference);
  return item ? item->AsArray() : nullptr;
}

host::CollectionItemPtr Kernel::Collection(const host::ItemRefPtr& reference) {
  host::Require(reference, "Kernel.Collection");
  if (reference->Kind() != host::ItemKind::Collection) return nullptr;
  const host::ModelItemPtr item = Computed(reference);
  return item ? item->AsCollection() : nullptr;
}

host::MethodItemPtr Kernel::Method(const host::ItemRefPtr& reference) {
  host::Require(reference, "Kernel.Method");
  if (reference->Kind() != host::ItemKind::Method) return nullptr;
  const host::ModelItemPtr item = Computed(reference);
  return item ? item->AsMethod() : nullptr;
}

host::ModelItemPtr Kernel::ArrayElement(const host::ArrayItemPtr& array,
                                        const host::Variant& index) {
  const auto items = host::Query<ArrayItem>(host::Require(array, "Kernel.ArrayElement"),
                                            "Kernel.ArrayElement");
  const host::ArrayElementListPtr elements = items->Elements();
  if (!elements) return nullptr;
  for (std::int32_t i = 0; i < elements->Count(); ++i) {
    const auto element = std::dynamic_pointer_cast<refhost::ArrayElement>(elements->Item(i));
    if (!element || !element->index || !(host::Variant(*element->index) == index)) continue;
    return element->reference ? Computed(*element->reference) : nullptr;
  }
  return nullptr;
}

host::ModelItemPtr Kernel::CollectionMember(const host::CollectionItemPtr& collection,
                                            const std::string& member) {
  const auto items =
      host::Query<CollectionItem>(host::Require(collection, "Kernel.CollectionMember"),
                                  "Kernel.CollectionMember");
  if (!items->members || !*items->members) return nullptr;
  const host::CollectionMemberListPtr& members = *items->members;
  for (std::int32_t i = 0; i < members->Count(); ++i) {
    const auto found = std::dynamic_pointer_cast<refhost::CollectionMember>(members->Item(i));
    if (!found || !found->name || *found->name != member) continue;
    return found->reference ? Computed(*found->reference) : nullptr;
  }
  return nullptr;
}

}  // namespace refhost
