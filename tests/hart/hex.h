// Hex texts for byte sequences in test tables: "02 80 00" or "028000".
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hart_test {

inline std::vector<std::uint8_t> Hex(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  int high = -1;
  for (char c : text) {
    if (c == ' ') continue;
    const int digit = (c >= '0' && c <= '9') ? c - '0'
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                               : -1;
    if (digit < 0) throw std::invalid_argument("not a hex digit in \"" + std::string(text) + "\"");
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hex digits in \"" + std::string(text) + "\"");
  return bytes;
}

inline std::string ToHex(const std::vector<std::uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    if (!text.empty()) text.push_back(' ');
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

// The fault an error of type E carries, from running `step`; fails the test
// when nothing or something else is thrown.
template <class E, class Step>
auto FaultOf(Step&& step) -> decltype(std::declval<E>().Fault()) {
  try {
    step();
  } catch (const E& error) {
    return error.Fault();
  }
  throw std::logic_error("no error was raised");
}

}  // namespace hart_test
