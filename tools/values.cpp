#include "tools/values.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace tools {

host::Variant ParseValue(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return host::Variant(text.substr(1, text.size() - 2));
  if (text == "true") return host::Variant(true);
  if (text == "false") return host::Variant(false);
  const char* begin = text.data();
  const char* end = begin + text.size();
  std::int64_t whole = 0;
  if (auto [ptr, ec] = std::from_chars(begin, end, whole); ec == std::errc() && ptr == end) {
    if (whole >= std::numeric_limits<std::int16_t>::min() && whole <= std::numeric_limits<std::int16_t>::max())
      return host::Variant(static_cast<std::int16_t>(whole));
    if (whole >= std::numeric_limits<std::int32_t>::min() && whole <= std::numeric_limits<std::int32_t>::max())
      return host::Variant::Long(static_cast<std::int32_t>(whole));
  }
  double number = 0;
  if (auto [ptr, ec] = std::from_chars(begin, end, number); ec == std::errc() && ptr == end && !text.empty())
    return host::Variant(number);
  return host::Variant(text);
}

std::pair<std::string, host::Variant> ParseSetting(const std::string& setting) {
  const std::size_t eq = setting.find('=');
  if (eq == std::string::npos || eq == 0)
    throw host::Error(host::kInvalidArg, "ddhost", "--set takes NAME=VALUE, not \"" + setting + "\"");
  return {setting.substr(0, eq), ParseValue(setting.substr(eq + 1))};
}

}  // namespace tools
