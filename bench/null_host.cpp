#include "bench/null_host.h"

#include <utility>

#include "host/method_context.h"

namespace bench {
namespace {

using host::ItemKind;
using host::Variant;

template <class T>
std::shared_ptr<T> Fresh() {
  return std::make_shared<T>();
}

class NullItemRef final : public host::ItemRef {
 public:
  void Assign(const std::string&, ItemKind) override {}
  std::string Name() const override { return {}; }
  ItemKind Kind() const override { return ItemKind::Variable; }
};

class NullFlagSet final : public host::FlagSet {
 public:
  void Flag(std::int32_t, bool) override {}
  bool Flag(std::int32_t) const override { return false; }
};

template <class T, class Null>
class NullList final : public host::List<T> {
 public:
  void Add(const std::shared_ptr<T>&, std::int32_t, std::int32_t) override {}
  std::int32_t Count() const override { return 0; }
  std::shared_ptr<T> Item(std::int32_t) const override { return Fresh<Null>(); }
};

class NullIndexValueList final : public host::IndexValueList {
 public:
  void Add(const Variant&) override {}
  std::int32_t Count() const override { return 0; }
  Variant Item(std::int32_t) const override { return {}; }
};

class NullDiagnosticList final : public host::DiagnosticList {
 public:
  void Add(const std::string&) override {}
  std::int32_t Count() const override { return 0; }
  std::string Item(std::int32_t) const override { return {}; }
};

class NullByteArray final : public host::ByteArray {
 public:
  void Size(std::int32_t) override {}
  std::int32_t Size() const override { return 0; }
  std::uint8_t Item(std::int32_t) const override { return 0; }
  void Item(std::int32_t, std::uint8_t) override {}
};

// ---- items ----

class NullModelItem final : public host::ModelItem {
 public:
  host::ItemRefPtr Reference() const override { return Fresh<NullItemRef>(); }
  host::VariableItemPtr AsVariable() const override;
  host::MethodItemPtr AsMethod() const override;
  host::ArrayItemPtr AsArray() const override;
  host::CollectionItemPtr AsCollection() const override;
};

class NullEnumEntry final : public host::EnumEntry {
 public:
  void Value(std::int32_t) override {}
  std::int32_t Value() const override { return 0; }
  void Description(const std::string&) override {}
  std::string Description() const override { return {}; }
  void Help(const std::string&) override {}
};

class NullOutputClass final : public host::OutputClass {
 public:
  void Kind(std::int32_t) override {}
  void Flag(std::int32_t, bool) override {}
};

class NullStatusClassSet final : public host::StatusClassSet {
 public:
  void Flag(std::int32_t, bool) override {}
  void OutputClasses(const host::OutputClassListPtr&) override {}
};

class NullBitEnumEntry final : public host::BitEnumEntry {
 public:
  void Value(std::int32_t) override {}
  void Description(const std::string&) override {}
  void Help(const std::string&) override {}
  void Actions(const host::ItemRefListPtr&) override {}
  void ClassFlags(const host::FlagSetPtr&) override {}
  void StatusClasses(const host::StatusClassSetPtr&) override {}
};

class NullArrayItem;

class NullVariableType final : public host::VariableType {
 public:
  void Kind(std::int32_t) override {}
  void Size(std::int16_t) override {}
  void ScalingFactor(const Variant&) override {}
  void DisplayFormat(const std::string&) override {}
  void EditFormat(const std::string&) override {}
  void ArithmeticFlag(std::int16_t) override {}
  void MinValue(std::int32_t, const Variant&) override {}
  void MaxValue(std::int32_t, const Variant&) override {}
  void MaxEnumValue(std::int32_t) override {}
  void MaxBitValue(std::int32_t) override {}
  void AddEnumEntry(std::int32_t, const host::EnumEntryPtr&) override {}
  void AddBitEnumEntry(std::int32_t, const host::BitEnumEntryPtr&) override {}
  host::EnumEntryPtr EnumEntry(std::int32_t) const override { return Fresh<NullEnumEntry>(); }
  void IndexedArray(const host::ArrayItemPtr&) override {}
  void IndexValues(const host::IndexValueListPtr&) override {}
};

class NullVariableItem final : public host::VariableItem {
 public:
  void Bind(const host::ItemRefPtr&) override {}
  host::ModelItemPtr AsModelItem() override { return Fresh<NullModelItem>(); }
  void Label(const std::string&) override {}
  void Help(const std::string&) override {}
  host::FlagSetPtr ClassFlags() override { return Fresh<NullFlagSet>(); }
  void Handling(std::int32_t, bool) override {}
  host::VariableTypePtr Type() override { return Fresh<NullVariableType>(); }
  void Type(const host::VariableTypePtr&) override {}
  void ConstantUnit(const std::string&) override {}
  void PreEditActions(const host::ItemRefListPtr&, std::int32_t, std::int32_t) override {}
  void PostEditActions(const host::ItemRefListPtr&, std::int32_t, std::int32_t) override {}
  void PostReadActions(const host::ItemRefListPtr&, std::int32_t, std::int32_t) override {}
  void PostWriteActions(const host::ItemRefListPtr&, std::int32_t, std::int32_t) override {}
  bool Validity() const override { return true; }
  void Validity(bool) override {}
  Variant Value() const override { return {}; }
};

class NullDataItem final : public host::DataItem {
 public:
  void Type(host::DataItemType) override {}
  void Reference(const host::ItemRefPtr&) override {}
  void ConstantValue(const Variant&) override {}
  void Mask(std::int32_t) override {}
  void IsIndex(bool) override {}
  void IsInfo(bool) override {}
};

class NullTransaction final : public host::Transaction {
 public:
  void Number(std::int32_t) override {}
  void RequestItems(const host::DataItemListPtr&) override {}
  void ReplyItems(const host::DataItemListPtr&) override {}
};

class NullResponseCode final : public host::ResponseCode {
 public:
  void Value(std::int32_t) override {}
  void Type(host::ResponseCodeType) override {}
  void Description(const std::string&) override {}
  void Help(const std::string&) override {}
};

class NullCommandItem final : public host::CommandItem {
 public:
  void Bind(const host::ItemRefPtr&, std::int32_t, std::int32_t) override {}
  host::ModelItemPtr AsModelItem() override { return Fresh<NullModelItem>(); }
  void Number(std::int32_t) override {}
  void Operation(host::CommandOperation) override {}
  host::TransactionListPtr Transactions() override {
    return Fresh<NullList<host::Transaction, NullTransaction>>();
  }
  void ResponseCodes(const host::ResponseCodeListPtr&) override {}
};

class NullMenuEntry final : public host::MenuEntry {
 public:
  void Reference(const host::ItemRefPtr&) override {}
  void Qualifier(std::int32_t, bool) override {}
};

class NullMenuItem final : public host::MenuItem {
 public:
  void Bind(const host::ItemRefPtr&) override {}
  host::ModelItemPtr AsModelItem() override { return Fresh<NullModelItem>(); }
  void Label(const std::string&) override {}
  void Entries(const host::MenuEntryListPtr&) override {}
};

using NullRelationMemberList = NullList<host::ItemRef, NullItemRef>;

class NullRefreshRelation final : public host::RefreshRelation {
 public:
  void Bind(const host::ItemRefPtr&, std::int32_t, std::int32_t) override {}
  host::ModelItemPtr AsModelItem() override { return Fresh<NullModelItem>(); }
  void RefreshItems(const host::RelationMemberListPtr&) override {}
  host::RelationMemberListPtr RefreshItems() override { return Fresh<NullRelationMemberList>(); }
  void TriggerItems(const host::RelationMemberListPtr&) override {}
  host::RelationMemberListPtr TriggerItems() override { return Fresh<NullRelationMemberList>(); }
};

class NullUnitRelation final : public host::UnitRelation {
 public:
  void Bind(const host::ItemRefPtr&, std::int32_t, std::int32_t) override {}
  host::ModelItemPtr AsModelItem() override { return Fresh<NullModelItem>(); }
  void UnitVariable(const host::ItemRefPtr&) override {}
  void DependentItems(const host::RelationMemberListPtr&) override {}
  host::RelationMemberListPtr DependentItems() override { return Fresh<NullRelationMemberList>(); }
};

class NullArrayElement final : public host::ArrayElement {
 public:
  void Index(std::int16_t) override {}
  std::int16_t Index() const override { return 0; }
  void Reference(const host::ItemRefPtr&) override {}
  void Description(const std::string&) override {}
  void Help(const std::string&) override {}
};

class NullArrayItem final : public host::ArrayItem {
 public:
  void Bind(const host::ItemRefPtr&) override {}
  host::ModelItemPtr AsModelItem() override { return Fresh<NullModelItem>(); }
  void Elements(const host::ArrayElementListPtr&) override {}
  host::ArrayElementListPtr Elements() override {
    return Fresh<NullList<host::ArrayElement, NullArrayElement>>();
  }
};

class NullCollectionMember final : public host::CollectionMember {
 public:
  void Name(const std::string&) override {}
  void Reference(const host::ItemRefPtr&) override {}
  void Description(const std::string&) override {}
  void Help(const std::string&) override {}
};

class NullCollectionItem final : public host::CollectionItem {
 public:
  void Bind(const host::ItemRefPtr&) override {}
  host::ModelItemPtr AsModelItem() override { return Fresh<NullModelItem>(); }
  void Label(const std::string&) override {}
  void Members(const host::CollectionMemberListPtr&) override {}
};

class NullMethodItem final : public host::MethodItem {
 public:
  void Bind(const host::ItemRefPtr&) override {}
  host::ModelItemPtr AsModelItem() override { return Fresh<NullModelItem>(); }
  void Label(const std::string&) override {}
  void Help(const std::string&) override {}
  host::MethodFlagSetPtr ClassFlags() override { return Fresh<NullFlagSet>(); }
  bool Validity() const override { return true; }
};

host::VariableItemPtr NullModelItem::AsVariable() const { return Fresh<NullVariableItem>(); }
host::MethodItemPtr NullModelItem::AsMethod() const { return Fresh<NullMethodItem>(); }
host::ArrayItemPtr NullModelItem::AsArray() const { return Fresh<NullArrayItem>(); }
host::CollectionItemPtr NullModelItem::AsCollection() const { return Fresh<NullCollectionItem>(); }

// ---- method services ----

// Answers every prompt at once with 0 (first option, value entered) and
// never requests an abort.
class NullMethodContext final : public host::MethodContext, public host::MethodContextEx {
 public:
  bool AbortRequested() override { return false; }
  host::ItemRefListPtr AbortMethods() override { return Fresh<NullList<host::ItemRef, NullItemRef>>(); }
  void CommStatusReaction(std::uint8_t, std::int32_t) override {}
  void ResponseCodeReaction(std::int32_t) override {}
  void DeviceStatusReaction(std::uint8_t, std::int32_t) override {}
  void NoDeviceReaction(std::int32_t) override {}
  std::int32_t Acknowledge(const std::string&, const host::ItemIds*) override { return 0; }
  bool AddAbortMethod(const std::string&) override { return true; }
  void Delay(std::int32_t, const std::string&, const host::ItemIds*) override {}
  void DisplayResponseStatus(std::int16_t, std::uint8_t) override {}
  bool AssignFloat(const std::string&, float) override { return true; }
  float FloatVariableValue(const std::string&) override { return 0.0f; }
  std::int32_t GetDeviceVariableValue(const std::string&, const host::ItemIds*,
                                      const std::string&) override {
    return 0;
  }
  void GetLocalVariableValue(const std::string&, const host::ItemIds*, std::int32_t&,
                             std::int32_t&) override {}
  bool AssignInteger(const std::string&, std::int16_t) override { return true; }
  std::int16_t IntegerValue(const std::string&) override { return 0; }
  std::int16_t IntegerVariableValue(const std::string&) override { return 0; }
  std::int32_t LongVariableValue(const std::string&) override { return 0; }
  void ProcessAbort() override {}
  bool RemoveAbortMethod(const std::string&) override { return true; }
  std::int32_t SaveValues() override { return 0; }
  std::int32_t SelectFromList(const std::string&, const host::ItemIds*, const std::string&) override {
    return 0;
  }
  std::int32_t Send(std::int16_t, const host::ByteArrayPtr&) override { return 0; }
  std::int32_t SendCommand(std::int16_t) override { return 0; }
  std::int16_t ItemId(const std::string&) override { return 0; }
  bool AssignVariable(const std::string&, const std::string&) override { return true; }
  void Locals(const host::LocalsListPtr&) override {}
};

// ---- framework ----

class NullItemCollection final : public host::ItemCollection {
 public:
  void Add(const host::ModelItemPtr&) override {}
  host::ModelItemPtr Item(const host::ItemRefPtr&) const override { return Fresh<NullModelItem>(); }
  std::int32_t Count() const override { return 0; }
  host::ModelItemPtr ItemAt(std::int32_t) const override { return Fresh<NullModelItem>(); }
};

class NullObjectFactory final : public host::ObjectFactory {
 public:
  host::ItemRefPtr CreateItemRef() override { return Fresh<NullItemRef>(); }
  host::ItemRefListPtr CreateItemRefList() override { return Fresh<NullList<host::ItemRef, NullItemRef>>(); }
  host::RelationMemberListPtr CreateRelationMemberList() override { return Fresh<NullRelationMemberList>(); }

