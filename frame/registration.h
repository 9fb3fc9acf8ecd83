// The registration walker shared by every initialisation operation.
#pragma once

#include <span>
#include <string>

#include "frame/tables.h"
#include "host/framework.h"

namespace frame {

// Registers every row of a table: a new item object and a new reference named
// after the row, the reference appended to `list` where the kind keeps one,
// the item bound to it and its model view added to the component model.
template <class Row, class Create, class Bind>
void RegisterItems(std::span<const Row> table, host::ItemKind kind, const host::ComponentModelPtr& model,
                   const host::ItemRefListPtr* list, Create create, Bind bind) {
  host::Require(model, "ComponentModel");
  host::ObjectFactory& factory = model->Factory();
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

// Per kind: the item object it creates and how the item is bound (commands
// and relations take two further arguments, always 0 and 0). Commands and
// relations also append their references to the host's list.
inline void RegisterVariables(std::span<const VariableRow> table, const host::ComponentModelPtr& model) {
  RegisterItems(table, host::ItemKind::Variable, model, nullptr,
                [](host::ObjectFactory& f) { return f.CreateVariableItem(); },
                [](host::VariableItem& item, const host::ItemRefPtr& ref) { item.Bind(ref); });
}

inline void RegisterCommands(std::span<const CommandRow> table, const host::ComponentModelPtr& model,
                             const host::ItemRefListPtr& commands) {
  RegisterItems(table, host::ItemKind::Command, model, &commands,
                [](host::ObjectFactory& f) { return f.CreateCommandItem(); },
                [](host::CommandItem& item, const host::ItemRefPtr& ref) { item.Bind(ref, 0, 0); });
}

inline void RegisterMenus(std::span<const MenuRow> table, const host::ComponentModelPtr& model) {
  RegisterItems(table, host::ItemKind::Menu, model, nullptr,
                [](host::ObjectFactory& f) { return f.CreateMenuItem(); },
                [](host::MenuItem& item, const host::ItemRefPtr& ref) { item.Bind(ref); });
}

inline void RegisterMethods(std::span<const MethodRow> table, const host::ComponentModelPtr& model) {
  RegisterItems(table, host::ItemKind::Method, model, nullptr,
                [](host::ObjectFactory& f) { return f.CreateMethodItem(); },
                [](host::MethodItem& item, const host::ItemRefPtr& ref) { item.Bind(ref); });
}

// Unit relations first, then refresh relations.
inline void RegisterRelations(std::span<const UnitRelationRow> units,
                              std::span<const RefreshRelationRow> refreshes,
                              const host::ComponentModelPtr& model,
                              const host::ItemRefListPtr& relations) {
  RegisterItems(units, host::ItemKind::UnitRelation, model, &relations,
                [](host::ObjectFactory& f) { return f.CreateUnitRelation(); },
                [](host::UnitRelation& item, const host::ItemRefPtr& ref) { item.Bind(ref, 0, 0); });
  RegisterItems(refreshes, host::ItemKind::RefreshRelation, model, &relations,
                [](host::ObjectFactory& f) { return f.CreateRefreshRelation(); },
                [](host::RefreshRelation& item, const host::ItemRefPtr& ref) { item.Bind(ref, 0, 0); });
}

inline void RegisterArrays(std::span<const ArrayRow> table, const host::ComponentModelPtr& model) {
  RegisterItems(table, host::ItemKind::Array, model, nullptr,
                [](host::ObjectFactory& f) { return f.CreateArrayItem(); },
                [](host::ArrayItem& item, const host::ItemRefPtr& ref) { item.Bind(ref); });
}

inline void RegisterCollections(std::span<const CollectionRow> table, const host::ComponentModelPtr& model) {
  RegisterItems(table, host::ItemKind::Collection, model, nullptr,
                [](host::ObjectFactory& f) { return f.CreateCollectionItem(); },
                [](host::CollectionItem& item, const host::ItemRefPtr& ref) { item.Bind(ref); });
}

}  // namespace frame
