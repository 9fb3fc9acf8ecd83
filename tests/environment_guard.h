// Environment variables a test changes, set back as they were (or unset)
// when the guard goes: a test leaves the process's environment as it found
// it, whatever runs after it in the same process.
//
//   test_support::EnvironmentGuard environment;
//   environment.Set("KTX_REGISTRY_DIR", folder);
//   environment.Unset("XDG_DATA_DIRS");
#pragma once

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

namespace test_support {

class EnvironmentGuard {
 public:
  EnvironmentGuard() = default;
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;
  ~EnvironmentGuard() { Restore(); }

  void Set(const std::string& name, const std::string& value) {
    Remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Remember(name);
    ::unsetenv(name.c_str());
  }
  // Every variable changed back to its value before the first change.
  void Restore() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    saved_.clear();
  }

 private:
  void Remember(const std::string& name) {
    if (saved_.count(name) != 0) return;
    const char* now = ::getenv(name.c_str());
    saved_.emplace(name, now ? std::optional<std::string>(now) : std::nullopt);
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace test_support
