#include "services/configuration.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "refhost/items.h"
#include "refhost/model_export.h"
#include "refhost/recording.h"
#include "refhost/texts.h"
#include "services/download.h"
#include "services/menu_entries.h"
#include "services/shown.h"
#include "services/upload.h"
#include "services/typed_values.h"

namespace services {
namespace {

using nlohmann::json;
constexpr const char* kSource = "ddhost";

host::Error Bad(const std::string& file, const std::string& what) {
  return host::Error(host::kInvalidArg, kSource, file + ": " + what);
}

// A variant from its document form; nullopt when the form is wrong.
std::optional<host::Variant> VariantOf(const json& value) {
  if (!value.is_object() || !value.contains("type") || !value["type"].is_string()) return std::nullopt;
  const std::string type = value["type"];
  const json& v = value.contains("value") ? value["value"] : json(nullptr);
  const auto whole = [&](double low, double high) -> std::optional<double> {
    if (!v.is_number()) return std::nullopt;
    const double number = v.get<double>();
    if (number != std::floor(number) || number < low || number > high) return std::nullopt;
    return number;
  };
  if (type == "Empty") return host::Variant();
  if (type == "Byte")
    if (const auto n = whole(0, 255)) return host::Variant::Byte(static_cast<std::uint8_t>(*n));
  if (type == "Integer")
    if (const auto n = whole(-32768, 32767)) return host::Variant::Integer(static_cast<std::int16_t>(*n));
  if (type == "Long")
    if (const auto n = whole(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()))
      return host::Variant::Long(static_cast<std::int32_t>(*n));
  if (type == "Single" && v.is_number()) {
    const double number = v.get<double>();
    if (std::isfinite(number) && std::fabs(number) <= std::numeric_limits<float>::max())
      return host::Variant::Single(static_cast<float>(number));
  }
  if (type == "Double" && v.is_number()) return host::Variant::Double(v.get<double>());
  if (type == "Boolean" && v.is_boolean()) return host::Variant::Boolean(v.get<bool>());
  if (type == "String" && v.is_string()) return host::Variant::String(v.get<std::string>());
  return std::nullopt;
}

bool Same(const host::Variant& a, const host::Variant& b) {
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() == b.IsEmpty();
  if (a.GetType() == host::Variant::Type::String || b.GetType() == host::Variant::Type::String)
    return a.GetType() == b.GetType() && a.AsString() == b.AsString();
  if (a.IsNumeric() && b.IsNumeric()) return a.ToNumber() == b.ToNumber();
  return a.GetType() == b.GetType();
}

// The menu (below `root`) each of its variables is shown in.
std::map<std::string, std::string> MenusOf(refhost::Host& host, const std::string& root) {
  std::map<std::string, std::string> menus;
  ForEachMenuVariable(host, {root}, [&](const std::string& menu, const std::string& variable, const refhost::view::MenuEntry&) {
    menus.emplace(variable, menu);
  });
  return menus;
}

// A whole number of the document that `T` can hold; anything else (a
// fraction, a text, a number out of T's range) raises json's type error.
template <class T>
T Whole(const json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
        (number < 0 || static_cast<std::uint64_t>(number) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
      return static_cast<T>(number);
  }
  throw std::invalid_argument("not a whole number in range: " + value.dump());
}

// A device id as the file writes it: one to six hex digits (three bytes), nothing else.
std::uint32_t DeviceId(const json& value) {
  const std::string text = value.get<std::string>();
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw std::invalid_argument("not a device id: " + value.dump());
  return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
}

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

json OriginJson(const ValueOrigin& origin) {
  if (origin.kind == ValueOrigin::Kind::Edited) return {{"kind", "edited"}, {"at", origin.at}};
  json shown = {{"kind", "read"}, {"device", origin.device}};
  if (origin.device_id) shown["device_id"] = Hex(*origin.device_id, 6);
  shown["at"] = origin.at;
  return shown;
}

// nullopt when the form is wrong.
std::optional<ValueOrigin> OriginFrom(const json& shown) {
  if (!shown.is_object() || !shown.contains("at") || !shown["at"].is_string()) return std::nullopt;
  ValueOrigin origin;
  origin.at = shown["at"];
  const std::string kind = shown.value("kind", json("")).is_string() ? shown.value("kind", "") : "";
  if (kind == "edited") {
    origin.kind = ValueOrigin::Kind::Edited;
    return origin;
  }
  if (kind != "read" || !shown.contains("device") || !shown["device"].is_string()) return std::nullopt;
  origin.device = shown["device"];
  if (shown.contains("device_id")) {
    try {
      origin.device_id = DeviceId(shown["device_id"]);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return origin;
}

}  // namespace

std::string NumberText(const host::Variant& value) {
  if (!value.IsNumeric() || value.IsEmpty()) return refhost::VariantText(value);
  char text[64];
  char* end = text;
  if (value.GetType() == host::Variant::Type::Single)
    end = std::to_chars(text, text + sizeof text, static_cast<float>(value.ToNumber())).ptr;
  else
    end = std::to_chars(text, text + sizeof text, value.ToNumber()).ptr;
  return std::string(text, end);
}

std::string ValueOrigin::Where() const {
  if (kind == Kind::Edited) return "edited offline";
  return "read from " + (device.empty() ? std::string("a device") : device) +
         (device_id ? " (device id " + Hex(*device_id, 6) + ")" : std::string());
}

std::string ValueOrigin::Text() const { return at.empty() ? Where() : Where() + " " + TimeText(at); }

ValueOrigin OriginOf(const Configuration& configuration, const std::string& variable) {
  if (const auto own = configuration.origins.find(variable); own != configuration.origins.end()) return own->second;
  ValueOrigin origin;
  origin.device = configuration.source;
  origin.device_id = configuration.device_id;
  origin.at = configuration.created;
  return origin;
}

std::string TimeText(const std::string& iso) {
  if (iso.size() != 20 || iso[10] != 'T' || iso[19] != 'Z') return iso;
  return iso.substr(0, 10) + " " + iso.substr(11, 8) + " UTC";
}

Configuration Capture(DeviceSession& session, const PlugInIdentity& plugin) {
  refhost::Host& host = session.HostOf();
  Configuration configuration;
  configuration.project = plugin.project;
  configuration.plugin_version = plugin.version;
  configuration.created = NowUtc();
  configuration.source = session.Options().device;
  configuration.device = plugin.device;
  if (const auto identity = session.Identity()) {
    configuration.device = {identity->manufacturer, identity->device_type, identity->device_revision};
    configuration.device_id = identity->device_id;
  } else if (const host::Variant id = host.Value("device_id"); id.IsNumeric() && !id.IsEmpty() &&
                                                                 id.ToNumber() >= 0 && id.ToNumber() <= 0xFFFFFF) {
    configuration.device_id = static_cast<std::uint32_t>(id.ToNumber());
  }
  if (host.Value("tag").GetType() == host::Variant::Type::String) {
    std::string tag = host.Value("tag").AsString();
    tag.erase(tag.find_last_not_of(' ') + 1);
    configuration.tag = tag;
  }
  const ValueOrigin read{ValueOrigin::Kind::Read, configuration.source, configuration.device_id, configuration.created};
  for (const std::string& name : MenuVariables(host, "UploadMenuDTM"))
    if (!host.Value(name).IsEmpty()) {
      configuration.values.emplace_back(name, host.Value(name));
      configuration.origins[name] = read;
    }
  return configuration;
}

json ToJson(const Configuration& configuration, refhost::Host& host, const std::string& language) {
  json device = {{"manufacturer", configuration.device.manufacturer},
                 {"device_type", configuration.device.device_type},
                 {"device_revision", configuration.device.device_revision}};
  if (configuration.device_id) device["device_id"] = Hex(*configuration.device_id, 6);
  if (configuration.tag) device["tag"] = *configuration.tag;
  // Each value shown with all of the configuration's values in place, so
  // that a unit relation names the stored unit.
  std::map<std::string, host::Variant> held;
  for (const auto& [name, value] : configuration.values)
    if (host.Find(name, host::ItemKind::Variable)) {
      held.emplace(name, host.Value(name));
      host.SetValue(name, value);
    }
  json values = json::array();
  for (const auto& [name, value] : configuration.values) {
    json row = {{"name", name}, {"value", refhost::ExportVariant(value)}};
    if (held.count(name)) row["shown"] = ShownValue(host, name, language);
    row["origin"] = OriginJson(OriginOf(configuration, name));
    values.push_back(row);
  }
  for (const auto& [name, value] : held) host.SetValue(name, value);
  return {{"schema", configuration.schema},
          {"device", device},
          {"plugin", {{"project", configuration.project}, {"version", configuration.plugin_version}}},
          {"created", configuration.created},
          {"source", configuration.source},
          {"values", values}};
}

std::string NowUtc() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string DateProblem(const std::string& variable, const std::string& text) {
  int year = 0, month = 0, day = 0;
  char rest = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) != 3 || text.size() != 10 ||
      year < 1900 || year > 2155 || month < 1 || month > 12 || day < 1 || day > 31)
    return variable + ": \"" + text + "\" is no date (YYYY-MM-DD, 1900 to 2155)";
  return {};
}

std::string ValueProblem(refhost::Host& host, const std::string& variable, const host::Variant& value) {
  if (!host.Find(variable, host::ItemKind::Variable)) return "no variable named \"" + variable + "\"";
  if (value.IsEmpty()) return {};
  const auto item = host::Query<refhost::VariableItem>(host.Compute(variable, host::ItemKind::Variable), kSource);
  const auto* type = dynamic_cast<const refhost::VariableType*>(item->type.get());
  if (!type || !type->kind) return {};
  const bool text = *type->kind == 8 || *type->kind == 11;
  if (text != (value.GetType() == host::Variant::Type::String))
    return std::string(host::Variant::TypeName(value.GetType())) + " is no value for " + variable +
           (text ? " (a text)" : " (a number)");
  if (*type->kind == 11)
    if (std::string problem = DateProblem(variable, value.AsString()); !problem.empty()) return problem;
  if (*type->kind == 8)
    if (std::string problem = PackedAsciiProblem(
            variable, value.AsString(), type->size && *type->size > 0 ? static_cast<std::size_t>(*type->size) : 0);
        !problem.empty())
      return problem;
  if (text) return {};
  if (!value.IsNumeric()) return "a " + std::string(host::Variant::TypeName(value.GetType())) + " is no value for " + variable;
  const double number = value.ToNumber();
  if (!std::isfinite(number))
    return std::string(std::isnan(number) ? "nan" : number > 0 ? "inf" : "-inf") + " is no number " + variable +
           " can hold";
  if (!type->enum_entries.empty()) {
    for (const auto& [code, entry] : type->enum_entries)
      if (code == number) return {};
    return NumberText(value) + " is not one of " + variable + "'s choices";
  }
  // A limit in the variable's unit, as the user reads it: "40 s".
  const auto limit = [&](const host::Variant& bound) {
    std::string unit = item->constant_unit ? refhost::TextInLanguage(*item->constant_unit, "en") : std::string();
    if (unit.empty()) unit = RelationUnit(host, variable, "en");
    unit.erase(unit.find_last_not_of(' ') + 1);
    return NumberText(bound) + (unit.empty() ? "" : " " + unit);
  };
  const auto high = type->max_values.find(0);
  if (high != type->max_values.end() && high->second.IsNumeric() && !high->second.IsEmpty() &&
      number > high->second.ToNumber())
    return NumberText(value) + " is above " + variable + "'s maximum " + limit(high->second);
  const auto low = type->min_values.find(0);
  if (low != type->min_values.end() && low->second.IsNumeric() && !low->second.IsEmpty() && number < low->second.ToNumber())
    return NumberText(value) + " is below " + variable + "'s minimum " + limit(low->second);
  return {};
}

Configuration ParseConfiguration(const std::string& text, const std::string& file, refhost::Host& host,
                                 const PlugInIdentity& plugin) {
  json document;
  try {
    document = json::parse(text);
  } catch (const json::parse_error& error) {
    // Where the document stops being JSON, as an editor counts: lines and
    // columns from 1.
    const std::size_t end = std::min<std::size_t>(error.byte > 0 ? error.byte - 1 : 0, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t at = 0; at < end; ++at) {
      if (text[at] == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {  // one column a character
        ++column;
      }
    }
    throw Bad(file, "not a configuration: not JSON (line " + std::to_string(line) + ", column " +
                        std::to_string(column) + ")");
  }
  catch (const json::out_of_range&) {
    // A number beyond what any value can hold ("1e999").
    throw Bad(file, "not a configuration: a number in it is too large for any value");
  }
  if (!document.is_object() || !document.contains("schema") || !document["schema"].is_number_integer())
    throw Bad(file, "not a configuration (no schema number)");
  const json& schema = document["schema"];
  if (schema.is_number_unsigned() ? schema.get<std::uint64_t>() > kConfigurationSchema
                                  : schema.get<std::int64_t>() > kConfigurationSchema)
    throw Bad(file, "written with schema " + schema.dump() + ", newer than the " +
                        std::to_string(kConfigurationSchema) + " this host reads");
  if (schema.get<std::int64_t>() < 1) throw Bad(file, "schema " + schema.dump() + " is no schema");
  Configuration configuration;
  configuration.schema = schema.get<int>();
  const json device = document.value("device", json::object());
  const json plugin_part = document.value("plugin", json::object());
  try {
    configuration.device = {Whole<std::uint16_t>(device.at("manufacturer")), Whole<std::uint16_t>(device.at("device_type")),
                            Whole<std::uint8_t>(device.at("device_revision"))};
    configuration.project = plugin_part.at("project").get<std::string>();
    configuration.plugin_version = plugin_part.value("version", "");
    configuration.created = document.value("created", "");
    configuration.source = document.value("source", "");
    if (device.contains("device_id"))
      configuration.device_id = DeviceId(device["device_id"]);
    if (device.contains("tag")) configuration.tag = device["tag"].get<std::string>();
  } catch (const std::exception&) {
    throw Bad(file, "the device or plug-in it was made for is missing or malformed");
  }
  if (configuration.project != plugin.project)
    throw Bad(file, "made for the plug-in " + configuration.project + ", not " + plugin.project);
  const ExpectedIdentity& ours = plugin.device;
  if (configuration.device.manufacturer != ours.manufacturer || configuration.device.device_type != ours.device_type ||
      configuration.device.device_revision != ours.device_revision)
    throw Bad(file, "made for another device: " +
                        IdentityText(configuration.device.manufacturer, configuration.device.device_type,
                                     configuration.device.device_revision) +
                        "; the plug-in describes " + IdentityText(ours.manufacturer, ours.device_type, ours.device_revision));
  if (!document.contains("values") || !document["values"].is_array()) throw Bad(file, "no list of values");
  std::set<std::string> seen;
  for (const json& row : document["values"]) {
    if (!row.is_object() || !row.contains("name") || !row["name"].is_string())
      throw Bad(file, "a value without a variable name");
    const std::string name = row["name"];
    if (!host.Find(name, host::ItemKind::Variable)) throw Bad(file, "names a variable the device does not have: " + name);
    if (!seen.insert(name).second) throw Bad(file, name + " is given twice");
    const std::optional<host::Variant> value = VariantOf(row.value("value", json(nullptr)));
    if (!value) throw Bad(file, name + ": the value is no variant of a known subtype (" + row.value("value", json(nullptr)).dump() + ")");
    if (const std::string problem = ValueProblem(host, name, *value); !problem.empty()) throw Bad(file, problem);
    configuration.values.emplace_back(name, *value);
    if (row.contains("origin")) {
      const std::optional<ValueOrigin> origin = OriginFrom(row["origin"]);
      if (!origin) throw Bad(file, name + ": its origin is malformed (" + row["origin"].dump() + ")");
      configuration.origins[name] = *origin;
    }
  }
  return configuration;
}

void Apply(const Configuration& configuration, refhost::Host& host) {
  for (const auto& [name, value] : configuration.values) host.SetValue(name, value);
}

std::vector<Difference> Compare(const Configuration& first, const Configuration& second, refhost::Host& host) {
  std::map<std::string, host::Variant> others(second.values.begin(), second.values.end());
  const std::map<std::string, std::string> menus = MenusOf(host, "UploadMenuDTM");
  // A configuration is what a download writes: nothing else makes two differ.
  Configuration both = first;
  for (const auto& other : second.values)
    if (std::none_of(first.values.begin(), first.values.end(), [&](const auto& v) { return v.first == other.first; }))
      both.values.push_back(other);
  both.values.erase(std::remove_if(both.values.begin(), both.values.end(),
                                   [&](const auto& v) { return !host.Find(v.first, host::ItemKind::Variable); }),
                    both.values.end());
  const std::vector<std::string> downloaded = DownloadedVariables(host, both);
  const std::set<std::string> configuration(downloaded.begin(), downloaded.end());
  std::vector<Difference> differences;
  std::set<std::string> compared;
  const auto note = [&](const std::string& name, const host::Variant& a, const host::Variant& b) {
    if (Same(a, b) || !configuration.count(name)) return;
    const auto menu = menus.find(name);
    differences.push_back({name, menu == menus.end() ? std::string() : menu->second, a, b});
  };
  for (const auto& [name, value] : first.values) {
    compared.insert(name);
    const auto other = others.find(name);
    note(name, value, other == others.end() ? host::Variant() : other->second);
  }
  for (const auto& [name, value] : second.values)
    if (!compared.count(name)) note(name, host::Variant(), value);
  return differences;
}

}  // namespace services
