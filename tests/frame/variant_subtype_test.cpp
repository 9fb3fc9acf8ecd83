// The variant refuses ambiguous conversions: a bare int literal would become
// a Long where the framework wants a 16-bit Integer, a pointer a Boolean.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "host/types.h"

namespace {

using host::Variant;

static_assert(!std::is_constructible_v<Variant, int>, "an int literal names no subtype");
static_assert(!std::is_constructible_v<Variant, long>);
static_assert(!std::is_constructible_v<Variant, unsigned>);
static_assert(!std::is_constructible_v<Variant, const int*>, "a pointer is no Boolean");
static_assert(!std::is_constructible_v<Variant, std::shared_ptr<int>>);
static_assert(std::is_constructible_v<Variant, std::int16_t>);
static_assert(std::is_constructible_v<Variant, const char*>);
static_assert(std::is_constructible_v<Variant, std::string>);

TEST(VariantSubtypes, NamedConstructorsGiveTheirSubtype) {
  struct Case {
    Variant value;
    Variant::Type type;
  };
  const Case cases[] = {
      {Variant::Byte(254), Variant::Type::Byte},        {Variant::Integer(1), Variant::Type::Integer},
      {Variant::Integer(-9999), Variant::Type::Integer}, {Variant::Long(1), Variant::Type::Long},
      {Variant::Single(3.8f), Variant::Type::Single},    {Variant::Double(367.5), Variant::Type::Double},
      {Variant::Boolean(false), Variant::Type::Boolean}, {Variant::String("1"), Variant::Type::String},
      {Variant("text"), Variant::Type::String},          {Variant(std::int16_t{254}), Variant::Type::Integer},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.GetType(), c.type) << Variant::TypeName(c.type);
  EXPECT_EQ(Variant::Integer(-9999).AsInteger(), -9999);
  EXPECT_EQ(Variant::Long(70000).AsLong(), 70000);
  // An Integer 1 and a Long 1 are equal as the conditional attributes compare,
  // but not identical.
  EXPECT_TRUE(Variant::Integer(1) == Variant::Long(1));
  EXPECT_FALSE(Variant::Integer(1).Identical(Variant::Long(1)));
}

TEST(Require, ReturnsAnOwningCopy) {
  // Binding the result of a temporary must not dangle.
  const auto held = host::Require(std::make_shared<int>(7), "int");
  EXPECT_EQ(*held, 7);
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_THROW(host::Require(std::shared_ptr<int>(), "int"), host::Error);
}

}  // namespace
