#include "frame/data_model.h"

#include "frame/model_operations.h"

namespace frame {

using host::ComponentModelPtr;
using host::ItemRefListPtr;
using host::KernelPtr;

std::shared_ptr<host::KeyedCollection<host::Variant>> DDDataModel::GetCompilerAttrs() {
  return frame::GetCompilerAttrs();
}

void DDDataModel::InitVariables(const ComponentModelPtr& m, const ItemRefListPtr& c, const ItemRefListPtr& r) { frame::InitVariables(m, c, r); }
void DDDataModel::InitCommands(const ComponentModelPtr& m, const ItemRefListPtr& c, const ItemRefListPtr& r) { frame::InitCommands(m, c, r); }
void DDDataModel::InitCollections(const ComponentModelPtr& m, const ItemRefListPtr& c, const ItemRefListPtr& r) { frame::InitCollections(m, c, r); }
void DDDataModel::InitMenus(const ComponentModelPtr& m, const ItemRefListPtr& c, const ItemRefListPtr& r) { frame::InitMenus(m, c, r); }
void DDDataModel::InitEditDisplays(const ComponentModelPtr& m, const ItemRefListPtr& c, const ItemRefListPtr& r) { frame::InitEditDisplays(m, c, r); }
void DDDataModel::InitMethods(const ComponentModelPtr& m, const ItemRefListPtr& c, const ItemRefListPtr& r) { frame::InitMethods(m, c, r); }
void DDDataModel::InitRelations(const ComponentModelPtr& m, const ItemRefListPtr& c, const ItemRefListPtr& r) { frame::InitRelations(m, c, r); }
void DDDataModel::InitArrays(const ComponentModelPtr& m, const ItemRefListPtr& c, const ItemRefListPtr& r) { frame::InitArrays(m, c, r); }

host::ArrayItemPtr DDDataModel::ComputeArrayAttrs(const KernelPtr& k, const ComponentModelPtr& m, const std::string& Name, host::ArrayItemPtr& Obj) {
  return frame::ComputeArrayAttrs(k, m, Name, Obj);
}
host::CommandItemPtr DDDataModel::ComputeCmdAttrs(const KernelPtr& k, const ComponentModelPtr& m, const std::string& Name, host::CommandItemPtr& Obj) {
  return frame::ComputeCmdAttrs(k, m, Name, Obj);
}
host::CollectionItemPtr DDDataModel::ComputeCollectionAttrs(const KernelPtr& k, const ComponentModelPtr& m, const std::string& Name, host::CollectionItemPtr& Obj) {
  return frame::ComputeCollectionAttrs(k, m, Name, Obj);
}
host::ObjectPtr DDDataModel::ComputeEditDisplayAttrs(const KernelPtr& k, const ComponentModelPtr& m, const std::string& Name, host::ObjectPtr& Obj) {
  return frame::ComputeEditDisplayAttrs(k, m, Name, Obj);
}
host::MenuItemPtr DDDataModel::ComputeMenuAttrs(const KernelPtr& k, const ComponentModelPtr& m, const std::string& Name, host::MenuItemPtr& Obj) {
  return frame::ComputeMenuAttrs(k, m, Name, Obj);
}
host::MethodItemPtr DDDataModel::ComputeMethodAttrs(const KernelPtr& k, const ComponentModelPtr& m, const std::string& Name, host::MethodItemPtr& Obj) {
  return frame::ComputeMethodAttrs(k, m, Name, Obj);
}
host::RefreshRelationPtr DDDataModel::ComputeRefreshSpecifier(const KernelPtr& k, const ComponentModelPtr& m, const std::string& Name, host::RefreshRelationPtr& Obj) {
  return frame::ComputeRefreshSpecifier(k, m, Name, Obj);
}
host::UnitRelationPtr DDDataModel::ComputeUnitSpecifier(const KernelPtr& k, const ComponentModelPtr& m, const std::string& Name, host::UnitRelationPtr& Obj) {
  return frame::ComputeUnitSpecifier(k, m, Name, Obj);
}
host::VariableItemPtr DDDataModel::ComputeVarAttrs(const KernelPtr& k, const ComponentModelPtr& m, const std::string& Name, host::VariableItemPtr& Obj) {
  return frame::ComputeVarAttrs(k, m, Name, Obj);
}
host::ObjectPtr DDDataModel::ComputeWriteAsOneSpecifier(const KernelPtr& k, const ComponentModelPtr& m, const std::string& Name, host::ObjectPtr& Obj) {
  return frame::ComputeWriteAsOneSpecifier(k, m, Name, Obj);
}
void DDDataModel::ExecuteMethodBody(const KernelPtr& k, const ComponentModelPtr& m, const std::string& Name, host::ObjectPtr& Obj, std::int16_t& InAbort) {
  frame::ExecuteMethodBody(k, m, Name, Obj, InAbort);
}
bool DDDataModel::ComputeMethodValidity(const KernelPtr& k, const ComponentModelPtr& m, const std::string& Name, host::MethodItemPtr& Obj) {
  return frame::ComputeMethodValidity(k, m, Name, Obj);
}
// Computing a variable's type computes all of its attributes.
host::VariableItemPtr DDDataModel::ComputeVarType(const KernelPtr& k, const ComponentModelPtr& m, const std::string& Name, host::VariableItemPtr& Obj) {
  return ComputeVarAttrs(k, m, Name, Obj);
}
bool DDDataModel::ComputeVarValidity(const KernelPtr& k, const ComponentModelPtr& m, const std::string& Name, host::VariableItemPtr& Obj) {
  return frame::ComputeVarValidity(k, m, Name, Obj);
}

}  // namespace frame
