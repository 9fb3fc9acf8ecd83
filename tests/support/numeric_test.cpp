#include "support/numeric.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using host::Variant;
using support::IsNonFinite;
using support::LShift;
using support::RShift;

constexpr std::int32_t kMinCount = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxCount = std::numeric_limits<std::int32_t>::max();

std::string Describe(const Variant& v) {
  std::ostringstream out;
  out << Variant::TypeName(v.GetType());
  if (v.GetType() == Variant::Type::String) {
    out << " \"" << v.AsString() << '"';
  } else if (v.IsNumeric()) {
    out << ' ' << std::setprecision(17) << v.ToNumber();
  }
  return out.str();
}

::testing::AssertionResult SameVariant(const Variant& actual, const Variant& expected) {
  if (actual.Identical(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << Describe(actual) << ", expected " << Describe(expected);
}

Variant Byte(int v) { return Variant(static_cast<std::uint8_t>(v)); }
Variant Integer(int v) { return Variant(static_cast<std::int16_t>(v)); }
Variant Long(std::int64_t v) { return Variant::Long(static_cast<std::int32_t>(v)); }

enum class Op { Left, Right };

Variant Apply(Op op, const Variant& value, std::int32_t count) {
  return op == Op::Left ? LShift(value, count) : RShift(value, count);
}

// ---------------------------------------------------------------------------
// Non-finite test

struct NonFiniteCase {
  const char* name;
  double value;
  bool expected;
};
void PrintTo(const NonFiniteCase& c, std::ostream* os) { *os << c.name; }


double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

class NonFiniteTest : public ::testing::TestWithParam<NonFiniteCase> {};

TEST_P(NonFiniteTest, ClassifiesByExponentField) {
  const NonFiniteCase& c = GetParam();
  EXPECT_EQ(IsNonFinite(c.value), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Doubles, NonFiniteTest,
    ::testing::Values(
        NonFiniteCase{"Zero", 0.0, false},
        NonFiniteCase{"NegativeZero", -0.0, false},
        NonFiniteCase{"One", 1.0, false},
        NonFiniteCase{"MinusOne", -1.0, false},
        NonFiniteCase{"LargestFinite", std::numeric_limits<double>::max(), false},
        NonFiniteCase{"MostNegativeFinite", std::numeric_limits<double>::lowest(), false},
        NonFiniteCase{"SmallestNormal", std::numeric_limits<double>::min(), false},
        NonFiniteCase{"SmallestSubnormal", std::numeric_limits<double>::denorm_min(), false},
        NonFiniteCase{"NegativeSubnormal", -std::numeric_limits<double>::denorm_min(), false},
        NonFiniteCase{"LargestSubnormal", FromBits(0x000FFFFFFFFFFFFFull), false},
        // Exponent 0x7FE with a full mantissa, and all low-word bits set with
        // exponent 0x7FE: the low word must not leak into the test.
        NonFiniteCase{"ExponentOneBelowMax", FromBits(0x7FE0000000000000ull), false},
        NonFiniteCase{"LowWordAllOnes", FromBits(0x7FEFFFFFFFFFFFFFull), false},
        NonFiniteCase{"PositiveInfinity", std::numeric_limits<double>::infinity(), true},
        NonFiniteCase{"NegativeInfinity", -std::numeric_limits<double>::infinity(), true},
        NonFiniteCase{"QuietNaN", std::numeric_limits<double>::quiet_NaN(), true},
        NonFiniteCase{"SignalingNaN", std::numeric_limits<double>::signaling_NaN(), true},
        NonFiniteCase{"NegativeNaN", FromBits(0xFFF8000000000000ull), true},
        NonFiniteCase{"NaNPayloadOnlyInLowWord", FromBits(0x7FF0000000000001ull), true}),
    [](const ::testing::TestParamInfo<NonFiniteCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// BinaryShift: fixed cases

struct ShiftCase {
  const char* name;
  Op op;
  Variant value;
  std::int32_t count;
  Variant expected;
};
void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.name; }


class ShiftTest : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftTest, GivesExpectedValueAndSubtype) {
  const ShiftCase& c = GetParam();
  EXPECT_TRUE(SameVariant(Apply(c.op, c.value, c.count), c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShiftTest,
    ::testing::Values(
        // Byte
        ShiftCase{"ByteLeftDropsHighBits", Op::Left, Byte(200), 1, Byte(144)},
        ShiftCase{"ByteLeftSeven", Op::Left, Byte(255), 7, Byte(128)},
        ShiftCase{"ByteLeftEightIsZero", Op::Left, Byte(1), 8, Byte(0)},
        ShiftCase{"ByteRightFour", Op::Right, Byte(255), 4, Byte(15)},
        ShiftCase{"ByteRightSeven", Op::Right, Byte(128), 7, Byte(1)},
        ShiftCase{"ByteRightEightIsZero", Op::Right, Byte(255), 8, Byte(0)},
        // Integer
        ShiftCase{"IntegerLeftIntoSignBit", Op::Left, Integer(1), 15, Integer(-32768)},
        ShiftCase{"IntegerLeftFullWidthIsZero", Op::Left, Integer(1), 16, Integer(0)},
        ShiftCase{"IntegerLeftBit14IntoSign", Op::Left, Integer(0x4000), 1, Integer(-32768)},
        ShiftCase{"IntegerLeftMinusOne", Op::Left, Integer(-1), 1, Integer(-2)},
        ShiftCase{"IntegerLeftLowByteToHigh", Op::Left, Integer(0x00FF), 8, Integer(-256)},
        ShiftCase{"IntegerLeftDropsTopBits", Op::Left, Integer(0x0F00), 8, Integer(0)},
        ShiftCase{"IntegerLeftNibble", Op::Left, Integer(0x1234), 4, Integer(0x2340)},
        ShiftCase{"IntegerLeftSignBitShiftedOut", Op::Left, Integer(-32768), 1, Integer(0)},
        ShiftCase{"IntegerRightPositive", Op::Right, Integer(7), 1, Integer(3)},
        ShiftCase{"IntegerRightMinusOneFillsZero", Op::Right, Integer(-1), 1, Integer(32767)},
        ShiftCase{"IntegerRightMinusOneFifteen", Op::Right, Integer(-1), 15, Integer(1)},
        ShiftCase{"IntegerRightMinValue", Op::Right, Integer(-32768), 1, Integer(16384)},
        ShiftCase{"IntegerRightNegativeKeepsLowBits", Op::Right, Integer(-2), 4, Integer(0x0FFF)},
        ShiftCase{"IntegerRightFullWidthIsZero", Op::Right, Integer(-1), 16, Integer(0)},
        // Long
        ShiftCase{"LongLeftIntoSignBit", Op::Left, Long(1), 31, Long(-2147483648LL)},
        ShiftCase{"LongLeftFullWidthIsZero", Op::Left, Long(1), 32, Long(0)},
        ShiftCase{"LongLeftBit30IntoSign", Op::Left, Long(0x40000000), 1, Long(-2147483648LL)},
        ShiftCase{"LongLeftMinusOne", Op::Left, Long(-1), 4, Long(-16)},
        ShiftCase{"LongLeftDropsTopBits", Op::Left, Long(0x12345678), 8, Long(0x34567800)},
        ShiftCase{"LongLeftHighBitsOut", Op::Left, Long(0x7FFFFFFF), 1, Long(-2)},
        ShiftCase{"LongRightMinusOne31", Op::Right, Long(-1), 31, Long(1)},
        ShiftCase{"LongRightMinusOne1", Op::Right, Long(-1), 1, Long(0x7FFFFFFF)},
        ShiftCase{"LongRightMinValue", Op::Right, Long(-2147483648LL), 31, Long(1)},
        ShiftCase{"LongRightPositive", Op::Right, Long(0x12345678), 8, Long(0x00123456)},
        ShiftCase{"LongRightFullWidthIsZero", Op::Right, Long(-1), 32, Long(0)},
        // Huge counts are no different from the full width.
        ShiftCase{"IntegerLeftMaxCount", Op::Left, Integer(-1), kMaxCount, Integer(0)},
        ShiftCase{"LongRightMaxCount", Op::Right, Long(-1), kMaxCount, Long(0)},
        ShiftCase{"ByteLeftMaxCount", Op::Left, Byte(255), kMaxCount, Byte(0)},
        // Negative counts shift the other way.
        ShiftCase{"IntegerRightNegativeCount", Op::Right, Integer(3), -2, Integer(12)},
        ShiftCase{"IntegerLeftNegativeCount", Op::Left, Integer(-1), -1, Integer(32767)},
        ShiftCase{"ByteLeftNegativeCount", Op::Left, Byte(255), -4, Byte(15)},
        ShiftCase{"LongRightNegativeCount", Op::Right, Long(1), -31, Long(-2147483648LL)},
        // The most negative count cannot be negated; it clears the value.
        ShiftCase{"ByteLeftMinCount", Op::Left, Byte(255), kMinCount, Byte(0)},
        ShiftCase{"IntegerLeftMinCount", Op::Left, Integer(-1), kMinCount, Integer(0)},
        ShiftCase{"IntegerRightMinCount", Op::Right, Integer(-1), kMinCount, Integer(0)},
        ShiftCase{"LongLeftMinCount", Op::Left, Long(-1), kMinCount, Long(0)},
        ShiftCase{"LongRightMinCount", Op::Right, Long(-1), kMinCount, Long(0)}),
    [](const ::testing::TestParamInfo<ShiftCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// BinaryShift: count 0 leaves every subtype alone

struct PlainObject : host::Object {};

TEST(ShiftByZero, ReturnsValueUnchangedWhateverTheSubtype) {
  const auto object = std::make_shared<PlainObject>();
  const std::vector<Variant> values = {
      Variant(),         Byte(200),           Integer(-32768), Long(-2147483648LL),
      Variant(1.5f),     Variant(-2.75),      Variant(true),   Variant("text"),
      Variant(host::ObjectPtr(object))};
  for (const Variant& v : values) {
    SCOPED_TRACE(Describe(v));
    EXPECT_TRUE(SameVariant(LShift(v, 0), v));
    EXPECT_TRUE(SameVariant(RShift(v, 0), v));
  }
}

// ---------------------------------------------------------------------------
// BinaryShift: refused subtypes

struct WrongTypeCase {
  const char* name;
  Op op;
  Variant value;
  std::int32_t count;
  const char* source;
};
void PrintTo(const WrongTypeCase& c, std::ostream* os) { *os << c.name; }


class ShiftWrongTypeTest : public ::testing::TestWithParam<WrongTypeCase> {};

TEST_P(ShiftWrongTypeTest, RaisesInvalidArgument) {
  const WrongTypeCase& c = GetParam();
  try {
    Apply(c.op, c.value, c.count);
    ADD_FAILURE() << "no error for " << Describe(c.value);
  } catch (const host::Error& e) {
    EXPECT_EQ(e.Number(), host::kInvalidArg);
    EXPECT_EQ(static_cast<std::uint32_t>(e.Number()), 0x80070057u);
    EXPECT_EQ(e.Source(), c.source);
    EXPECT_EQ(e.Description(), "wrong data type");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Subtypes, ShiftWrongTypeTest,
    ::testing::Values(
        WrongTypeCase{"LeftDouble", Op::Left, Variant(2.0), 1, "BinaryShift.LShift"},
        WrongTypeCase{"RightDouble", Op::Right, Variant(2.0), 1, "BinaryShift.RShift"},
        WrongTypeCase{"LeftString", Op::Left, Variant("12"), 3, "BinaryShift.LShift"},
        WrongTypeCase{"RightString", Op::Right, Variant("12"), 3, "BinaryShift.RShift"},
        WrongTypeCase{"LeftSingle", Op::Left, Variant(1.0f), 1, "BinaryShift.LShift"},
        WrongTypeCase{"LeftBoolean", Op::Left, Variant(true), 1, "BinaryShift.LShift"},
        WrongTypeCase{"RightEmpty", Op::Right, Variant(), 1, "BinaryShift.RShift"},
        // Even a count past every width is checked against the subtype.
        WrongTypeCase{"LeftDoubleHugeCount", Op::Left, Variant(2.0), 40, "BinaryShift.LShift"},
        // A negative count hands over to the other shift, which reports itself.
        WrongTypeCase{"LeftDoubleNegativeCount", Op::Left, Variant(2.0), -1, "BinaryShift.RShift"},
        WrongTypeCase{"RightStringNegativeCount", Op::Right, Variant("x"), -1, "BinaryShift.LShift"},
        WrongTypeCase{"LeftDoubleMinCount", Op::Left, Variant(2.0), kMinCount, "BinaryShift.RShift"}),
    [](const ::testing::TestParamInfo<WrongTypeCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// BinaryShift: cross-check against the arithmetic definition
//
// The reference works on signed 64-bit numbers with masks, products and
// quotients, the way the shifts are defined for the device, rather than on
// unsigned bit patterns as the implementation does.

std::int64_t ReferenceShift(Op op, std::int64_t value, std::int32_t count, int width) {
  if (count < 0) {
    return ReferenceShift(op == Op::Left ? Op::Right : Op::Left, value, -count, width);
  }
  if (count == 0) return value;
  if (count >= width) return 0;
  const int w = width - 1;
  const std::int64_t sign = -(std::int64_t{1} << w);        // -32768 / -2147483648
  const std::int64_t magnitude = (std::int64_t{1} << w) - 1;  // 32767 / 2147483647
  const std::int64_t power = std::int64_t{1} << count;
  if (op == Op::Left) {
    const std::int64_t kept = value & ((std::int64_t{1} << (w - count)) - 1);
    std::int64_t result = kept * power;
    if (value & (std::int64_t{1} << (w - count))) result |= sign;
    return result;
  }
  if (value >= 0) return value / power;
  return (value & magnitude) / power | (std::int64_t{1} << (w - count));
}

class ShiftCrossCheck : public ::testing::Test {
 protected:
  // Counts from below minus the width to above the width, both directions.
  static std::vector<std::int32_t> Counts(int width) {
    std::vector<std::int32_t> counts;
    for (std::int32_t c = -width - 1; c <= width + 1; ++c) counts.push_back(c);
    return counts;
  }

  static void Check(const Variant& value, std::int64_t number, std::int32_t count, int width,
                    Variant (*make)(std::int64_t)) {
    for (Op op : {Op::Left, Op::Right}) {
      const Variant expected = make(ReferenceShift(op, number, count, width));
      const Variant actual = Apply(op, value, count);
      if (!actual.Identical(expected)) {
        ADD_FAILURE() << (op == Op::Left ? "LShift(" : "RShift(") << Describe(value) << ", "
                      << count << "): got " << Describe(actual) << ", expected "
                      << Describe(expected);
        ++failures_;
      }
    }
  }

  void TearDown() override { failures_ = 0; }

  // Stops a broken build from printing thousands of identical failures.
  static bool TooMany() { return failures_ > 20; }

  static inline int failures_ = 0;
};

TEST_F(ShiftCrossCheck, EveryIntegerValue) {
  const auto counts = Counts(16);
  for (std::int32_t v = -32768; v <= 32767 && !TooMany(); ++v) {
    for (std::int32_t count : counts) {
      Check(Integer(v), v, count, 16, [](std::int64_t r) { return Integer(static_cast<int>(r)); });
    }
  }
}

TEST_F(ShiftCrossCheck, EveryByteValue) {
  // Bytes have no sign: left is the product reduced modulo 256, right is the
  // quotient, both written here in terms of the right-shift amount.
  for (int v = 0; v <= 255 && !TooMany(); ++v) {
    for (std::int32_t count = -9; count <= 9; ++count) {
      for (Op op : {Op::Left, Op::Right}) {
        const std::int32_t right = op == Op::Left ? -count : count;  // right-shift amount
        std::int64_t expected;
        if (right == 0) {
          expected = v;
        } else if (right >= 8 || right <= -8) {
          expected = 0;
        } else if (right > 0) {
          expected = v / (std::int64_t{1} << right);
        } else {
          expected = (v * (std::int64_t{1} << -right)) % 256;
        }
        const Variant actual = Apply(op, Byte(v), count);
        EXPECT_TRUE(SameVariant(actual, Byte(static_cast<int>(expected))))
            << (op == Op::Left ? "LShift(" : "RShift(") << v << ", " << count << ")";
      }
    }
  }
}

TEST_F(ShiftCrossCheck, ManyLongValues) {
  std::vector<std::int32_t> values = {0, 1, -1, 2, -2, 0x7FFFFFFF,
                                      std::numeric_limits<std::int32_t>::min(),
                                      0x40000000, -0x40000000, 0x55555555, -0x55555556,
                                      0x12345678};
  for (int bit = 0; bit < 32; ++bit) {
    const std::uint32_t single = std::uint32_t{1} << bit;
    values.push_back(static_cast<std::int32_t>(single));
    values.push_back(static_cast<std::int32_t>(single - 1u));
    values.push_back(static_cast<std::int32_t>(~single));
  }
  std::uint32_t state = 0x9E3779B9u;  // fixed seed: reproducible
  for (int i = 0; i < 4000; ++i) {
    state = state * 1664525u + 1013904223u;
    values.push_back(static_cast<std::int32_t>(state));
  }
  const auto counts = Counts(32);
  for (std::int32_t v : values) {
    if (TooMany()) break;
    for (std::int32_t count : counts) {
      Check(Long(v), v, count, 32, [](std::int64_t r) { return Long(r); });
    }
  }
}

}  // namespace
