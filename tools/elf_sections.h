// Reads named sections from an ELF file without loading it, the way a host
// reads the resources (version record, class table, icons) of a plug-in file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string>
#include <vector>

namespace tools {

// The contents of the section `name` of the 64-bit little-endian ELF file at
// `path`; std::nullopt when the file cannot be read, is no such ELF file or
// has no such section.
std::optional<std::vector<std::uint8_t>> ReadElfSection(const std::string& path,
                                                        const std::string& name);

// Names of the symbols a shared object defines in its dynamic symbol table
// (global or weak, not undefined), sorted.
std::vector<std::string> DefinedDynamicSymbols(const std::string& path);

}  // namespace tools
