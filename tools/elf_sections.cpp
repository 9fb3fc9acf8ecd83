#include "tools/elf_sections.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tools {

std::optional<std::vector<std::uint8_t>> ReadElfSection(const std::string& path,
                                                        const std::string& name) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  auto fits = [&](std::uint64_t offset, std::uint64_t size) {
    return offset <= file.size() && size <= file.size() - offset;
  };
  Elf64_Ehdr header;
  if (!fits(0, sizeof header)) return std::nullopt;
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr))
    return std::nullopt;
  auto section = [&](std::uint32_t index, Elf64_Shdr& out) {
    const std::uint64_t at = header.e_shoff + std::uint64_t{index} * sizeof(Elf64_Shdr);
    if (index >= header.e_shnum || !fits(at, sizeof out)) return false;
    std::memcpy(&out, file.data() + at, sizeof out);
    return true;
  };
  Elf64_Shdr names;
  if (!section(header.e_shstrndx, names) || !fits(names.sh_offset, names.sh_size)) return std::nullopt;
  for (std::uint32_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr candidate;
    if (!section(i, candidate) || candidate.sh_name >= names.sh_size) continue;
    const char* begin = reinterpret_cast<const char*>(file.data() + names.sh_offset + candidate.sh_name);
    const std::size_t room = names.sh_size - candidate.sh_name;
    if (std::string(begin, strnlen(begin, room)) != name) continue;
    if (candidate.sh_type == SHT_NOBITS || !fits(candidate.sh_offset, candidate.sh_size))
      return std::nullopt;
    const auto* data = file.data() + candidate.sh_offset;
    return std::vector<std::uint8_t>(data, data + candidate.sh_size);
  }
  return std::nullopt;
}

std::vector<std::string> DefinedDynamicSymbols(const std::string& path) {
  std::vector<std::string> names;
  const auto symbols = ReadElfSection(path, ".dynsym");
  const auto strings = ReadElfSection(path, ".dynstr");
  if (!symbols || !strings) return names;
  for (std::size_t at = 0; at + sizeof(Elf64_Sym) <= symbols->size(); at += sizeof(Elf64_Sym)) {
    Elf64_Sym symbol;
    std::memcpy(&symbol, symbols->data() + at, sizeof symbol);
    const unsigned binding = ELF64_ST_BIND(symbol.st_info);
    if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
    if (symbol.st_name >= strings->size()) continue;
    const char* name = reinterpret_cast<const char*>(strings->data() + symbol.st_name);
    names.emplace_back(name, strnlen(name, strings->size() - symbol.st_name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tools
