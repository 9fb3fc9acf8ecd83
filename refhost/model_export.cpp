#include "refhost/model_export.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <string>

#include "refhost/items.h"

namespace refhost {

using nlohmann::json;

namespace {

// A single-precision value as the double with the same shortest decimal
// form, so 3.8f exports as 3.8 rather than 3.799999952316284.
double WidenSingle(float value) {
  if (!std::isfinite(value)) return static_cast<double>(value);
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  double wide = 0.0;
  std::from_chars(text, written.ptr, wide);
  return wide;
}

template <class T>
void Put(json& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}

template <class E>
void PutNumber(json& out, const char* key, const std::optional<E>& value) {
  if (value) out[key] = static_cast<std::int32_t>(*value);
}

void PutReference(json& out, const char* key, const std::optional<host::ItemRefPtr>& reference) {
  if (reference) out[key] = ExportReference(*reference);
}

// Nothing as null, otherwise an array of each item as `each` exports it.
template <class T, class F>
json ListOf(const std::shared_ptr<host::List<T>>& list, F each) {
  if (!list) return nullptr;
  json out = json::array();
  for (std::int32_t i = 0; i < list->Count(); ++i) out.push_back(each(list->Item(i)));
  return out;
}

template <class T, class F>
void PutList(json& out, const char* key, const std::optional<std::shared_ptr<host::List<T>>>& list,
             F each) {
  if (list) out[key] = ListOf(*list, each);
}

json References(const host::ItemRefListPtr& list) { return ListOf(list, ExportReference); }

// Method names of an action list; an empty reference is null.
json MethodNames(const host::ItemRefListPtr& list) {
  return ListOf(list, [](const host::ItemRefPtr& reference) -> json {
    if (ItemRef::IsEmpty(reference)) return nullptr;
    return reference->Name();
  });
}

json Ranges(const std::map<std::int32_t, host::Variant>& values) {
  json out = json::array();
  for (const auto& [index, value] : values)
    out.push_back({{"index", index}, {"value", ExportVariant(value)}});
  return out;
}

json Picture(const host::PicturePtr& picture) {
  if (!picture) return nullptr;
  return {{"width", picture->width},
          {"height", picture->height},
          {"bits_per_pixel", picture->bits_per_pixel}};
}

// ---- variables ----

json ExportEnumEntry(const host::EnumEntryPtr& entry) {
  json out = json::object();
  const auto ours = std::dynamic_pointer_cast<EnumEntry>(entry);
  if (!ours) return out;
  Put(out, "value", ours->value);
  Put(out, "description", ours->description);
  Put(out, "help", ours->help);
  return out;
}

json ExportOutputClass(const host::OutputClassPtr& output_class) {
  json out = json::object();
  const auto ours = std::dynamic_pointer_cast<OutputClass>(output_class);
  if (!ours) return out;
  Put(out, "kind", ours->kind);
  if (ours->flags.Written()) out["flags"] = ours->flags.SetIndices();
  return out;
}

json ExportBitEnumEntry(const host::BitEnumEntryPtr& entry) {
  json out = json::object();
  const auto ours = std::dynamic_pointer_cast<BitEnumEntry>(entry);
  if (!ours) return out;
  Put(out, "value", ours->value);
  Put(out, "description", ours->description);
  Put(out, "help", ours->help);
  if (ours->status_classes) {
    const auto classes = std::dynamic_pointer_cast<StatusClassSet>(*ours->status_classes);
    if (!classes) {
      out["status_classes"] = nullptr;
    } else {
      out["status_classes"] = classes->flags.SetIndices();
      PutList(out, "output_classes", classes->output_classes, ExportOutputClass);
    }
  }
  return out;
}

json ExportType(const VariableType& type) {
  json out = json::object();
  Put(out, "kind", type.kind);
  Put(out, "size", type.size);
  if (type.scaling_factor) out["scaling_factor"] = ExportVariant(*type.scaling_factor);
  Put(out, "display_format", type.display_format);
  Put(out, "edit_format", type.edit_format);
  Put(out, "arithmetic_flag", type.arithmetic_flag);
  if (!type.min_values.empty()) out["min_value"] = Ranges(type.min_values);
  if (!type.max_values.empty()) out["max_value"] = Ranges(type.max_values);
  Put(out, "max_enum_value", type.max_enum_value);
  Put(out, "max_bit_value", type.max_bit_value);
  if (!type.enum_entries.empty()) {
    json entries = json::array();
    for (const auto& held : type.enum_entries) entries.push_back(ExportEnumEntry(held.second));
    out["enum_entries"] = entries;
  }
  if (!type.bit_enum_entries.empty()) {
    json entries = json::array();
    for (const auto& held : type.bit_enum_entries)
      entries.push_back(ExportBitEnumEntry(held.second));
    out["bit_enum_entries"] = entries;
  }
  if (type.indexed_array) {
    const host::ArrayItemPtr& array = *type.indexed_array;
    out["indexed_array"] =
        array ? ExportReference(array->AsModelItem()->Reference()) : json(nullptr);
  }
  if (type.index_values) {
    json values = nullptr;
    if (*type.index_values) {
      values = json::array();
      for (std::int32_t i = 0; i < (*type.index_values)->Count(); ++i)
        values.push_back(ExportVariant((*type.index_values)->Item(i)));
    }
    out["index_values"] = values;
  }
  return out;
}

void ExportVariable(const VariableItem& variable, json& out) {
  Put(out, "label", variable.label);
  Put(out, "help", variable.help);
  if (variable.class_flags->Written()) out["class_flags"] = variable.class_flags->SetIndices();
  const auto& write = variable.handling[kHandlingWrite];
  const auto& read = variable.handling[kHandlingRead];
  if (write || read) {
    json handling = json::object();
    Put(handling, "write", write);
    Put(handling, "read", read);
    out["handling"] = handling;
  }
  Put(out, "validity", variable.validity);
  Put(out, "constant_unit", variable.constant_unit);
  const auto actions = [&out](const char* key, const std::optional<ActionList>& list) {
    if (list) out[key] = MethodNames(list->methods);
  };
  actions("pre_edit_actions", variable.pre_edit_actions);
  actions("post_edit_actions", variable.post_edit_actions);
  actions("post_read_actions", variable.post_read_actions);
  actions("post_write_actions", variable.post_write_actions);
  out["value"] = ExportVariant(variable.value);
  const auto type = std::dynamic_pointer_cast<VariableType>(variable.type);
  if (variable.type_replaced || (type && type->AnyWritten()))
    out["type"] = type ? ExportType(*type) : json::object();
}

// ---- commands ----

json ExportDataItem(const host::DataItemPtr& item) {
  json out = json::object();
  const auto ours = std::dynamic_pointer_cast<DataItem>(item);
  if (!ours) return out;
  PutNumber(out, "type", ours->type);
  PutReference(out, "reference", ours->reference);
  if (ours->constant_value) out["constant_value"] = ExportVariant(*ours->constant_value);
  Put(out, "mask", ours->mask);
  Put(out, "is_index", ours->is_index);
  Put(out, "is_info", ours->is_info);
  return out;
}

json ExportTransaction(const host::TransactionPtr& transaction) {
  json out = json::object();
  const auto ours = std::dynamic_pointer_cast<Transaction>(transaction);
  if (!ours) return out;
  Put(out, "number", ours->number);
  PutList(out, "request_items", ours->request_items, ExportDataItem);
  PutList(out, "reply_items", ours->reply_items, ExportDataItem);
  return out;
}

json ExportResponseCode(const host::ResponseCodePtr& code) {
  json out = json::object();
  const auto ours = std::dynamic_pointer_cast<ResponseCode>(code);
  if (!ours) return out;
  Put(out, "value", ours->value);
  PutNumber(out, "type", ours->type);
  Put(out, "description", ours->description);
  Put(out, "help", ours->help);
  return out;
}

void ExportCommand(const CommandItem& command, json& out) {
  Put(out, "number", command.number);
  PutNumber(out, "operation", command.operation);
  if (command.transactions->Count() > 0)
    out["transactions"] = ListOf(host::TransactionListPtr(command.transactions), ExportTransaction);
  PutList(out, "response_codes", command.response_codes, ExportResponseCode);
}

// ---- menus, methods, arrays, collections, relations ----

json ExportMenuEntry(const host::MenuEntryPtr& entry) {
  json out = json::object();
  const auto ours = std::dynamic_pointer_cast<MenuEntry>(entry);
  if (!ours) return out;
  PutReference(out, "reference", ours->reference);
  if (ours->qualifiers.Written()) out["qualifiers"] = ours->qualifiers.SetIndices();
  return out;
}

json ExportArrayElement(const host::ArrayElementPtr& element) {
  json out = json::object();
  const auto ours = std::dynamic_pointer_cast<ArrayElement>(element);
  if (!ours) return out;
  Put(out, "index", ours->index);
  PutReference(out, "reference", ours->reference);
  Put(out, "description", ours->description);
  Put(out, "help", ours->help);
  return out;
}

json ExportCollectionMember(const host::CollectionMemberPtr& member) {
  json out = json::object();
  const auto ours = std::dynamic_pointer_cast<CollectionMember>(member);
  if (!ours) return out;
  Put(out, "name", ours->name);
  PutReference(out, "reference", ours->reference);
  Put(out, "description", ours->description);
  Put(out, "help", ours->help);
  return out;
}

void PutReferences(json& out, const char* key,
                   const std::optional<host::RelationMemberListPtr>& list) {
  if (list) out[key] = References(*list);
}

}  // namespace

json ExportVariant(const host::Variant& value) {
  using Type = host::Variant::Type;
  json out = {{"type", host::Variant::TypeName(value.GetType())}, {"value", nullptr}};
  switch (value.GetType()) {
    case Type::Byte: out["value"] = value.AsByte(); break;
    case Type::Integer: out["value"] = value.AsInteger(); break;
    case Type::Long: out["value"] = value.AsLong(); break;
    case Type::Single: out["value"] = WidenSingle(value.AsSingle()); break;
    case Type::Double: out["value"] = value.AsDouble(); break;
    case Type::Boolean: out["value"] = value.AsBoolean(); break;
    case Type::String: out["value"] = value.AsString(); break;
    case Type::Empty:
    case Type::Object: break;
  }
  return out;
}

json ExportReference(const host::ItemRefPtr& reference) {
  if (ItemRef::IsEmpty(reference)) return nullptr;
  return {{"name", reference->Name()}, {"kind", static_cast<std::int32_t>(reference->Kind())}};
}

json ExportItem(const host::ModelItemPtr& item) {
  const host::ItemRefPtr reference = host::Require(item, "ExportItem")->Reference();
  json out = json::object();
  out["name"] = reference ? reference->Name() : std::string();
  out["kind"] = reference ? static_cast<std::int32_t>(reference->Kind()) : -1;
  if (const auto variable = std::dynamic_pointer_cast<VariableItem>(item)) {
    ExportVariable(*variable, out);
  } else if (const auto command = std::dynamic_pointer_cast<CommandItem>(item)) {
    ExportCommand(*command, out);
  } else if (const auto menu = std::dynamic_pointer_cast<MenuItem>(item)) {
    Put(out, "label", menu->label);
    PutList(out, "entries", menu->entries, ExportMenuEntry);
  } else if (const auto method = std::dynamic_pointer_cast<MethodItem>(item)) {
    Put(out, "label", method->label);
    Put(out, "help", method->help);
    if (method->class_flags->Written()) out["class_flags"] = method->class_flags->SetIndices();
  } else if (const auto array = std::dynamic_pointer_cast<ArrayItem>(item)) {
    PutList(out, "elements", array->elements, ExportArrayElement);
  } else if (const auto collection = std::dynamic_pointer_cast<CollectionItem>(item)) {
    Put(out, "label", collection->label);
    PutList(out, "members", collection->members, ExportCollectionMember);
  } else if (const auto unit = std::dynamic_pointer_cast<UnitRelation>(item)) {
    PutReference(out, "unit_variable", unit->unit_variable);
    PutReferences(out, "dependent_items", unit->dependent_items);
  } else if (const auto refresh = std::dynamic_pointer_cast<RefreshRelation>(item)) {
    PutReferences(out, "refresh_items", refresh->refresh_items);
    PutReferences(out, "trigger_items", refresh->trigger_items);
  }
  return out;
}

json ExportIdentity(host::IKernelInformation& identity) {
  // The host's standard menu numbers 1 to 12, in order.
  json menus = json::array();
  for (std::int32_t id = 1; id <= 12; ++id)
    menus.push_back({{"menu_id", id}, {"menu", identity.StdMenuEntry(id)}});
  return {{"manufacturer_name", identity.ManufacturerName()},
          {"device_name", identity.DeviceName()},
          {"device_description", identity.DeviceDescription()},
          {"external_help_file", identity.ExternalHelpFile()},
          {"server_path", identity.ServerPath()},
          {"server_name", identity.ServerName()},
          {"local_version", identity.GetLocalVersion()},
          {"std_menu_entries", menus},
          {"manufacturer_icon", Picture(identity.ManufacturerIcon())},
          {"device_icon", Picture(identity.DeviceIcon())}};
}

json ExportModel(Host& host, host::IKernelInformation* identity,
                 const std::optional<std::string>& only_item) {
  std::vector<Host::ItemId> selected;
  for (const Host::ItemId& id : host.Items())
    if (!only_item || id.name == *only_item) selected.push_back(id);
  if (only_item && selected.empty())
    throw host::Error(host::kNotFound, "ExportModel", "No item '" + *only_item + "' is registered");

  json items = json::array();
  for (const Host::ItemId& id : selected) {
    const host::ModelItemPtr item = host.Compute(id.name, id.kind);
    std::optional<bool> validity;
    if (id.kind == host::ItemKind::Variable || id.kind == host::ItemKind::Method)
      validity = host.ComputeValidity(id.name, id.kind);
    json exported = ExportItem(item);
    // What a host shows is the answer of the validity operation, not what
    // the component may have written on the item.
    if (validity) exported["validity"] = *validity;
    items.push_back(std::move(exported));
  }

  const auto names = [](const host::ItemRefListPtr& list) {
    json out = json::array();
    for (std::int32_t i = 0; i < list->Count(); ++i) out.push_back(list->Item(i)->Name());
    return out;
  };
  json document = json::object();
  document["identity"] = identity ? ExportIdentity(*identity) : json(nullptr);
  document["items"] = items;
  document["command_list"] = names(host.CommandList());
  document["relation_list"] = names(host.RelationList());
  document["diagnostics"] = host.Registry().DiagnosticTexts().Texts();
  return document;
}

}  // namespace refhost