  host::VariableItemPtr CreateVariableItem() override { return Fresh<NullVariableItem>(); }
  host::VariableTypePtr CreateVariableType() override { return Fresh<NullVariableType>(); }
  host::EnumEntryPtr CreateEnumEntry() override { return Fresh<NullEnumEntry>(); }
  host::BitEnumEntryPtr CreateBitEnumEntry() override { return Fresh<NullBitEnumEntry>(); }
  host::StatusClassSetPtr CreateStatusClassSet() override { return Fresh<NullStatusClassSet>(); }
  host::OutputClassListPtr CreateOutputClassList() override {
    return Fresh<NullList<host::OutputClass, NullOutputClass>>();
  }
  host::OutputClassPtr CreateOutputClass() override { return Fresh<NullOutputClass>(); }
  host::IndexValueListPtr CreateIndexValueList() override { return Fresh<NullIndexValueList>(); }

  host::CommandItemPtr CreateCommandItem() override { return Fresh<NullCommandItem>(); }
  host::TransactionPtr CreateTransaction() override { return Fresh<NullTransaction>(); }
  host::DataItemListPtr CreateDataItemList() override {
    return Fresh<NullList<host::DataItem, NullDataItem>>();
  }
  host::DataItemPtr CreateDataItem() override { return Fresh<NullDataItem>(); }
  host::ResponseCodeListPtr CreateResponseCodeList() override {
    return Fresh<NullList<host::ResponseCode, NullResponseCode>>();
  }
  host::ResponseCodePtr CreateResponseCode() override { return Fresh<NullResponseCode>(); }

