#include "services/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "host/types.h"

namespace services {
namespace {

namespace fs = std::filesystem;
constexpr const char* kSource = "ddhost";
constexpr int kMostLinks = 40;  // as the kernel allows in one path

host::Error NotWritten(const fs::path& path, const std::string& why) {
  return host::Error(host::kFail, kSource, path.string() + ": " + why);
}

// The file `path` names once its symbolic links are followed (the last one
// may name a file not there yet); `path` itself when it is no link.
fs::path Target(const fs::path& path) {
  fs::path at = path;
  for (int links = 0;; ++links) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(at, error))) return at;
    if (links == kMostLinks) throw NotWritten(path, "too many symbolic links");
    const fs::path next = fs::read_symlink(at, error);
    if (error) throw NotWritten(path, "cannot follow the symbolic link: " + error.message());
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
}

// A temporary file of its own beside `target`, created with 0666 so that the
// kernel applies the umask (and the folder's default ACL) as for any new file.
int Temporary(const fs::path& target, std::string& name) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
    name = (folder / ("." + target.filename().string() + "." + suffix)).string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

void WriteFileAtomically(const fs::path& path, const std::string& text, bool force) {
  std::error_code error;
  if (!force && fs::exists(path, error)) throw NotWritten(path, "exists (--force replaces it)");
  const fs::path target = Target(path);
  struct stat old {};
  const bool existing = ::stat(target.c_str(), &old) == 0;
  if (existing && !S_ISREG(old.st_mode)) throw NotWritten(path, "not a plain file");

  std::string name;
  const int fd = Temporary(target, name);
  if (fd < 0) throw NotWritten(path, std::string("cannot write in its folder: ") + std::strerror(errno));
  std::size_t written = 0;
  bool ok = true;
  while (ok && written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  int saved = ok ? 0 : errno;
  if (ok && existing) {
    // The owner and group where the process may give them: a user may give
    // a file its group but not another owner. Neither failure is the
    // write's; the mode is.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      const int group_only = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
      static_cast<void>(group_only);
    }
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    if (!ok) saved = errno;
  }
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    saved = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && std::rename(name.c_str(), target.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(name.c_str());
    throw NotWritten(path, std::string("not written: ") + std::strerror(saved ? saved : EIO));
  }
  // The rename itself lasts once the folder is synced.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace services
