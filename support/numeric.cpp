#include "support/numeric.h"

#include <bit>
#include <limits>

namespace support {

bool IsNonFinite(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto high = static_cast<std::uint32_t>(bits >> 32);
  return ((high >> 20) & 0x7FFu) == 0x7FFu;
}

namespace {

enum class Direction { Left, Right };

constexpr const char* SourceOf(Direction direction) {
  return direction == Direction::Left ? "BinaryShift.LShift" : "BinaryShift.RShift";
}

// Shifts the low `width` bits of `pattern` by 0 < count < width and keeps the
// low `width` bits of the result. All arithmetic is on unsigned values, so
// nothing here can overflow.
std::uint32_t ShiftPattern(std::uint32_t pattern, std::int32_t count, unsigned width,
                           Direction direction) {
  const std::uint32_t mask =
      width >= 32 ? std::numeric_limits<std::uint32_t>::max() : ((1u << width) - 1u);
  pattern &= mask;
  const auto places = static_cast<unsigned>(count);
  return (direction == Direction::Left ? (pattern << places) : (pattern >> places)) & mask;
}

host::Variant Shift(const host::Variant& value, std::int32_t count, Direction direction) {
  const Direction other = direction == Direction::Left ? Direction::Right : Direction::Left;
  if (count < 0) {
    // -INT32_MIN does not exist; any magnitude that large clears every subtype.
    const std::int32_t reversed =
        count == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max()
                                                          : -count;
    return Shift(value, reversed, other);
  }
  if (count == 0) return value;

  switch (value.GetType()) {
    case host::Variant::Type::Byte: {
      if (count >= 8) return host::Variant(std::uint8_t{0});
      return host::Variant(
          static_cast<std::uint8_t>(ShiftPattern(value.AsByte(), count, 8, direction)));
    }
    case host::Variant::Type::Integer: {
      if (count >= 16) return host::Variant(std::int16_t{0});
      const auto pattern = static_cast<std::uint16_t>(value.AsInteger());
      return host::Variant(
          static_cast<std::int16_t>(ShiftPattern(pattern, count, 16, direction)));
    }
    case host::Variant::Type::Long: {
      if (count >= 32) return host::Variant::Long(0);
      const auto pattern = static_cast<std::uint32_t>(value.AsLong());
      return host::Variant::Long(
          static_cast<std::int32_t>(ShiftPattern(pattern, count, 32, direction)));
    }
    default:
      throw host::Error(host::kInvalidArg, SourceOf(direction), "wrong data type");
  }
}

}  // namespace

host::Variant LShift(const host::Variant& value, std::int32_t count) {
  return Shift(value, count, Direction::Left);
}

host::Variant RShift(const host::Variant& value, std::int32_t count) {
  return Shift(value, count, Direction::Right);
}

}  // namespace support