  host::MenuItemPtr CreateMenuItem() override { return Fresh<NullMenuItem>(); }
  host::MenuEntryListPtr CreateMenuEntryList() override {
    return Fresh<NullList<host::MenuEntry, NullMenuEntry>>();
  }
  host::MenuEntryPtr CreateMenuEntry() override { return Fresh<NullMenuEntry>(); }

  host::RefreshRelationPtr CreateRefreshRelation() override { return Fresh<NullRefreshRelation>(); }
  host::UnitRelationPtr CreateUnitRelation() override { return Fresh<NullUnitRelation>(); }

  host::ArrayItemPtr CreateArrayItem() override { return Fresh<NullArrayItem>(); }
  host::ArrayElementListPtr CreateArrayElementList() override {
    return Fresh<NullList<host::ArrayElement, NullArrayElement>>();
  }
  host::ArrayElementPtr CreateArrayElement() override { return Fresh<NullArrayElement>(); }

  host::CollectionItemPtr CreateCollectionItem() override { return Fresh<NullCollectionItem>(); }
  host::CollectionMemberListPtr CreateCollectionMemberList() override {
    return Fresh<NullList<host::CollectionMember, NullCollectionMember>>();
  }
  host::CollectionMemberPtr CreateCollectionMember() override { return Fresh<NullCollectionMember>(); }

