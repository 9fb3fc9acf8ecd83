// Checking printed output: the given texts appear in this order (anything
// may come between them).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tools_test {

inline testing::AssertionResult ShowsInOrder(const std::string& text, const std::vector<std::string>& expected) {
  std::size_t from = 0;
  for (const std::string& part : expected) {
    const std::size_t at = text.find(part, from);
    if (at == std::string::npos)
      return testing::AssertionFailure() << "missing, or out of order: \"" << part << "\" in\n" << text;
    from = at + part.size();
  }
  return testing::AssertionSuccess();
}

}  // namespace tools_test
