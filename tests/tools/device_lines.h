// Standard error without the lines that name the device talked to
// ("ddhost: device ..."), which every command that talks to one prints first.
#pragma once

#include <sstream>
#include <string>

namespace tools_test {

inline std::string WithoutDeviceLines(const std::string& err) {
  std::istringstream in(err);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ddhost: device ", 0) != 0) kept += line + "\n";
  return kept;
}

}  // namespace tools_test
