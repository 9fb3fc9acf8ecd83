// Module-level operations behind the data model: the initialisation
// operations that register every item of a kind, the dispatchers that run an
// item's procedure by name, and the empty operations of item kinds this device
// does not have.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/plugin.h"

namespace frame {

using host::ComponentModelPtr;
using host::ItemRefListPtr;
using host::KernelPtr;

void InitVariables(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr& relations);
void InitCommands(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr& relations);
void InitCollections(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr& relations);
void InitMenus(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr& relations);
void InitEditDisplays(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr& relations);
void InitMethods(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr& relations);
void InitRelations(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr& relations);
void InitArrays(const ComponentModelPtr& model, const ItemRefListPtr& commands, const ItemRefListPtr& relations);

std::shared_ptr<host::KeyedCollection<host::Variant>> GetCompilerAttrs();

host::VariableItemPtr ComputeVarAttrs(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& name, host::VariableItemPtr& obj);
bool ComputeVarValidity(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& name, host::VariableItemPtr& obj);
host::CommandItemPtr ComputeCmdAttrs(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& name, host::CommandItemPtr& obj);
host::MenuItemPtr ComputeMenuAttrs(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& name, host::MenuItemPtr& obj);
host::ObjectPtr ComputeEditDisplayAttrs(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& name, host::ObjectPtr& obj);
host::MethodItemPtr ComputeMethodAttrs(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& name, host::MethodItemPtr& obj);
bool ComputeMethodValidity(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& name, host::MethodItemPtr& obj);
void ExecuteMethodBody(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& name, host::ObjectPtr& obj, std::int16_t& in_abort);
host::RefreshRelationPtr ComputeRefreshSpecifier(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& name, host::RefreshRelationPtr& obj);
host::UnitRelationPtr ComputeUnitSpecifier(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& name, host::UnitRelationPtr& obj);
host::ObjectPtr ComputeWriteAsOneSpecifier(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& name, host::ObjectPtr& obj);
host::ArrayItemPtr ComputeArrayAttrs(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& name, host::ArrayItemPtr& obj);
host::CollectionItemPtr ComputeCollectionAttrs(const KernelPtr& kernel, const ComponentModelPtr& model, const std::string& name, host::CollectionItemPtr& obj);

}  // namespace frame
