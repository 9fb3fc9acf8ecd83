// Files the host writes (configurations, reports): whole or not at all. The
// text goes into a temporary file beside the one it replaces, is flushed and
// synced, then renamed over it. A rewritten file keeps its mode (and its
// owner and group where the process may give them); a symbolic link is
// written through into the file it names and stays a link; a new file gets
// the permissions the process's umask leaves of 0666.
#pragma once

#include <filesystem>
#include <string>

namespace services {

// Writes `text` to `path`. An existing file is kept unless `force`. Raises
// host::Error naming the file and why.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& text, bool force);

}  // namespace services
