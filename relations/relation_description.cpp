// The generic procedures of the relations. Every computation installs fresh
// member lists, so computing a relation again never accumulates members. The
// relations only name their variables: nothing is looked up through the
// kernel.
#include <string>

#include "relations/relation_description.h"

namespace relations {
namespace {

// A new reference to the variable of that name.
host::ItemRefPtr VariableRef(host::ObjectFactory& factory, std::string_view name) {
  auto reference = host::Require(factory.CreateItemRef(), "ItemRef");
  reference->Assign(std::string(name), host::ItemKind::Variable);
  return reference;
}

}  // namespace

host::UnitRelationPtr ComputeUnitRelation(const UnitRelation& relation, const host::KernelPtr&,
                                          const host::ComponentModelPtr& model, host::UnitRelationPtr& item) {
  using host::Require;
  host::UnitRelation& target = *Require(item, "UnitRelation");
  host::ObjectFactory& factory = Require(model, "ComponentModel")->Factory();
  target.UnitVariable(VariableRef(factory, relation.unit_variable));
  target.DependentItems(Require(factory.CreateRelationMemberList(), "RelationMemberList"));
  // Each dependent goes into the list the relation holds now, read back for
  // every addition.
  for (std::string_view name : relation.dependents) {
    auto reference = VariableRef(factory, name);
    Require(target.DependentItems(), "UnitRelation.DependentItems")->Append(reference);
  }
  return item;
}

host::RefreshRelationPtr ComputeRefreshRelation(const RefreshRelation& relation, const host::KernelPtr&,
                                                const host::ComponentModelPtr& model,
                                                host::RefreshRelationPtr& item) {
  using host::Require;
  host::RefreshRelation& target = *Require(item, "RefreshRelation");
  host::ObjectFactory& factory = Require(model, "ComponentModel")->Factory();
  // Each list is handed to the relation first, then filled.
  auto refresh_items = Require(factory.CreateRelationMemberList(), "RelationMemberList");
  target.RefreshItems(refresh_items);
  for (std::string_view name : relation.refresh_items) refresh_items->Append(VariableRef(factory, name));
  auto trigger_items = Require(factory.CreateRelationMemberList(), "RelationMemberList");
  target.TriggerItems(trigger_items);
  for (std::string_view name : relation.trigger_items) trigger_items->Append(VariableRef(factory, name));
  return item;
}

}  // namespace relations
