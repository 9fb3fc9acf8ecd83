#include "frame/library_file.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace frame {

std::string LibraryFile() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&LibraryFile), &info) == 0 || info.dli_fname == nullptr)
    return {};
  std::error_code error;
  const auto path = std::filesystem::absolute(info.dli_fname, error);
  return error ? std::string(info.dli_fname) : path.lexically_normal().string();
}

std::string LibraryFolder() {
  const std::string file = LibraryFile();
  if (file.empty()) return {};
  return std::filesystem::path(file).parent_path().string();
}

}  // namespace frame
