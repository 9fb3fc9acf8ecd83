#include "frame/model_operations.h"

#include "frame/dispatch.h"
#include "frame/tables.h"

namespace frame {
namespace {

using host::ItemKind;
using host::ObjectFactory;

// Registers every row of a table: a new item object and a new reference named
// after the row, the reference appended to `list` where the kind keeps one,
// the item bound to it and its model view added to the component model.
template <class Row, class Create, class Bind>
void RegisterItems(std::span<const Row> table, ItemKind kind, const ComponentModelPtr& model,
                   const ItemRefListPtr* list, Create create, Bind bind) {
  if (table.empty()) return;
  host::Require(model, "ComponentModel");
  ObjectFactory& factory = model->Factory();
  for (const Row& row : table) {
    auto item = create(factory);
    host::Require(item, "item object");
    auto reference = host::Require(factory.CreateItemRef(), "ItemRef");
    reference->Assign(std::string(row.name), kind);
    if (list) host::Require(*list, "ItemRefList")->Append(reference);
    bind(*item, reference);
    host::Require(model->Items(), "ComponentModel.Items")->Add(item->AsModelItem());
  }
}

const auto kBindPlain = [](auto& item, const host::ItemRefPtr& ref) { item.Bind(ref); };
const auto kBindWithZeros = [](auto& item, const host::ItemRefPtr& ref) { item.Bind(ref, 0, 0); };

}  // namespace

void InitVariables(const ComponentModelPtr& model, const ItemRefListPtr&, const ItemRefListPtr&) {
  RegisterItems(VariableTable(), ItemKind::Variable, model, nullptr,
                [](ObjectFactory& f) { return f.CreateVariableItem(); }, kBindPlain);
}

void InitCommands(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr&) {
  RegisterItems(CommandTable(), ItemKind::Command, model, &commands,
                [](ObjectFactory& f) { return f.CreateCommandItem(); }, kBindWithZeros);
}

void InitCollections(const ComponentModelPtr& model, const ItemRefListPtr&, const ItemRefListPtr&) {
  RegisterItems(CollectionTable(), ItemKind::Collection, model, nullptr,
                [](ObjectFactory& f) { return f.CreateCollectionItem(); }, kBindPlain);
}

void InitMenus(const ComponentModelPtr& model, const ItemRefListPtr&, const ItemRefListPtr&) {
  RegisterItems(MenuTable(), ItemKind::Menu, model, nullptr,
                [](ObjectFactory& f) { return f.CreateMenuItem(); }, kBindPlain);
}

// The device has no edit displays.
void InitEditDisplays(const ComponentModelPtr&, const ItemRefListPtr&, const ItemRefListPtr&) {}

void InitMethods(const ComponentModelPtr& model, const ItemRefListPtr&, const ItemRefListPtr&) {
  RegisterItems(MethodTable(), ItemKind::Method, model, nullptr,
                [](ObjectFactory& f) { return f.CreateMethodItem(); }, kBindPlain);
}

// Unit relations first, then refresh relations; both go into the relation list.
void InitRelations(const ComponentModelPtr& model, const ItemRefListPtr&, const ItemRefListPtr& relations) {
  RegisterItems(UnitRelationTable(), ItemKind::UnitRelation, model, &relations,
                [](ObjectFactory& f) { return f.CreateUnitRelation(); }, kBindWithZeros);
  RegisterItems(RefreshRelationTable(), ItemKind::RefreshRelation, model, &relations,
                [](ObjectFactory& f) { return f.CreateRefreshRelation(); }, kBindWithZeros);
}

void InitArrays(const ComponentModelPtr& model, const ItemRefListPtr&, const ItemRefListPtr&) {
  RegisterItems(ArrayTable(), ItemKind::Array, model, nullptr,
                [](ObjectFactory& f) { return f.CreateArrayItem(); }, kBindPlain);
}

// A new, empty collection on every call: the device declares no compiler
// attributes.
std::shared_ptr<host::KeyedCollection<host::Variant>> GetCompilerAttrs() {
  return std::make_shared<host::KeyedCollection<host::Variant>>();
}

host::VariableItemPtr ComputeVarAttrs(const KernelPtr& kernel, const ComponentModelPtr& model,
                                      const std::string& name, host::VariableItemPtr& obj) {
  Dispatch<VariableRow, VariableTable>(&VariableRow::attributes, kernel, model, name, obj);
  return obj;
}

bool ComputeVarValidity(const KernelPtr& kernel, const ComponentModelPtr& model,
                        const std::string& name, host::VariableItemPtr& obj) {
  Dispatch<VariableRow, VariableTable>(&VariableRow::validity, kernel, model, name, obj);
  return host::Require(obj, "VariableItem")->Validity();
}

host::CommandItemPtr ComputeCmdAttrs(const KernelPtr& kernel, const ComponentModelPtr& model,
                                     const std::string& name, host::CommandItemPtr& obj) {
  Dispatch<CommandRow, CommandTable>(&CommandRow::attributes, kernel, model, name, obj);
  return obj;
}

host::MenuItemPtr ComputeMenuAttrs(const KernelPtr& kernel, const ComponentModelPtr& model,
                                   const std::string& name, host::MenuItemPtr& obj) {
  Dispatch<MenuRow, MenuTable>(&MenuRow::attributes, kernel, model, name, obj);
  return obj;
}

host::ObjectPtr ComputeEditDisplayAttrs(const KernelPtr&, const ComponentModelPtr&,
                                        const std::string&, host::ObjectPtr& obj) {
  return obj;
}

host::MethodItemPtr ComputeMethodAttrs(const KernelPtr& kernel, const ComponentModelPtr& model,
                                       const std::string& name, host::MethodItemPtr& obj) {
  Dispatch<MethodRow, MethodTable>(&MethodRow::attributes, kernel, model, name, obj);
  return obj;
}

bool ComputeMethodValidity(const KernelPtr& kernel, const ComponentModelPtr& model,
                           const std::string& name, host::MethodItemPtr& obj) {
  Dispatch<MethodRow, MethodTable>(&MethodRow::validity, kernel, model, name, obj);
  return host::Require(obj, "MethodItem")->Validity();
}

void ExecuteMethodBody(const KernelPtr& kernel, const ComponentModelPtr& model,
                       const std::string& name, host::ObjectPtr& obj, std::int16_t& in_abort) {
  const std::string key = name;
  const MethodRow* row = IndexOf<MethodRow, MethodTable>().Find(key);
  if (row != nullptr && row->body != nullptr) row->body(kernel, model, name, obj, in_abort);
}

host::RefreshRelationPtr ComputeRefreshSpecifier(const KernelPtr& kernel, const ComponentModelPtr& model,
                                                 const std::string& name, host::RefreshRelationPtr& obj) {
  Dispatch<RefreshRelationRow, RefreshRelationTable>(&RefreshRelationRow::attributes, kernel, model, name, obj);
  return obj;
}

host::UnitRelationPtr ComputeUnitSpecifier(const KernelPtr& kernel, const ComponentModelPtr& model,
                                           const std::string& name, host::UnitRelationPtr& obj) {
  Dispatch<UnitRelationRow, UnitRelationTable>(&UnitRelationRow::attributes, kernel, model, name, obj);
  return obj;
}

// The device has no write-as-one relations.
host::ObjectPtr ComputeWriteAsOneSpecifier(const KernelPtr&, const ComponentModelPtr&,
                                           const std::string&, host::ObjectPtr& obj) {
  return obj;
}

host::ArrayItemPtr ComputeArrayAttrs(const KernelPtr& kernel, const ComponentModelPtr& model,
                                     const std::string& name, host::ArrayItemPtr& obj) {
  Dispatch<ArrayRow, ArrayTable>(&ArrayRow::attributes, kernel, model, name, obj);
  return obj;
}

host::CollectionItemPtr ComputeCollectionAttrs(const KernelPtr& kernel, const ComponentModelPtr& model,
                                               const std::string& name, host::CollectionItemPtr& obj) {
  Dispatch<CollectionRow, CollectionTable>(&CollectionRow::attributes, kernel, model, name, obj);
  return obj;
}

}  // namespace frame
