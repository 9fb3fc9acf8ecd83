// The generic attribute procedure of a variable: walks its constant
// description and makes the host calls in the order the framework expects
// (flags cleared before they are set, a float's new type installed before
// its attributes, the "%G" defaults before the variable's own formats).
#include <algorithm>
#include <string>

#include "support/references.h"
#include "variables/description.h"

namespace variables {
namespace {

using host::Require;

host::Variant ValueOf(std::string_view name, const host::KernelPtr& kernel, host::ObjectFactory& factory) {
  return support::CurrentValue(kernel, factory, name);
}

void SetClasses(const Variable& variable, host::VariableItem& item) {
  auto flags = Require(item.ClassFlags(), "VariableItem.ClassFlags");
  for (std::int32_t index = 0; index < kClassFlagCount; ++index) flags->Flag(index, false);
  for (Class c : variable.classes.List()) flags->Flag(c, true);
}

void SetHandling(Handling handling, host::VariableItem& item) {
  if (handling == Handling::NotSet) return;
  item.Handling(kHandlingWrite, false);
  item.Handling(kHandlingRead, false);
  if (handling == Handling::Read || handling == Handling::ReadWrite) item.Handling(kHandlingRead, true);
  if (handling == Handling::Write || handling == Handling::ReadWrite) item.Handling(kHandlingWrite, true);
}

// Display formats chosen by "format": 0 to 4 digits after the point.
std::string_view FormatByPrecision(const host::Variant& format) {
  constexpr std::string_view kByValue[] = {"6.0f", "7.1f", "7.2f", "7.3f", "7.4f"};
  for (std::int16_t value = 0; value < 5; ++value)
    if (format == host::Variant::Integer(value)) return kByValue[value];
  return "6.0f";
}

// Unit texts chosen by "temperature_units"; empty for any other code.
std::string_view TemperatureUnitText(const host::Variant& units) {
  constexpr struct {
    std::int16_t code;
    std::string_view text;
  } kUnits[] = {{32, "deg. C"}, {33, "deg. F"}, {35, "KELVIN"}};
  for (const auto& unit : kUnits)
    if (units == host::Variant::Integer(unit.code)) return unit.text;
  return {};
}

void SetArithmetic(const Variable& variable, host::VariableType& type, const host::KernelPtr& kernel,
                   host::ObjectFactory& factory) {
  type.ScalingFactor(host::Variant::Integer(1));
  type.DisplayFormat("%G");
  type.EditFormat("%G");
  type.ArithmeticFlag(0);
  if (IsSet(variable.display_format)) type.DisplayFormat(std::string(variable.display_format));
  if (variable.display_rule == DisplayRule::ByFormat)
    type.DisplayFormat(std::string(FormatByPrecision(ValueOf("format", kernel, factory))));
  if (IsSet(variable.edit_format)) type.EditFormat(std::string(variable.edit_format));
  if (variable.minimum.IsSet()) type.MinValue(0, variable.minimum.ToVariant());
  if (variable.maximum.IsSet()) type.MaxValue(0, variable.maximum.ToVariant());
}

// The description a code-table variable gives a value, read afresh.
std::string CopiedDescription(std::string_view table, std::int32_t value, const host::KernelPtr& kernel,
                              host::ObjectFactory& factory) {
  auto reference = Require(factory.CreateItemRef(), "ItemRef");
  reference->Assign(std::string(table), host::ItemKind::Variable);
  auto source = Require(Require(kernel, "Kernel")->Variable(reference), "Kernel.Variable");
  auto view = Require(Require(source->AsModelItem(), "VariableItem.AsModelItem")->AsVariable(),
                      "ModelItem.AsVariable");
  auto type = Require(view->Type(), "VariableItem.Type");
  return Require(type->EnumEntry(value), "VariableType.EnumEntry")->Description();
}

void AddEntries(const Variable& variable, host::VariableType& type, const host::KernelPtr& kernel,
                host::ObjectFactory& factory) {
  for (const Entry& row : variable.entries) {
    auto entry = Require(factory.CreateEnumEntry(), "EnumEntry");
    entry->Value(row.value);
    entry->Description(std::string(row.description));
    entry->Help(std::string(row.help));
    type.AddEnumEntry(row.value, entry);
  }
  for (std::int32_t value : variable.copied_values) {
    auto entry = Require(factory.CreateEnumEntry(), "EnumEntry");
    entry->Value(value);
    entry->Description(CopiedDescription(variable.copied_from, value, kernel, factory));
    entry->Help("");
    type.AddEnumEntry(value, entry);
  }
}

void AddBits(const Variable& variable, host::VariableType& type, const host::KernelPtr& kernel,
             host::ObjectFactory& factory) {
  for (const Bit& row : variable.bits) {
    auto entry = Require(factory.CreateBitEnumEntry(), "BitEnumEntry");
    entry->Value(row.bit);
    entry->Description(std::string(row.description));
    entry->Help("");
    entry->Actions(nullptr);
    entry->ClassFlags(nullptr);
    auto classes = Require(factory.CreateStatusClassSet(), "StatusClassSet");
    entry->StatusClasses(classes);
    auto outputs = Require(factory.CreateOutputClassList(), "OutputClassList");
    classes->OutputClasses(outputs);
    for (std::int8_t index : row.status_classes.List()) classes->Flag(index, true);
    for (const OutputClassRow& output_row : row.output_classes) {
      auto output = Require(factory.CreateOutputClass(), "OutputClass");
      output->Kind(output_row.kind);
      output->Flag(0, output_row.flag0);
      output->Flag(1, output_row.flag1);
      outputs->Append(output);
    }
    type.AddBitEnumEntry(row.bit, entry);
  }
  // Bits copied from a code table carry no status classes.
  for (std::int32_t bit : variable.copied_values) {
    auto entry = Require(factory.CreateBitEnumEntry(), "BitEnumEntry");
    entry->Value(bit);
    entry->Description(CopiedDescription(variable.copied_from, bit, kernel, factory));
    entry->Help("");
    entry->Actions(nullptr);
    entry->ClassFlags(nullptr);
    entry->StatusClasses(nullptr);
    type.AddBitEnumEntry(bit, entry);
  }
}

void SetIndexValues(const Variable& variable, host::VariableType& type, const host::KernelPtr& kernel,
                    host::ObjectFactory& factory) {
  auto reference = Require(factory.CreateItemRef(), "ItemRef");
  reference->Assign(std::string(variable.indexed_array), host::ItemKind::Array);
  auto array = Require(Require(kernel, "Kernel")->Array(reference), "Kernel.Array");
  type.IndexedArray(Require(array->AsModelItem(), "ArrayItem.AsModelItem")->AsArray());
  auto values = Require(factory.CreateIndexValueList(), "IndexValueList");
  type.IndexValues(values);
  auto elements = Require(array->Elements(), "ArrayItem.Elements");
  for (std::int32_t i = 0; i < elements->Count(); ++i)
    values->Add(host::Variant::Integer(Require(elements->Item(i), "ArrayElement")->Index()));
}

void SetType(const Variable& variable, host::VariableItem& item, const host::KernelPtr& kernel,
             host::ObjectFactory& factory) {
  const TypeKind kind = variable.type.kind;
  host::VariableTypePtr type;
  if (kind == TypeKind::Float) {
    // A fresh type on every computation: nothing of an earlier one survives.
    type = Require(factory.CreateVariableType(), "VariableType");
    item.Type(type);
  } else {
    type = Require(item.Type(), "VariableItem.Type");
  }
  type->Kind(static_cast<std::int32_t>(kind));
  if (kind != TypeKind::Float) type->Size(variable.type.size);
  switch (kind) {
    case TypeKind::Float:
    case TypeKind::Unsigned:
      SetArithmetic(variable, *type, kernel, factory);
      break;
    case TypeKind::Enumerated:
      type->MaxEnumValue(LargestValue(variable));
      AddEntries(variable, *type, kernel, factory);
      break;
    case TypeKind::BitEnumerated:
      type->MaxBitValue(LargestValue(variable));
      AddBits(variable, *type, kernel, factory);
      break;
    case TypeKind::Index:
      SetIndexValues(variable, *type, kernel, factory);
      break;
    case TypeKind::PackedAscii:
    case TypeKind::Date:
      break;
  }
}

void SetConstantUnit(const Variable& variable, host::VariableItem& item, const host::KernelPtr& kernel,
                     host::ObjectFactory& factory) {
  if (IsSet(variable.constant_unit)) item.ConstantUnit(std::string(variable.constant_unit));
  if (variable.unit_rule == UnitRule::ByTemperatureUnits) {
    item.ConstantUnit("");
    const std::string_view unit = TemperatureUnitText(ValueOf("temperature_units", kernel, factory));
    if (IsSet(unit)) item.ConstantUnit(std::string(unit));
  }
}

// An action list: one method, passed with 1 and 0.
void SetActions(const Variable& variable, host::VariableItem& item, host::ObjectFactory& factory) {
  using Setter = void (host::VariableItem::*)(const host::ItemRefListPtr&, std::int32_t, std::int32_t);
  const std::pair<std::string_view, Setter> lists[] = {
      {variable.pre_edit_action, &host::VariableItem::PreEditActions},
      {variable.post_edit_action, &host::VariableItem::PostEditActions},
      {variable.post_read_action, &host::VariableItem::PostReadActions},
      {variable.post_write_action, &host::VariableItem::PostWriteActions},
  };
  for (const auto& [method, set] : lists) {
    if (!IsSet(method)) continue;
    auto list = Require(factory.CreateItemRefList(), "ItemRefList");
    auto reference = Require(factory.CreateItemRef(), "ItemRef");
    reference->Assign(std::string(method), host::ItemKind::Method);
    list->Append(reference);
    (item.*set)(list, 1, 0);
  }
}

}  // namespace

std::int32_t LargestValue(const Variable& variable) {
  std::int32_t largest = 0;
  bool any = false;
  auto take = [&](std::int32_t value) {
    largest = any ? std::max(largest, value) : value;
    any = true;
  };
  for (const Entry& entry : variable.entries) take(entry.value);
  for (const Bit& bit : variable.bits) take(bit.bit);
  for (std::int32_t value : variable.copied_values) take(value);
  return largest;
}

host::VariableItemPtr SimulationValidity(const host::KernelPtr& kernel, const host::ComponentModelPtr& model,
                                         host::VariableItemPtr& item) {
  host::VariableItem& variable = *Require(item, "VariableItem");
  variable.Validity(true);
  const host::Variant simulation = ValueOf("switch_sim", kernel, Require(model, "ComponentModel")->Factory());
  variable.Validity(!(simulation == host::Variant::Integer(0)));
  return item;
}

host::VariableItemPtr ComputeVariable(const Variable& variable, const host::KernelPtr& kernel,
                                      const host::ComponentModelPtr& model, host::VariableItemPtr& item) {
  host::VariableItem& target = *Require(item, "VariableItem");
  host::ObjectFactory& factory = Require(model, "ComponentModel")->Factory();
  if (variable.validity == ValidityRule::WhileSimulating) SimulationValidity(kernel, model, item);
  if (IsSet(variable.label)) target.Label(std::string(variable.label));
  if (IsSet(variable.help)) target.Help(std::string(variable.help));
  SetClasses(variable, target);
  SetHandling(variable.handling, target);
  SetType(variable, target, kernel, factory);
  SetConstantUnit(variable, target, kernel, factory);
  SetActions(variable, target, factory);
  return item;
}

}  // namespace variables
