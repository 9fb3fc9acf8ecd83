#include "tools/texts.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace tools {
namespace {

// The length of the marker at `at` and its language, or 0.
std::pair<std::size_t, std::string> MarkerAt(std::string_view text, std::size_t at) {
  if (text.compare(at, 4, "|049") == 0) return {4, "de"};
  if (at + 3 < text.size() && std::islower(static_cast<unsigned char>(text[at + 1])) &&
      std::islower(static_cast<unsigned char>(text[at + 2])) && text[at + 3] == '|')
    return {4, std::string(text.substr(at + 1, 2))};
  return {0, {}};
}

std::string Formatted(std::string_view format, double value) {
  const std::string conversion = SafeFormat(format);
  char out[64];
  const char kind = conversion.back();
  if (kind == 'd')
    std::snprintf(out, sizeof out, (conversion.substr(0, conversion.size() - 1) + "lld").c_str(),
                  static_cast<long long>(std::llround(value)));
  else if (kind == 'u')
    std::snprintf(out, sizeof out, (conversion.substr(0, conversion.size() - 1) + "llu").c_str(),
                  static_cast<unsigned long long>(std::llround(std::fabs(value))));
  else
    std::snprintf(out, sizeof out, conversion.c_str(), value);
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> LanguageSegments(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> segments;
  std::string language = "en";
  std::string current;
  for (std::size_t i = 0; i < text.size();) {
    const auto [length, next] = text[i] == '|' ? MarkerAt(text, i) : std::pair<std::size_t, std::string>{0, {}};
    if (length == 0) {
      current += text[i++];
      continue;
    }
    // A text that opens with a marker has no unmarked English part.
    if (!(segments.empty() && current.empty())) segments.emplace_back(language, current);
    language = next;
    current.clear();
    i += length;
  }
  segments.emplace_back(language, current);
  return segments;
}

std::string InLanguage(std::string_view text, std::string_view language) {
  const auto segments = LanguageSegments(text);
  for (const auto& [lang, segment] : segments)
    if (lang == language && !segment.empty()) return segment;
  for (const auto& [lang, segment] : segments)
    if (!segment.empty()) return segment;
  return {};
}

std::string SafeFormat(std::string_view format) {
  if (!format.empty() && format.front() == '%') format.remove_prefix(1);
  std::size_t i = 0;
  while (i < format.size() && (std::isdigit(static_cast<unsigned char>(format[i])) || format[i] == '.')) ++i;
  if (format.size() != i + 1 || i > 6) return "%G";
  switch (format[i]) {
    case 'd': case 'u': case 'f': case 'e': case 'E': case 'g': case 'G':
      return "%" + std::string(format);
    default:
      return "%G";
  }
}

std::string DisplayedValue(const refhost::VariableItem& variable, std::string_view language) {
  const host::Variant& value = variable.value;
  if (value.IsEmpty()) return "(no value)";
  std::string shown;
  const auto* type = dynamic_cast<const refhost::VariableType*>(variable.type.get());
  const std::int32_t kind = type && type->kind ? *type->kind : -1;
  if (value.GetType() == host::Variant::Type::String) {
    shown = value.AsString();
  } else if (!value.IsNumeric()) {
    shown = "(object)";
  } else if (kind == 4) {
    const auto entry = type->EnumEntry(static_cast<std::int32_t>(value.ToNumber()));
    shown = entry ? InLanguage(entry->Description(), language) : Formatted("%G", value.ToNumber());
  } else if (kind == 5) {
    const auto bits = static_cast<std::int32_t>(value.ToNumber());
    for (const auto& [bit, entry] : type->bit_enum_entries) {
      if ((bits & bit) == 0) continue;
      auto ours = std::dynamic_pointer_cast<refhost::BitEnumEntry>(entry);
      if (!shown.empty()) shown += "; ";
      shown += ours && ours->description ? InLanguage(*ours->description, language) : std::to_string(bit);
    }
    if (shown.empty()) shown = "(none set)";
  } else {
    shown = Formatted(type && type->display_format ? *type->display_format : "%G", value.ToNumber());
  }
  if (variable.constant_unit && !variable.constant_unit->empty()) shown += " " + *variable.constant_unit;
  return shown;
}

}  // namespace tools