  host::MethodItemPtr CreateMethodItem() override { return Fresh<NullMethodItem>(); }
  host::ByteArrayPtr CreateByteArray() override { return Fresh<NullByteArray>(); }
};

class NullComponentModel final : public host::ComponentModel {
 public:
  host::ItemCollectionPtr Items() override { return Fresh<NullItemCollection>(); }
  host::DiagnosticListPtr Diagnostics() override { return Fresh<NullDiagnosticList>(); }
  host::ObjectPtr CreateMethodContext(const host::ObjectPtr&, const std::string&) override {
    return Fresh<NullMethodContext>();
  }
  host::ObjectFactory& Factory() override { return factory_; }

 private:
  NullObjectFactory factory_;
};

class NullKernel final : public host::Kernel {
 public:
  host::VariableItemPtr Variable(const host::ItemRefPtr&) override { return Fresh<NullVariableItem>(); }
  host::ArrayItemPtr Array(const host::ItemRefPtr&) override { return Fresh<NullArrayItem>(); }
  host::CollectionItemPtr Collection(const host::ItemRefPtr&) override {
    return Fresh<NullCollectionItem>();
  }
  host::MethodItemPtr Method(const host::ItemRefPtr&) override { return Fresh<NullMethodItem>(); }
  host::ModelItemPtr ArrayElement(const host::ArrayItemPtr&, const Variant&) override {
    return Fresh<NullModelItem>();
  }
  host::ModelItemPtr CollectionMember(const host::CollectionItemPtr&, const std::string&) override {
    return Fresh<NullModelItem>();
  }
};

// An object that offers no interface of an item: what an edit display is to
// the component.
class NullObject final : public host::Object {};

}  // namespace

host::ComponentModelPtr MakeNullComponentModel() { return Fresh<NullComponentModel>(); }
host::KernelPtr MakeNullKernel() { return Fresh<NullKernel>(); }

NullHost::NullHost(host::DataModelPtr component)
    : component_(host::Require(std::move(component), "NullHost")),
      model_(MakeNullComponentModel()),
      kernel_(MakeNullKernel()),
      command_list_(model_->Factory().CreateItemRefList()),
      relation_list_(model_->Factory().CreateItemRefList()),
      variable_(model_->Factory().CreateVariableItem()),
      command_(model_->Factory().CreateCommandItem()),
      menu_(model_->Factory().CreateMenuItem()),
      edit_display_(Fresh<NullObject>()),
      method_(model_->Factory().CreateMethodItem()),
      refresh_relation_(model_->Factory().CreateRefreshRelation()),
      unit_relation_(model_->Factory().CreateUnitRelation()),
      array_(model_->Factory().CreateArrayItem()),
      collection_(model_->Factory().CreateCollectionItem()) {}

void NullHost::Build() {
  component_->InitVariables(model_, command_list_, relation_list_);
  component_->InitCommands(model_, command_list_, relation_list_);
  component_->InitCollections(model_, command_list_, relation_list_);
  component_->InitMenus(model_, command_list_, relation_list_);
  component_->InitEditDisplays(model_, command_list_, relation_list_);
  component_->InitMethods(model_, command_list_, relation_list_);
  component_->InitRelations(model_, command_list_, relation_list_);
  component_->InitArrays(model_, command_list_, relation_list_);
}

void NullHost::Compute(const std::string& name, host::ItemKind kind) {
  // Each operation gets its own handle, as the dispatcher may assign to it.
  switch (kind) {
    case ItemKind::Variable: {
      host::VariableItemPtr obj = variable_;
      component_->ComputeVarAttrs(kernel_, model_, name, obj);
      return;
    }
    case ItemKind::Command: {
      host::CommandItemPtr obj = command_;
      component_->ComputeCmdAttrs(kernel_, model_, name, obj);
      return;
    }
    case ItemKind::Menu: {
      host::MenuItemPtr obj = menu_;
      component_->ComputeMenuAttrs(kernel_, model_, name, obj);
      return;
    }
    case ItemKind::EditDisplay: {
      host::ObjectPtr obj = edit_display_;
      component_->ComputeEditDisplayAttrs(kernel_, model_, name, obj);
      return;
    }
    case ItemKind::Method: {
      host::MethodItemPtr obj = method_;
      component_->ComputeMethodAttrs(kernel_, model_, name, obj);
      return;
    }
    case ItemKind::RefreshRelation: {
      host::RefreshRelationPtr obj = refresh_relation_;
      component_->ComputeRefreshSpecifier(kernel_, model_, name, obj);
      return;
    }
    case ItemKind::UnitRelation: {
      host::UnitRelationPtr obj = unit_relation_;
      component_->ComputeUnitSpecifier(kernel_, model_, name, obj);
      return;
    }
    case ItemKind::Array: {
      host::ArrayItemPtr obj = array_;
      component_->ComputeArrayAttrs(kernel_, model_, name, obj);
      return;
    }
    case ItemKind::Collection: {
      host::CollectionItemPtr obj = collection_;
      component_->ComputeCollectionAttrs(kernel_, model_, name, obj);
      return;
    }
  }
  throw host::Error(host::kInvalidArg, "NullHost.Compute", "No compute operation for kind " +
                                                              std::to_string(static_cast<int>(kind)));
}

}  // namespace bench
