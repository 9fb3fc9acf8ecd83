#include "refhost/model_export.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <string>

#include "refhost/items.h"
#include "refhost/views.h"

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

json Reference(const std::optional<view::Reference>& reference) {
  if (!reference) return nullptr;
  return {{"name", reference->name}, {"kind", static_cast<std::int32_t>(reference->kind)}};
}

void PutReference(json& out, const char* key, const std::optional<std::optional<view::Reference>>& reference) {
  if (reference) out[key] = Reference(*reference);
}

// Nothing as null, otherwise an array of each element as `each` exports it.
template <class T, class V, class F>
json ListOf(const view::List<T, V>& list, F each) {
  if (list.IsNothing()) return nullptr;
  json out = json::array();
  for (const V& element : list) out.push_back(each(element));
  return out;
}

template <class T, class V, class F>
void PutList(json& out, const char* key, const std::optional<view::List<T, V>>& list, F each) {
  if (list) out[key] = ListOf(*list, each);
}

void PutReferences(json& out, const char* key, const std::optional<view::References>& list) {
  if (list) out[key] = ListOf(*list, Reference);
}

// Method names of an action list; an empty reference is null.
json MethodNames(const view::Actions& list) {
  return ListOf(list, [](const std::optional<view::Reference>& method) -> json {
    if (!method) return nullptr;
    return method->name;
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

json ExportEnumEntry(const view::EnumEntry& entry) {
  json out = json::object();
  Put(out, "value", entry.Value());
  Put(out, "description", entry.Description());
  Put(out, "help", entry.Help());
  return out;
}

json ExportOutputClass(const view::OutputClass& output_class) {
  json out = json::object();
  Put(out, "kind", output_class.Kind());
  Put(out, "flags", output_class.Flags());
  return out;
}

json ExportBitEnumEntry(const view::BitEnumEntry& entry) {
  json out = json::object();
  Put(out, "value", entry.Value());
  Put(out, "description", entry.Description());
  Put(out, "help", entry.Help());
  if (const auto status = entry.Status()) {
    if (!*status) {
      out["status_classes"] = nullptr;
    } else {
      out["status_classes"] = (*status)->classes;
      PutList(out, "output_classes", (*status)->output_classes, ExportOutputClass);
    }
  }
  return out;
}

json ExportType(const view::Type& type) {
  json out = json::object();
  Put(out, "kind", type.Kind());
  Put(out, "size", type.Size());
  if (const auto factor = type.ScalingFactor()) out["scaling_factor"] = ExportVariant(*factor);
  Put(out, "display_format", type.DisplayFormat());
  Put(out, "edit_format", type.EditFormat());
  Put(out, "arithmetic_flag", type.ArithmeticFlag());
  if (!type.MinValues().empty()) out["min_value"] = Ranges(type.MinValues());
  if (!type.MaxValues().empty()) out["max_value"] = Ranges(type.MaxValues());
  Put(out, "max_enum_value", type.MaxEnumValue());
  Put(out, "max_bit_value", type.MaxBitValue());
  if (const std::vector<view::EnumEntry> entries = type.EnumEntries(); !entries.empty()) {
    json exported = json::array();
    for (const view::EnumEntry& entry : entries) exported.push_back(ExportEnumEntry(entry));
    out["enum_entries"] = exported;
  }
  if (const std::vector<view::BitEnumEntry> entries = type.BitEnumEntries(); !entries.empty()) {
    json exported = json::array();
    for (const view::BitEnumEntry& entry : entries) exported.push_back(ExportBitEnumEntry(entry));
    out["bit_enum_entries"] = exported;
  }
  if (const auto array = type.IndexedArray()) out["indexed_array"] = Reference(*array);
  if (const auto index_values = type.IndexValues()) {
    json values = nullptr;
    if (*index_values) {
      values = json::array();
      for (const host::Variant& value : **index_values) values.push_back(ExportVariant(value));
    }
    out["index_values"] = values;
  }
  return out;
}

void ExportVariable(const view::Variable& variable, json& out) {
  Put(out, "label", variable.Label());
  Put(out, "help", variable.Help());
  Put(out, "class_flags", variable.ClassFlags());
  const std::optional<bool> write = variable.WriteHandling();
  const std::optional<bool> read = variable.ReadHandling();
  if (write || read) {
    json handling = json::object();
    Put(handling, "write", write);
    Put(handling, "read", read);
    out["handling"] = handling;
  }
  Put(out, "validity", variable.Validity());
  Put(out, "constant_unit", variable.ConstantUnit());
  const auto actions = [&out](const char* key, const std::optional<view::Actions>& list) {
    if (list) out[key] = MethodNames(*list);
  };
  actions("pre_edit_actions", variable.PreEditActions());
  actions("post_edit_actions", variable.PostEditActions());
  actions("post_read_actions", variable.PostReadActions());
  actions("post_write_actions", variable.PostWriteActions());
  out["value"] = ExportVariant(variable.Value());
  if (const auto type = variable.Type()) out["type"] = ExportType(*type);
}

// ---- commands ----

json ExportDataItem(const view::DataItem& item) {
  json out = json::object();
  PutNumber(out, "type", item.Type());
  PutReference(out, "reference", item.Reference());
  if (const auto value = item.ConstantValue()) out["constant_value"] = ExportVariant(*value);
  Put(out, "mask", item.Mask());
  Put(out, "is_index", item.IsIndex());
  Put(out, "is_info", item.IsInfo());
  return out;
}

json ExportTransaction(const view::Transaction& transaction) {
  json out = json::object();
  Put(out, "number", transaction.Number());
  PutList(out, "request_items", transaction.RequestItems(), ExportDataItem);
  PutList(out, "reply_items", transaction.ReplyItems(), ExportDataItem);
  return out;
}

json ExportResponseCode(const view::ResponseCode& code) {
  json out = json::object();
  Put(out, "value", code.Value());
  PutNumber(out, "type", code.Type());
  Put(out, "description", code.Description());
  Put(out, "help", code.Help());
  return out;
}

void ExportCommand(const view::Command& command, json& out) {
  Put(out, "number", command.Number());
  PutNumber(out, "operation", command.Operation());
  if (const view::Transactions transactions = command.TransactionList(); transactions.Count() > 0)
    out["transactions"] = ListOf(transactions, ExportTransaction);
  PutList(out, "response_codes", command.ResponseCodeList(), ExportResponseCode);
}

// ---- menus, methods, arrays, collections, relations ----

json ExportMenuEntry(const view::MenuEntry& entry) {
  json out = json::object();
  PutReference(out, "reference", entry.Reference());
  Put(out, "qualifiers", entry.Qualifiers());
  return out;
}

json ExportArrayElement(const view::ArrayElement& element) {
  json out = json::object();
  Put(out, "index", element.Index());
  PutReference(out, "reference", element.Reference());
  Put(out, "description", element.Description());
  Put(out, "help", element.Help());
  return out;
}

json ExportCollectionMember(const view::CollectionMember& member) {
  json out = json::object();
  Put(out, "name", member.Name());
  PutReference(out, "reference", member.Reference());
  Put(out, "description", member.Description());
  Put(out, "help", member.Help());
  return out;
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

json ExportReference(const host::ItemRefPtr& reference) { return Reference(view::ReferenceTo(reference)); }

json ExportItem(const host::ModelItemPtr& item) {
  const host::ItemRefPtr reference = host::Require(item, "ExportItem")->Reference();
  json out = json::object();
  out["name"] = reference ? reference->Name() : std::string();
  out["kind"] = reference ? static_cast<std::int32_t>(reference->Kind()) : -1;
  if (const auto variable = std::dynamic_pointer_cast<VariableItem>(item)) {
    ExportVariable(view::Variable(variable), out);
  } else if (const auto command = std::dynamic_pointer_cast<CommandItem>(item)) {
    ExportCommand(view::Command(command), out);
  } else if (const auto menu_item = std::dynamic_pointer_cast<MenuItem>(item)) {
    const view::Menu menu(menu_item);
    Put(out, "label", menu.Label());
    PutList(out, "entries", menu.Entries(), ExportMenuEntry);
  } else if (const auto method_item = std::dynamic_pointer_cast<MethodItem>(item)) {
    const view::Method method(method_item);
    Put(out, "label", method.Label());
    Put(out, "help", method.Help());
    Put(out, "class_flags", method.ClassFlags());
  } else if (const auto array = std::dynamic_pointer_cast<ArrayItem>(item)) {
    PutList(out, "elements", view::Array(array).Elements(), ExportArrayElement);
  } else if (const auto collection_item = std::dynamic_pointer_cast<CollectionItem>(item)) {
    const view::Collection collection(collection_item);
    Put(out, "label", collection.Label());
    PutList(out, "members", collection.Members(), ExportCollectionMember);
  } else if (const auto unit_item = std::dynamic_pointer_cast<refhost::UnitRelation>(item)) {
    const view::UnitRelation unit(unit_item);
    PutReference(out, "unit_variable", unit.UnitVariable());
    PutReferences(out, "dependent_items", unit.DependentItems());
  } else if (const auto refresh_item = std::dynamic_pointer_cast<refhost::RefreshRelation>(item)) {
    const view::RefreshRelation refresh(refresh_item);
    PutReferences(out, "refresh_items", refresh.RefreshItems());
    PutReferences(out, "trigger_items", refresh.TriggerItems());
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
