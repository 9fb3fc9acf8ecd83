#include "services/typed_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "refhost/texts.h"
#include "services/configuration.h"
#include "tools/values.h"

namespace services {
namespace {

enum class Subtype { Byte, Integer, Long, Single, Double, Boolean, String, Empty };

std::optional<Subtype> Named(const std::string& name) {
  const std::pair<const char*, Subtype> kNames[] = {
      {"Byte", Subtype::Byte},       {"Integer", Subtype::Integer}, {"Long", Subtype::Long},
      {"Single", Subtype::Single},   {"Double", Subtype::Double},   {"Boolean", Subtype::Boolean},
      {"String", Subtype::String},   {"Empty", Subtype::Empty}};
  for (const auto& [text, subtype] : kNames)
    if (name == text) return subtype;
  return std::nullopt;
}

// The least magnitude that rounds to no finite float (FLT_MAX plus half its
// last place).
constexpr double kBeyondSingle = 0x1.ffffffp+127;

host::Error Mismatch(const std::string& text, const char* subtype) {
  return host::Error(host::kTypeMismatch, "ddhost --set", "\"" + text + "\" is no " + subtype + " value");
}

double Number(const std::string& text, const char* subtype) {
  double number = 0;
  const char* end = text.data() + text.size();
  if (auto [ptr, ec] = std::from_chars(text.data(), end, number); ec != std::errc() || ptr != end || text.empty())
    throw Mismatch(text, subtype);
  return number;
}

template <class T>
T Whole(const std::string& text, const char* subtype) {
  const double number = Number(text, subtype);
  if (number != std::floor(number) || number < static_cast<double>(std::numeric_limits<T>::min()) ||
      number > static_cast<double>(std::numeric_limits<T>::max()))
    throw Mismatch(text, subtype);
  return static_cast<T>(number);
}

host::Variant As(Subtype subtype, const std::string& text) {
  switch (subtype) {
    case Subtype::Byte: return host::Variant::Byte(Whole<std::uint8_t>(text, "Byte"));
    case Subtype::Integer: return host::Variant::Integer(Whole<std::int16_t>(text, "Integer"));
    case Subtype::Long: return host::Variant::Long(Whole<std::int32_t>(text, "Long"));
    case Subtype::Single: {
      const double number = Number(text, "Single");
      if (std::fabs(number) >= kBeyondSingle && std::isfinite(number)) throw Mismatch(text, "Single");
      return host::Variant::Single(static_cast<float>(number));
    }
    case Subtype::Double: return host::Variant::Double(Number(text, "Double"));
    case Subtype::Boolean:
      if (text == "true") return host::Variant::Boolean(true);
      if (text == "false") return host::Variant::Boolean(false);
      throw Mismatch(text, "Boolean");
    case Subtype::String: return host::Variant::String(text);
    case Subtype::Empty: return host::Variant();
  }
  return host::Variant();
}

// The subtype a variable's type expects, if it names one.
std::optional<Subtype> Expected(const refhost::VariableItem& variable) {
  const auto* type = dynamic_cast<const refhost::VariableType*>(variable.type.get());
  if (!type || !type->kind) return std::nullopt;
  const std::int16_t size = type->size.value_or(1);
  switch (*type->kind) {
    case 0: return Subtype::Single;
    case 3: case 4: case 5: case 6: return size <= 1 ? Subtype::Integer : Subtype::Long;
    case 8: case 11: return Subtype::String;
    default: return std::nullopt;
  }
}

constexpr std::int32_t kFloat = 0;
constexpr std::int32_t kPackedAscii = 8;
constexpr std::int32_t kDate = 11;

host::Error Refused(const std::string& description) { return host::Error(host::kInvalidArg, "ddhost", description); }

std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

std::string Folded(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return Trimmed(text);
}

// The whole UTF-8 character that begins at `at` (one byte when it is none).
std::string CharacterAt(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  length = std::min(length, text.size() - at);
  for (std::size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return text.substr(at, 1);
  return text.substr(at, length);
}

}  // namespace

std::string PackedAsciiProblem(const std::string& variable, const std::string& text, std::size_t size) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Six bits a character: the codes 0x20 to 0x5F, small letters taken as capitals.
    const auto upper = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(text[at])));
    if (upper < 0x20 || upper > 0x5F)
      return "'" + CharacterAt(text, at) + "' cannot be stored in " + variable +
             ": HART packed ASCII holds capital letters (small ones are stored as capitals), digits, the blank and "
             "!\"#$%&'()*+,-./:;<=>?@[\\]^_";
  }
  if (size > 0 && text.size() > size)
    return variable + ": \"" + text + "\" is longer than the " + std::to_string(size) + " characters it holds";
  return {};
}

