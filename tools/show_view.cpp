#include "tools/show_view.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "refhost/items.h"
#include "refhost/model_export.h"
#include "refhost/recording.h"
#include "refhost/texts.h"
#include "services/shown.h"
#include "tools/trace_view.h"

namespace tools {
namespace {

using nlohmann::json;

// The host framework's numbering of type kinds, variable classes, handling,
// command operations, data item types and menu qualifiers.
const std::map<int, const char*> kTypeKinds = {{0, "float"},        {3, "unsigned"}, {4, "enumerated"},
                                               {5, "bit-enumerated"}, {6, "index"},    {7, "ascii"},
                                               {8, "packed ascii"}, {11, "date"}};
const std::map<int, const char*> kClasses = {{0, "(class 0)"}, {7, "HART"},       {8, "DEVICE"}, {9, "DYNAMIC"},
                                             {10, "DIAGNOSTIC"}, {11, "SERVICE"}, {12, "LOCAL"}};
const std::map<int, const char*> kOperations = {{0, "read"}, {1, "write"}, {2, "command"}};

std::string Named(const std::map<int, const char*>& names, int number) {
  const auto found = names.find(number);
  return found == names.end() ? std::to_string(number) : std::string(found->second) + " (" + std::to_string(number) + ")";
}

class Printer {
 public:
  Printer(std::ostream& out, std::string language) : out_(out), language_(std::move(language)) {}

  std::string Text(const json& text) const {
    return text.is_string() ? refhost::TextInLanguage(text.get<std::string>(), language_) : text.dump();
  }
  static std::string Reference(const json& reference) {
    if (reference.is_null()) return "(nothing)";
    // Action lists name their methods only.
    if (reference.is_string()) return reference.get<std::string>() + " (Method)";
    return reference.value("name", "") + " (" +
           refhost::KindText(static_cast<host::ItemKind>(reference.value("kind", -1))) + ")";
  }
  static std::string Variant(const json& value) {
    if (!value.contains("value") || value["value"].is_null()) return value.value("type", "Empty");
    return value.value("type", "") + " " + value["value"].dump();
  }
  static std::string Indices(const json& list, const std::map<int, const char*>* names = nullptr) {
    std::string text;
    for (const json& index : list)
      text += (text.empty() ? "" : ", ") + (names ? Named(*names, index.get<int>()) : index.dump());
    return text.empty() ? "(none)" : text;
  }
  static std::string References(const json& list) {
    std::string text;
    for (const json& reference : list) text += (text.empty() ? "" : ", ") + Reference(reference);
    return text.empty() ? "(none)" : text;
  }

  void Line(int indent, const std::string& key, const std::string& value) {
    out_ << std::string(static_cast<std::size_t>(indent), ' ') << key << ":"
         << std::string(key.size() < 18 ? 18 - key.size() : 1, ' ') << value << "\n";
  }

  // A table of value, text and help rows (enumerations, response codes,
  // array elements, collection members).
  void Table(int indent, const json& rows, const char* key, const char* text_key) {
    for (const json& row : rows) {
      std::string first = row.contains(key) ? (row[key].is_string() ? row[key].get<std::string>() : row[key].dump()) : "";
      if (first.size() < 6) first.insert(0, 6 - first.size(), ' ');
      out_ << std::string(static_cast<std::size_t>(indent), ' ') << first << "  ";
      if (row.contains("reference")) out_ << Reference(row["reference"]) << "  ";
      if (row.contains("type") && row["type"].is_number()) out_ << "[type " << row["type"].dump() << "] ";
      out_ << Text(row.value(text_key, json(""))) << "\n";
      const std::string help = Text(row.value("help", json("")));
      if (!help.empty() && help != "\"\"") out_ << std::string(static_cast<std::size_t>(indent) + 8, ' ') << help << "\n";
      if (row.contains("status_classes"))
        out_ << std::string(static_cast<std::size_t>(indent) + 8, ' ') << "status classes "
             << (row["status_classes"].is_null() ? "(cleared)" : Indices(row["status_classes"])) << "\n";
    }
  }

  void DataItems(int indent, const json& items) {
    for (const json& item : items) {
      std::string line = item.contains("reference") ? Reference(item["reference"])
                         : item.contains("constant_value") ? "constant " + Variant(item["constant_value"])
                                                           : "(item)";
      if (item.value("mask", 0) != 0) {
        char mask[16];
        std::snprintf(mask, sizeof mask, " mask 0x%02X", item["mask"].get<unsigned>());
        line += mask;
      }
      if (item.value("is_index", false)) line += " index";
      if (item.value("is_info", false)) line += " info";
      out_ << std::string(static_cast<std::size_t>(indent), ' ') << line << "\n";
    }
  }

  void Type(const json& type) {
    if (type.contains("kind")) Line(2, "type", Named(kTypeKinds, type["kind"].get<int>()));
    if (type.contains("size")) Line(4, "size", type["size"].dump());
    if (type.contains("display_format")) Line(4, "display format", type["display_format"].get<std::string>());
    if (type.contains("edit_format")) Line(4, "edit format", type["edit_format"].get<std::string>());
    if (type.contains("scaling_factor")) Line(4, "scaling factor", Variant(type["scaling_factor"]));
    if (type.contains("arithmetic_flag")) Line(4, "arithmetic flag", type["arithmetic_flag"].dump());
    for (const char* bound : {"min_value", "max_value"})
      if (type.contains(bound))
        for (const json& range : type[bound])
          Line(4, bound == std::string("min_value") ? "minimum" : "maximum",
               Variant(range.contains("value") && range["value"].is_object() ? range["value"] : range));
    if (type.contains("max_enum_value")) Line(4, "largest value", type["max_enum_value"].dump());
    if (type.contains("max_bit_value")) Line(4, "largest bit", type["max_bit_value"].dump());
    if (type.contains("indexed_array")) Line(4, "indexed array", Reference(type["indexed_array"]));
    if (type.contains("index_values")) {
      std::string values;
      for (const json& value : type["index_values"])  // variants
        values += (values.empty() ? "" : ", ") + (value.is_object() && value.contains("value") ? value["value"].dump() : value.dump());
      Line(4, "index values", values.empty() ? "(none)" : values);
    }
    if (type.contains("enum_entries")) {
      out_ << "    enumeration:\n";
      Table(6, type["enum_entries"], "value", "description");
    }
    if (type.contains("bit_enum_entries")) {
      out_ << "    bits:\n";
      Table(6, type["bit_enum_entries"], "value", "description");
    }
  }

