// Encodings of the data fields of HART commands. Multi-byte numbers are big
// endian. Every decoder reads its field from the front of `bytes` and throws
// FieldError (ShortData) when fewer bytes than the field's size are there;
// every encoder refuses a value its field cannot hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hart {

enum class FieldFault {
  ShortData,    // fewer bytes than the field needs
  BadSize,      // a size this encoding does not have
  OutOfRange,   // a value the field cannot hold
  NotPackable,  // a character outside the packed ASCII set
  BadDate,      // day, month or year outside what a date field holds
};

const char* FaultName(FieldFault fault);

class FieldError : public std::runtime_error {
 public:
  FieldError(FieldFault fault, const std::string& detail);
  FieldFault Fault() const { return fault_; }

 private:
  FieldFault fault_;
};

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// IEEE-754 single precision, 4 bytes.
Bytes EncodeFloat(float value);
float DecodeFloat(ByteView bytes);

// Unsigned integers of 1 to 4 bytes.
Bytes EncodeUnsigned(std::uint32_t value, std::size_t size);
std::uint32_t DecodeUnsigned(ByteView bytes, std::size_t size);

// Enumerations: 1 or 2 bytes. Bit enumerations and indices: 1 byte.
Bytes EncodeEnumerated(std::uint32_t value, std::size_t size);
std::uint32_t DecodeEnumerated(ByteView bytes, std::size_t size);
Bytes EncodeBitEnumerated(std::uint32_t bits);
std::uint8_t DecodeBitEnumerated(ByteView bytes);
Bytes EncodeIndex(std::uint32_t index);
std::uint8_t DecodeIndex(ByteView bytes);

// Packed ASCII: four 6-bit characters in three bytes; `characters` is a
// multiple of 4 (8, 16 and 32 in the universal commands). Packing upper-cases
// a..z, pads a shorter text with blanks and refuses a longer one and any
// character outside 0x20..0x5F; unpacking gives characters 0x20..0x5F (the
// complement of a 6-bit code's bit 5 becomes bit 6).
std::size_t PackedAsciiBytes(std::size_t characters);
Bytes EncodePackedAscii(std::string_view text, std::size_t characters);
std::string DecodePackedAscii(ByteView bytes, std::size_t characters);

// Plain ASCII of a fixed number of bytes: padded with blanks when shorter;
// decoding keeps the bytes as they are.
Bytes EncodeAscii(std::string_view text, std::size_t size);
std::string DecodeAscii(ByteView bytes, std::size_t size);

// A date in 3 bytes: day, month, year - 1900.
struct Date {
  int day = 1;
  int month = 1;
  int year = 1900;
  friend bool operator==(const Date&, const Date&) = default;
};
Bytes EncodeDate(const Date& date);
// Decodes the three bytes as they are (a device may hold 0.0.1900).
Date DecodeDate(ByteView bytes);
// "YYYY-MM-DD", the text form the host keeps a date variable's value in.
std::string DateText(const Date& date);
// The date of a "YYYY-MM-DD" text; FieldError (BadDate) otherwise.
Date ParseDate(std::string_view text);

// Several fields sharing bytes, each under its mask: the value sits at the
// mask's lowest set bit. MergeMasked puts `value` into `word` under `mask`
// (OutOfRange when it does not fit the mask); ExtractMasked takes it out.
// MaskedBytes is how many bytes the shared word has: the bytes up to the
// mask's highest set bit.
std::uint32_t MergeMasked(std::uint32_t word, std::uint32_t mask, std::uint32_t value);
std::uint32_t ExtractMasked(std::uint32_t word, std::uint32_t mask);
std::size_t MaskedBytes(std::uint32_t mask);

}  // namespace hart
