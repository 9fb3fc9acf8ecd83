// DDDataModel: the device's data model. It holds no state; every operation
// hands its arguments to the module-level operation of the same name.
#pragma once

#include "frame/lifetime.h"
#include "host/plugin.h"

namespace frame {

class DDDataModel final : public host::IDDDataModel {
 public:
  std::shared_ptr<host::KeyedCollection<host::Variant>> GetCompilerAttrs() override;
  void InitVariables(const host::ComponentModelPtr& model, const host::ItemRefListPtr& commands, const host::ItemRefListPtr& relations) override;
  void InitCommands(const host::ComponentModelPtr& model, const host::ItemRefListPtr& commands, const host::ItemRefListPtr& relations) override;
  void InitCollections(const host::ComponentModelPtr& model, const host::ItemRefListPtr& commands, const host::ItemRefListPtr& relations) override;
  void InitMenus(const host::ComponentModelPtr& model, const host::ItemRefListPtr& commands, const host::ItemRefListPtr& relations) override;
  void InitEditDisplays(const host::ComponentModelPtr& model, const host::ItemRefListPtr& commands, const host::ItemRefListPtr& relations) override;
  void InitMethods(const host::ComponentModelPtr& model, const host::ItemRefListPtr& commands, const host::ItemRefListPtr& relations) override;
  void InitRelations(const host::ComponentModelPtr& model, const host::ItemRefListPtr& commands, const host::ItemRefListPtr& relations) override;
  void InitArrays(const host::ComponentModelPtr& model, const host::ItemRefListPtr& commands, const host::ItemRefListPtr& relations) override;
  host::ArrayItemPtr ComputeArrayAttrs(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& Name, host::ArrayItemPtr& Obj) override;
  host::CommandItemPtr ComputeCmdAttrs(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& Name, host::CommandItemPtr& Obj) override;
  host::CollectionItemPtr ComputeCollectionAttrs(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& Name, host::CollectionItemPtr& Obj) override;
  host::ObjectPtr ComputeEditDisplayAttrs(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& Name, host::ObjectPtr& Obj) override;
  host::MenuItemPtr ComputeMenuAttrs(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& Name, host::MenuItemPtr& Obj) override;
  host::MethodItemPtr ComputeMethodAttrs(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& Name, host::MethodItemPtr& Obj) override;
  host::RefreshRelationPtr ComputeRefreshSpecifier(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& Name, host::RefreshRelationPtr& Obj) override;
  host::UnitRelationPtr ComputeUnitSpecifier(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& Name, host::UnitRelationPtr& Obj) override;
  host::VariableItemPtr ComputeVarAttrs(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& Name, host::VariableItemPtr& Obj) override;
  host::ObjectPtr ComputeWriteAsOneSpecifier(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& Name, host::ObjectPtr& Obj) override;
  void ExecuteMethodBody(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& Name, host::ObjectPtr& Obj, std::int16_t& InAbort) override;
  bool ComputeMethodValidity(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& Name, host::MethodItemPtr& Obj) override;
  host::VariableItemPtr ComputeVarType(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& Name, host::VariableItemPtr& Obj) override;
  bool ComputeVarValidity(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& Name, host::VariableItemPtr& Obj) override;

 private:
  LiveObject live_;
};

}  // namespace frame