  // `unit`: the unit a unit relation gives the variable, shown after its value.
  void Item(const json& item, const refhost::VariableItem* variable, const std::string& unit = {}) {
    if (item.contains("label")) Line(2, "label", Text(item["label"]));
    if (item.contains("help")) Line(2, "help", Text(item["help"]));
    if (item.contains("class_flags")) Line(2, "classes", Indices(item["class_flags"], &kClasses));
    if (item.contains("handling")) {
      std::string handling;
      if (item["handling"].value("read", false)) handling = "read";
      if (item["handling"].value("write", false)) handling += handling.empty() ? "write" : ", write";
      Line(2, "handling", handling.empty() ? "(none)" : handling);
    }
    if (item.contains("validity")) Line(2, "valid", item["validity"].get<bool>() ? "yes" : "no");
    if (variable)
      Line(2, "value", refhost::ShownValue(*variable, language_) + (variable->value.IsEmpty() || unit.empty() ? "" : " " + unit) +
                           (variable->value.IsEmpty() ? std::string() : "  [" + Variant(item["value"]) + "]"));
    if (item.contains("constant_unit")) Line(2, "unit", Text(item["constant_unit"]));
    for (const char* actions : {"pre_edit_actions", "post_edit_actions", "post_read_actions", "post_write_actions"})
      if (item.contains(actions)) Line(2, std::string(actions).substr(0, std::string(actions).size() - 8) + " actions",
                                       References(item[actions]));
    if (item.contains("type")) Type(item["type"]);
    // command
    if (item.contains("number")) Line(2, "number", item["number"].dump());
    if (item.contains("operation")) Line(2, "operation", Named(kOperations, item["operation"].get<int>()));
    if (item.contains("transactions"))
      for (const json& transaction : item["transactions"]) {
        out_ << "  transaction " << transaction.value("number", 0) << "\n";
        for (const char* side : {"request_items", "reply_items"})
          if (transaction.contains(side)) {
            out_ << "    " << (side == std::string("request_items") ? "request" : "reply") << ":\n";
            DataItems(6, transaction[side]);
          }
      }
    if (item.contains("response_codes")) {
      out_ << "  response codes:\n";
      Table(4, item["response_codes"], "value", "description");
    }
    // menu
    if (item.contains("entries")) {
      out_ << "  entries:\n";
      for (const json& entry : item["entries"])
        out_ << "    " << Reference(entry.value("reference", json(nullptr)))
             << (entry.contains("qualifiers") ? "  qualifiers " + Indices(entry["qualifiers"]) : std::string()) << "\n";
    }
    // array, collection
    if (item.contains("elements")) {
      out_ << "  elements:\n";
      Table(4, item["elements"], "index", "description");
    }
    if (item.contains("members")) {
      out_ << "  members:\n";
      Table(4, item["members"], "name", "description");
    }
    // relations
    if (item.contains("unit_variable")) Line(2, "unit variable", Reference(item["unit_variable"]));
    if (item.contains("dependent_items")) Line(2, "dependent items", References(item["dependent_items"]));
    if (item.contains("refresh_items")) Line(2, "refresh items", References(item["refresh_items"]));
    if (item.contains("trigger_items")) Line(2, "trigger items", References(item["trigger_items"]));
  }

 private:
  std::ostream& out_;
  std::string language_;
};

}  // namespace

void ShowItem(refhost::Host& host, const std::string& name, const std::optional<std::string>& kind_text,
              const std::string& language, std::ostream& out) {
  const host::ItemKind kind = kind_text ? ParseKind(*kind_text) : KindOf(host, name);
  if (!host.Find(name, kind))
    throw host::Error(host::kNotFound, "ddhost show", "no " + refhost::KindText(kind) + " named \"" + name + "\"");
  const std::vector<std::string> before = host.Registry().DiagnosticTexts().Texts();
  const host::ModelItemPtr item = host.Compute(name, kind);
  json exported = refhost::ExportItem(item);
  if (kind == host::ItemKind::Variable || kind == host::ItemKind::Method)
    exported["validity"] = host.ComputeValidity(name, kind);
  const std::vector<std::string> after = host.Registry().DiagnosticTexts().Texts();

  out << name << " (" << refhost::KindText(kind) << ")\n";
  Printer printer(out, language);
  const auto variable = std::dynamic_pointer_cast<refhost::VariableItem>(item);
  const bool constant_unit = variable && variable->constant_unit && !variable->constant_unit->empty();
  printer.Item(exported, kind == host::ItemKind::Variable ? variable.get() : nullptr,
               variable && !constant_unit ? services::RelationUnit(host, name, language) : std::string());
  if (after.size() > before.size()) {
    out << "  diagnostics:\n";
    for (std::size_t i = before.size(); i < after.size(); ++i) out << "    " << after[i] << "\n";
  }
}

}  // namespace tools
