// Where the component's own file lives.
#pragma once

#include <string>

namespace frame {

// Absolute path of the file this code was loaded from, as the dynamic loader
// reports it, resolved when the file was loaded (a relative name is taken
// against the folder current at that moment); empty when the loader cannot
// tell.
std::string LibraryFile();

// The folder of that file, without a trailing separator (except "/").
std::string LibraryFolder();

}  // namespace frame
