#include "services/shown.h"

#include "refhost/items.h"
#include "refhost/texts.h"
#include "refhost/views.h"

namespace services {

std::string RelationUnit(refhost::Host& host, const std::string& variable, const std::string& language) {
  namespace view = refhost::view;
  for (const auto& item : host.Items()) {
    if (item.kind != host::ItemKind::UnitRelation) continue;
    const auto relation = view::Computed<view::UnitRelation>(host, item.name);
    bool names = false;
    for (const std::optional<view::Reference>& dependent : relation.DependentItems().value_or(view::References()))
      names = names || (dependent && dependent->name == variable && dependent->kind == host::ItemKind::Variable);
    const std::optional<view::Reference> unit = relation.UnitVariable().value_or(std::nullopt);
    if (!names || !unit) continue;
    const std::string unit_name = unit->name;
    if (!host.Find(unit_name, host::ItemKind::Variable) || host.Value(unit_name).IsEmpty()) return {};
    const auto unit_variable =
        std::dynamic_pointer_cast<refhost::VariableItem>(host.Compute(unit_name, host::ItemKind::Variable));
    return unit_variable ? refhost::FormattedValue(*unit_variable, language) : std::string();
  }
  return {};
}

std::string ShownValue(refhost::Host& host, const std::string& variable, const std::string& language) {
  if (!host.Find(variable, host::ItemKind::Variable)) return "?";
  const auto item = std::dynamic_pointer_cast<refhost::VariableItem>(host.Compute(variable, host::ItemKind::Variable));
  if (!item) return "?";
  std::string shown = refhost::ShownValue(*item, language);
  if (item->value.IsEmpty() || (item->constant_unit && !item->constant_unit->empty())) return shown;
  const std::string unit = RelationUnit(host, variable, language);
  return unit.empty() ? shown : shown + " " + unit;
}

}  // namespace services
