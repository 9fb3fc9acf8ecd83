#include "hart/fields.h"

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace hart {
namespace {

constexpr int kFirstYear = 1900;

void RequireBytes(ByteView bytes, std::size_t size, const char* field) {
  if (bytes.size() < size)
    throw FieldError(FieldFault::ShortData, std::string(field) + " needs " + std::to_string(size) + " bytes, " +
                                                std::to_string(bytes.size()) + " left");
}

void RequireSize(std::size_t size, std::size_t low, std::size_t high, const char* field) {
  if (size < low || size > high)
    throw FieldError(FieldFault::BadSize, std::string(field) + " of " + std::to_string(size) + " bytes");
}

std::uint32_t BigEndian(ByteView bytes, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes[i];
  return value;
}

Bytes ToBigEndian(std::uint32_t value, std::size_t size, const char* field) {
  if (size < 4 && value >= (std::uint32_t{1} << (8 * size)))
    throw FieldError(FieldFault::OutOfRange,
                     std::to_string(value) + " does not fit " + field + " of " + std::to_string(size) + " bytes");
  Bytes out(size);
  for (std::size_t i = size; i-- > 0; value >>= 8) out[i] = static_cast<std::uint8_t>(value & 0xFF);
  return out;
}

void RequirePackedLength(std::size_t characters) {
  if (characters == 0 || characters % 4 != 0)
    throw FieldError(FieldFault::BadSize,
                     "packed ASCII of " + std::to_string(characters) + " characters (a multiple of 4)");
}

}  // namespace

const char* FaultName(FieldFault fault) {
  switch (fault) {
    case FieldFault::ShortData: return "short data";
    case FieldFault::BadSize: return "bad size";
    case FieldFault::OutOfRange: return "out of range";
    case FieldFault::NotPackable: return "not packable";
    case FieldFault::BadDate: return "bad date";
  }
  return "?";
}

FieldError::FieldError(FieldFault fault, const std::string& detail)
    : std::runtime_error(std::string("HART field: ") + FaultName(fault) + ": " + detail), fault_(fault) {}

Bytes EncodeFloat(float value) {
  return ToBigEndian(std::bit_cast<std::uint32_t>(value), 4, "a float");
}

float DecodeFloat(ByteView bytes) {
  RequireBytes(bytes, 4, "a float");
  return std::bit_cast<float>(BigEndian(bytes, 4));
}

Bytes EncodeUnsigned(std::uint32_t value, std::size_t size) {
  RequireSize(size, 1, 4, "an unsigned");
  return ToBigEndian(value, size, "an unsigned");
}

std::uint32_t DecodeUnsigned(ByteView bytes, std::size_t size) {
  RequireSize(size, 1, 4, "an unsigned");
  RequireBytes(bytes, size, "an unsigned");
  return BigEndian(bytes, size);
}

Bytes EncodeEnumerated(std::uint32_t value, std::size_t size) {
  RequireSize(size, 1, 2, "an enumerated");
  return ToBigEndian(value, size, "an enumerated");
}

std::uint32_t DecodeEnumerated(ByteView bytes, std::size_t size) {
  RequireSize(size, 1, 2, "an enumerated");
  RequireBytes(bytes, size, "an enumerated");
  return BigEndian(bytes, size);
}

Bytes EncodeBitEnumerated(std::uint32_t bits) { return ToBigEndian(bits, 1, "a bit enumerated"); }

std::uint8_t DecodeBitEnumerated(ByteView bytes) {
  RequireBytes(bytes, 1, "a bit enumerated");
  return bytes[0];
}

Bytes EncodeIndex(std::uint32_t index) { return ToBigEndian(index, 1, "an index"); }

std::uint8_t DecodeIndex(ByteView bytes) {
  RequireBytes(bytes, 1, "an index");
  return bytes[0];
}

std::size_t PackedAsciiBytes(std::size_t characters) {
  RequirePackedLength(characters);
  return characters / 4 * 3;
}

Bytes EncodePackedAscii(std::string_view text, std::size_t characters) {
  const std::size_t size = PackedAsciiBytes(characters);
  if (text.size() > characters)
    throw FieldError(FieldFault::OutOfRange, "\"" + std::string(text) + "\" is longer than " +
                                                 std::to_string(characters) + " characters");
  Bytes out(size);
  for (std::size_t group = 0; group < characters / 4; ++group) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::size_t at = group * 4 + i;
      unsigned char c = at < text.size() ? static_cast<unsigned char>(text[at]) : ' ';
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
      if (c < 0x20 || c > 0x5F)
        throw FieldError(FieldFault::NotPackable, "character " + std::to_string(c) + " at " + std::to_string(at) +
                                                      " of \"" + std::string(text) + "\"");
      bits = (bits << 6) | (c & 0x3Fu);
    }
    out[group * 3] = static_cast<std::uint8_t>(bits >> 16);
    out[group * 3 + 1] = static_cast<std::uint8_t>(bits >> 8);
    out[group * 3 + 2] = static_cast<std::uint8_t>(bits);
  }
  return out;
}