host::Variant CheckedValue(refhost::Host& host, const std::string& variable, const std::string& text,
                           const std::string& language) {
  if (!host.Find(variable, host::ItemKind::Variable))
    throw host::Error(host::kNotFound, "ddhost", "no variable named \"" + variable + "\"");
  const auto item = host::Query<refhost::VariableItem>(host.Compute(variable, host::ItemKind::Variable), "ddhost");
  const auto* type = dynamic_cast<const refhost::VariableType*>(item->type.get());
  const std::int32_t kind = type && type->kind ? *type->kind : -1;
  host::Variant value;
  try {
    value = ParseValueFor(text, *item);
  } catch (const host::Error& error) {
    if (!type || type->enum_entries.empty()) {
      if (error.Number() != host::kTypeMismatch) throw;
      throw Refused(variable + ": \"" + text + "\" is no " + (kind == kFloat ? "number" : "whole number"));
    }
    // An enumeration's choice may be given by its text.
    std::string choices;
    for (const auto& [code, entry] : type->enum_entries) {
      const std::string shown = entry ? Trimmed(refhost::TextInLanguage(entry->Description(), language)) : "";
      const std::string english = entry ? refhost::TextInLanguage(entry->Description(), "en") : "";
      if (entry && (Folded(shown) == Folded(text) || Folded(english) == Folded(text)))
        return CheckedValue(host, variable, std::to_string(code), language);
      choices += (choices.empty() ? "" : ", ") + std::to_string(code) + " " + shown;
    }
    throw Refused(variable + ": \"" + text + "\" is none of its choices (" + choices + ")");
  }
  if (value.GetType() == host::Variant::Type::String) {
    if (kind == kPackedAscii) {
      const std::size_t size = type->size && *type->size > 0 ? static_cast<std::size_t>(*type->size) : 0;
      if (const std::string problem = PackedAsciiProblem(variable, value.AsString(), size); !problem.empty())
        throw Refused(problem);
      // Kept as the device gives it back: packed ASCII knows capitals only
      // and fills its field with blanks.
      std::string packed = value.AsString();
      for (char& c : packed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      packed.resize(std::max(packed.size(), size), ' ');
      value = host::Variant::String(packed);
    }
    if (kind == kDate)
      if (const std::string problem = DateProblem(variable, value.AsString()); !problem.empty()) throw Refused(problem);
  }
  if (const std::string problem = ValueProblem(host, variable, value); !problem.empty()) throw Refused(problem);
  return value;
}

host::Variant ParseValueFor(const std::string& text, const refhost::VariableItem& variable) {
  const std::size_t colon = text.find(':');
  if (colon != std::string::npos)
    if (const auto named = Named(text.substr(0, colon))) return As(*named, text.substr(colon + 1));
  const auto expected = Expected(variable);
  if (!expected) return tools::ParseValue(text);
  if (*expected == Subtype::String && text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return host::Variant::String(text.substr(1, text.size() - 2));
  return As(*expected, text);
}

std::pair<std::string, std::string> SplitSetting(const std::string& setting, const std::string& what) {
  const std::size_t eq = setting.find('=');
  if (eq == std::string::npos || eq == 0)
    throw host::Error(host::kInvalidArg, "ddhost", what + " takes NAME=VALUE, not \"" + setting + "\"");
  return {setting.substr(0, eq), setting.substr(eq + 1)};
}

void ApplySetting(refhost::Host& host, const std::string& setting, const std::string& what) {
  const auto [name, text] = SplitSetting(setting, what);
  if (!host.Find(name, host::ItemKind::Variable))
    throw host::Error(host::kNotFound, "ddhost", "no variable named \"" + name + "\"");
  auto variable = std::dynamic_pointer_cast<refhost::VariableItem>(host.Compute(name, host::ItemKind::Variable));
  if (!variable) throw host::Error(host::kNotFound, "ddhost", "no variable named \"" + name + "\"");
  host.SetValue(name, ParseValueFor(text, *variable));
}

}  // namespace services
