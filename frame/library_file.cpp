#include "frame/library_file.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace frame {
namespace {

// The loader's name for this file, made absolute against the current folder.
std::string ResolveLibraryFile() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ResolveLibraryFile), &info) == 0 ||
      info.dli_fname == nullptr)
    return {};
  std::error_code error;
  const auto path = std::filesystem::absolute(info.dli_fname, error);
  return error ? std::string(info.dli_fname) : path.lexically_normal().string();
}

// Resolved once: the loader keeps the name it was handed, which may be
// relative to the folder that was current when the file was loaded.
const std::string& LoadedFile() {
  static const std::string file = ResolveLibraryFile();
  return file;
}

// Runs while the file is being loaded, before the host can change folders.
[[gnu::constructor]] void ResolveWhenLoaded() { LoadedFile(); }

}  // namespace

std::string LibraryFile() { return LoadedFile(); }

std::string LibraryFolder() {
  const std::string& file = LoadedFile();
  if (file.empty()) return {};
  return std::filesystem::path(file).parent_path().string();
}

}  // namespace frame
