// Reads a fuzzer's input as a stream of small choices. Past the end every
// read answers zero, so any input, also an empty one, decodes completely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace fuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return at_ >= size_; }
  std::size_t Left() const { return Empty() ? 0 : size_ - at_; }

  std::uint8_t Byte() { return Empty() ? 0 : data_[at_++]; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  std::uint32_t U32() { return U16() | (std::uint32_t{U16()} << 16); }
  std::uint64_t U64() { return U32() | (std::uint64_t{U32()} << 32); }
  // A choice among `count` (> 0) alternatives.
  std::size_t Pick(std::size_t count) { return count == 0 ? 0 : U16() % count; }
  // Up to `max` bytes, the length first.
  std::string Text(std::size_t max) {
    const std::size_t length = Byte() % (max + 1);
    std::string text;
    while (text.size() < length && !Empty()) text.push_back(static_cast<char>(Byte()));
    return text;
  }
  // The next `length` bytes, fewer at the end.
  std::span<const std::uint8_t> Bytes(std::size_t length) {
    const std::size_t n = length < Left() ? length : Left();
    std::span<const std::uint8_t> out(data_ + at_, n);
    at_ += n;
    return out;
  }
  std::span<const std::uint8_t> Rest() { return Bytes(Left()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace fuzz