std::string DecodePackedAscii(ByteView bytes, std::size_t characters) {
  const std::size_t size = PackedAsciiBytes(characters);
  RequireBytes(bytes, size, "a packed ASCII text");
  std::string text;
  text.reserve(characters);
  for (std::size_t group = 0; group < characters / 4; ++group) {
    const std::uint32_t bits = BigEndian(bytes.subspan(group * 3), 3);
    for (int shift = 18; shift >= 0; shift -= 6) {
      const std::uint32_t code = (bits >> shift) & 0x3F;
      text.push_back(static_cast<char>((code & 0x20) ? code : code | 0x40));
    }
  }
  return text;
}

Bytes EncodeAscii(std::string_view text, std::size_t size) {
  if (text.size() > size)
    throw FieldError(FieldFault::OutOfRange,
                     "\"" + std::string(text) + "\" is longer than " + std::to_string(size) + " bytes");
  Bytes out(size, ' ');
  std::memcpy(out.data(), text.data(), text.size());
  return out;
}

std::string DecodeAscii(ByteView bytes, std::size_t size) {
  RequireBytes(bytes, size, "an ASCII text");
  return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

Bytes EncodeDate(const Date& date) {
  if (date.day < 1 || date.day > 31 || date.month < 1 || date.month > 12 || date.year < kFirstYear ||
      date.year > kFirstYear + 255)
    throw FieldError(FieldFault::BadDate, DateText(date));
  return {static_cast<std::uint8_t>(date.day), static_cast<std::uint8_t>(date.month),
          static_cast<std::uint8_t>(date.year - kFirstYear)};
}

Date DecodeDate(ByteView bytes) {
  RequireBytes(bytes, 3, "a date");
  return {bytes[0], bytes[1], kFirstYear + bytes[2]};
}

std::string DateText(const Date& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

Date ParseDate(std::string_view text) {
  const auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    const char* begin = text.data() + at;
    const auto [end, error] = std::from_chars(begin, begin + length, value);
    if (error != std::errc() || end != begin + length)
      throw FieldError(FieldFault::BadDate, "\"" + std::string(text) + "\" is no YYYY-MM-DD date");
    return value;
  };
  if (text.size() != 10 || text[4] != '-' || text[7] != '-')
    throw FieldError(FieldFault::BadDate, "\"" + std::string(text) + "\" is no YYYY-MM-DD date");
  return {number(8, 2), number(5, 2), number(0, 4)};
}

std::uint32_t MergeMasked(std::uint32_t word, std::uint32_t mask, std::uint32_t value) {
  if (mask == 0) throw FieldError(FieldFault::BadSize, "an empty mask");
  const std::uint64_t placed = std::uint64_t{value} << std::countr_zero(mask);
  if ((placed & ~std::uint64_t{mask}) != 0)
    throw FieldError(FieldFault::OutOfRange, std::to_string(value) + " does not fit under mask " +
                                                 std::to_string(mask));
  return (word & ~mask) | static_cast<std::uint32_t>(placed);
}

std::uint32_t ExtractMasked(std::uint32_t word, std::uint32_t mask) {
  if (mask == 0) throw FieldError(FieldFault::BadSize, "an empty mask");
  return (word & mask) >> std::countr_zero(mask);
}

std::size_t MaskedBytes(std::uint32_t mask) {
  return mask == 0 ? 0 : (static_cast<std::size_t>(std::bit_width(mask)) + 7) / 8;
}

}  // namespace hart
