// Field encodings against bytes computed by hand: big-endian numbers, IEEE
// singles, 6-bit packed ASCII, dates and fields sharing a byte under masks.
#include <gtest/gtest.h>

#include <functional>

#include "hart/fields.h"
#include "hex.h"

namespace hart_test {
namespace {

using hart::FieldFault;

TEST(Fields, NumbersBothWays) {
  const struct {
    const char* what;
    std::function<hart::Bytes()> encode;
    std::function<double(hart::ByteView)> decode;
    double value;
    const char* bytes;
  } kCases[] = {
      {"float 1", [] { return hart::EncodeFloat(1.0f); }, hart::DecodeFloat, 1.0, "3f 80 00 00"},
      {"float -1.5", [] { return hart::EncodeFloat(-1.5f); }, hart::DecodeFloat, -1.5, "bf c0 00 00"},
      {"float 24000", [] { return hart::EncodeFloat(24000.0f); }, hart::DecodeFloat, 24000.0, "46 bb 80 00"},
      {"float 0", [] { return hart::EncodeFloat(0.0f); }, hart::DecodeFloat, 0.0, "00 00 00 00"},
      {"unsigned 1", [] { return hart::EncodeUnsigned(0x12, 1); },
       [](hart::ByteView b) { return hart::DecodeUnsigned(b, 1); }, 0x12, "12"},
      {"unsigned 2", [] { return hart::EncodeUnsigned(0x1234, 2); },
       [](hart::ByteView b) { return hart::DecodeUnsigned(b, 2); }, 0x1234, "12 34"},
      {"unsigned 3", [] { return hart::EncodeUnsigned(6636321, 3); },
       [](hart::ByteView b) { return hart::DecodeUnsigned(b, 3); }, 6636321, "65 43 21"},
      {"unsigned 4", [] { return hart::EncodeUnsigned(0xdeadbeef, 4); },
       [](hart::ByteView b) { return hart::DecodeUnsigned(b, 4); }, 0xdeadbeef, "de ad be ef"},
      {"enumerated 1", [] { return hart::EncodeEnumerated(57, 1); },
       [](hart::ByteView b) { return hart::DecodeEnumerated(b, 1); }, 57, "39"},
      {"enumerated 2", [] { return hart::EncodeEnumerated(0x0102, 2); },
       [](hart::ByteView b) { return hart::DecodeEnumerated(b, 2); }, 0x0102, "01 02"},
      {"bit enumerated", [] { return hart::EncodeBitEnumerated(0x93); }, hart::DecodeBitEnumerated, 0x93, "93"},
      {"index", [] { return hart::EncodeIndex(255); }, hart::DecodeIndex, 255, "ff"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(ToHex(test.encode()), ToHex(Hex(test.bytes)));
    EXPECT_EQ(test.decode(Hex(test.bytes)), test.value);
    // A decoder reads its field from the front and leaves what follows.
    auto longer = Hex(test.bytes);
    longer.push_back(0xaa);
    EXPECT_EQ(test.decode(longer), test.value);
  }
}

TEST(Fields, RefusedSizesValuesAndShortData) {
  const struct {
    const char* what;
    std::function<void()> step;
    FieldFault fault;
  } kCases[] = {
      {"256 in one byte", [] { hart::EncodeUnsigned(256, 1); }, FieldFault::OutOfRange},
      {"2^24 in three bytes", [] { hart::EncodeUnsigned(0x1000000, 3); }, FieldFault::OutOfRange},
      {"bit enumerated 0x100", [] { hart::EncodeBitEnumerated(0x100); }, FieldFault::OutOfRange},
      {"index 256", [] { hart::EncodeIndex(256); }, FieldFault::OutOfRange},
      {"unsigned of 5 bytes", [] { hart::EncodeUnsigned(1, 5); }, FieldFault::BadSize},
      {"unsigned of 0 bytes", [] { hart::DecodeUnsigned(Hex("01"), 0); }, FieldFault::BadSize},
      {"enumerated of 3 bytes", [] { hart::EncodeEnumerated(1, 3); }, FieldFault::BadSize},
      {"float from 3 bytes", [] { hart::DecodeFloat(Hex("3f 80 00")); }, FieldFault::ShortData},
      {"unsigned 3 from 2 bytes", [] { hart::DecodeUnsigned(Hex("12 34"), 3); }, FieldFault::ShortData},
      {"enumerated 2 from 1 byte", [] { hart::DecodeEnumerated(Hex("01"), 2); }, FieldFault::ShortData},
      {"bit enumerated from nothing", [] { hart::DecodeBitEnumerated({}); }, FieldFault::ShortData},
      {"index from nothing", [] { hart::DecodeIndex({}); }, FieldFault::ShortData},
      {"ASCII of 4 from 3 bytes", [] { hart::DecodeAscii(Hex("41 42 43"), 4); }, FieldFault::ShortData},
      {"ASCII too long", [] { hart::EncodeAscii("ABCDE", 4); }, FieldFault::OutOfRange},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(FaultOf<hart::FieldError>(test.step), test.fault);
  }
}

TEST(Fields, PackedAsciiBothWays) {
  const struct {
    const char* text;      // as given to the encoder
    std::size_t characters;
    const char* bytes;
    const char* unpacked;  // as the decoder gives it back
  } kCases[] = {
      {"TANK 1", 8, "50 13 8b 83 18 20", "TANK 1  "},
      {"tank 1", 8, "50 13 8b 83 18 20", "TANK 1  "},  // upper-cased
      {"@ATIVEPI", 8, "00 15 09 58 54 09", "@ATIVEPI"},
      {"????????", 8, "ff ff ff ff ff ff", "????????"},
      {"LEVEL", 16, "30 55 85 32 08 20 82 08 20 82 08 20", "LEVEL           "},
      {"", 16, "82 08 20 82 08 20 82 08 20 82 08 20", "                "},
      {"_^] !", 8, "7d e7 60 86 08 20", "_^] !   "},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(ToHex(hart::EncodePackedAscii(test.text, test.characters)), ToHex(Hex(test.bytes)));
    EXPECT_EQ(hart::DecodePackedAscii(Hex(test.bytes), test.characters), test.unpacked);
  }
  EXPECT_EQ(hart::PackedAsciiBytes(32), 24u);
  // Every 6-bit code unpacks to a character of 0x20..0x5F and packs back.
  hart::Bytes all;
  for (std::uint32_t group = 0; group < 16; ++group) {
    const std::uint32_t bits = (4 * group) << 18 | (4 * group + 1) << 12 | (4 * group + 2) << 6 | (4 * group + 3);
    all.insert(all.end(), {static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 8),
                           static_cast<std::uint8_t>(bits)});
  }
  const std::string text = hart::DecodePackedAscii(all, 64);
  for (char c : text) EXPECT_TRUE(c >= 0x20 && c <= 0x5f) << static_cast<int>(c);
  EXPECT_EQ(hart::EncodePackedAscii(text, 64), all);
}

TEST(Fields, PackedAsciiRefusals) {
  const struct {
    const char* what;
    std::function<void()> step;
    FieldFault fault;
  } kCases[] = {
      {"tilde", [] { hart::EncodePackedAscii("A~B", 8); }, FieldFault::NotPackable},
      {"control character", [] { hart::EncodePackedAscii("A\tB", 8); }, FieldFault::NotPackable},
      {"non-ASCII byte", [] { hart::EncodePackedAscii("\xc3\xa9", 8); }, FieldFault::NotPackable},
      {"nine characters for eight", [] { hart::EncodePackedAscii("ABCDEFGHI", 8); }, FieldFault::OutOfRange},
      {"six characters", [] { hart::EncodePackedAscii("AB", 6); }, FieldFault::BadSize},
      {"five bytes for eight characters", [] { hart::DecodePackedAscii(Hex("00 15 09 58 54"), 8); },
       FieldFault::ShortData},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(FaultOf<hart::FieldError>(test.step), test.fault);
  }
}

TEST(Fields, DatesBothWaysAndAsText) {
  const struct {
    hart::Date date;
    const char* bytes;
    const char* text;
  } kCases[] = {
      {{13, 12, 2026}, "0d 0c 7e", "2026-12-13"},
      {{1, 1, 1900}, "01 01 00", "1900-01-01"},
      {{31, 12, 2155}, "1f 0c ff", "2155-12-31"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(ToHex(hart::EncodeDate(test.date)), ToHex(Hex(test.bytes)));
    EXPECT_EQ(hart::DecodeDate(Hex(test.bytes)), test.date);
    EXPECT_EQ(hart::DateText(test.date), test.text);
    EXPECT_EQ(hart::ParseDate(test.text), test.date);
  }
  const struct {
    const char* what;
    std::function<void()> step;
    FieldFault fault;
  } kRefused[] = {
      {"year 2156", [] { hart::EncodeDate({1, 1, 2156}); }, FieldFault::BadDate},
      {"year 1899", [] { hart::EncodeDate({31, 12, 1899}); }, FieldFault::BadDate},
      {"month 13", [] { hart::EncodeDate({1, 13, 2000}); }, FieldFault::BadDate},
      {"day 0", [] { hart::EncodeDate({0, 1, 2000}); }, FieldFault::BadDate},
      {"two bytes", [] { hart::DecodeDate(Hex("0d 0c")); }, FieldFault::ShortData},
      {"day first", [] { hart::ParseDate("13.12.2026"); }, FieldFault::BadDate},
      {"letters", [] { hart::ParseDate("2026-1x-13"); }, FieldFault::BadDate},
  };
  for (const auto& test : kRefused) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(FaultOf<hart::FieldError>(test.step), test.fault);
  }
}

TEST(Fields, MaskedFieldsShareAByte) {
  const struct {
    std::uint32_t word;
    std::uint32_t mask;
    std::uint32_t value;
    std::uint32_t merged;
  } kCases[] = {
      {0x00, 0xf8, 9, 0x48},        // hardware revision in the top five bits
      {0x48, 0x07, 6, 0x4e},        // physical signaling beside it
      {0x4e, 0xf8, 0, 0x06},        // a new value replaces only its own bits
      {0xff, 0x10, 0, 0xef},
      {0x0000, 0x0ff0, 0xab, 0x0ab0},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.merged);
    EXPECT_EQ(hart::MergeMasked(test.word, test.mask, test.value), test.merged);
    EXPECT_EQ(hart::ExtractMasked(test.merged, test.mask), test.value);
  }
  EXPECT_EQ(hart::MaskedBytes(0x07), 1u);
  EXPECT_EQ(hart::MaskedBytes(0x0ff0), 2u);
  EXPECT_EQ(FaultOf<hart::FieldError>([] { hart::MergeMasked(0, 0x07, 8); }), FieldFault::OutOfRange);
  EXPECT_EQ(FaultOf<hart::FieldError>([] { hart::MergeMasked(0, 0xf8, 32); }), FieldFault::OutOfRange);
  EXPECT_EQ(hart::MergeMasked(0, 0xffffffff, 0xfffffffe), 0xfffffffeu);  // a mask over the whole word
  EXPECT_EQ(FaultOf<hart::FieldError>([] { hart::ExtractMasked(0x12, 0); }), FieldFault::BadSize);
}

TEST(Fields, AsciiIsPaddedWithBlanks) {
  EXPECT_EQ(ToHex(hart::EncodeAscii("AB", 4)), "41 42 20 20");
  EXPECT_EQ(hart::DecodeAscii(Hex("41 62 20 20 ff"), 4), "Ab  ");
}

}  // namespace
}  // namespace hart_test
