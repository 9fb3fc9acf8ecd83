#include "frame/model_operations.h"

#include "frame/dispatch.h"
#include "frame/registration.h"
#include "frame/tables.h"

namespace frame {

void InitVariables(const ComponentModelPtr& model, const ItemRefListPtr&, const ItemRefListPtr&) {
  RegisterVariables(VariableTable(), model);
}

void InitCommands(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr&) {
  RegisterCommands(CommandTable(), model, commands);
}

void InitCollections(const ComponentModelPtr& model, const ItemRefListPtr&, const ItemRefListPtr&) {
  RegisterCollections(CollectionTable(), model);
}

void InitMenus(const ComponentModelPtr& model, const ItemRefListPtr&, const ItemRefListPtr&) {
  RegisterMenus(MenuTable(), model);
}

// The device has no edit displays.
void InitEditDisplays(const ComponentModelPtr&, const ItemRefListPtr&, const ItemRefListPtr&) {}

void InitMethods(const ComponentModelPtr& model, const ItemRefListPtr&, const ItemRefListPtr&) {
  RegisterMethods(MethodTable(), model);
}

void InitRelations(const ComponentModelPtr& model, const ItemRefListPtr&, const ItemRefListPtr& relations) {
  RegisterRelations(UnitRelationTable(), RefreshRelationTable(), model, relations);
}

void InitArrays(const ComponentModelPtr& model, const ItemRefListPtr&, const ItemRefListPtr&) {
  RegisterArrays(ArrayTable(), model);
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
  if (row != nullptr) row->body.Run(kernel, model, name, obj, in_abort);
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
