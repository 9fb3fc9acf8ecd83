// Values typed for a variable take the subtype its type expects.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <utility>

#include "../plugin_under_test.h"
#include "refhost/items.h"
#include "tools/texts.h"
#include "services/typed_values.h"

namespace {

using host::Variant;

refhost::VariableItem Typed(std::int32_t kind, std::int16_t size) {
  refhost::VariableItem variable;
  auto type = std::make_shared<refhost::VariableType>();
  type->Kind(kind);
  if (size > 0) type->Size(size);
  variable.Type(type);
  return variable;
}

TEST(ParseValueFor, TheTypeChoosesTheSubtypeUnlessTheUserNamesOne) {
  struct Case {
    std::int32_t kind;
    std::int16_t size;
    const char* text;
    Variant expected;
  };
  const Case kCases[] = {
      {0, 0, "3", Variant::Single(3.0f)},        {0, 0, "-9999.5", Variant::Single(-9999.5f)},
      {3, 1, "3", Variant::Integer(3)},          {3, 3, "123456", Variant::Long(123456)},
      {4, 1, "32", Variant::Integer(32)},        {4, 2, "3600", Variant::Long(3600)},
      {6, 1, "145", Variant::Integer(145)},      {8, 8, "TANK 1", Variant::String("TANK 1")},
      {8, 8, "\"007\"", Variant::String("007")}, {4, 1, "Long:3", Variant::Long(3)},
      {0, 0, "Double:2.5", Variant::Double(2.5)}, {4, 1, "Empty:", Variant()},
      {3, 1, "Byte:200", Variant::Byte(200)},
  };
  for (const Case& c : kCases) {
    const Variant value = services::ParseValueFor(c.text, Typed(c.kind, c.size));
    EXPECT_TRUE(value.Identical(c.expected)) << c.text << " gave " << Variant::TypeName(value.GetType());
  }
}

TEST(ParseValueFor, RefusesWhatTheSubtypeCannotHold) {
  for (const char* text : {"abc", "1.5", "70000", "Byte:300", "Boolean:yes", "Long:1e300", "Integer:nan",
                           "Single:3.5e38", "Single:-1e39", "Double:1e400"})
    EXPECT_THROW(services::ParseValueFor(text, Typed(3, 1)), host::Error) << text;
  // A float variable's value travels as a Single.
  for (const char* text : {"3.5e38", "-1e300"})
    EXPECT_THROW(services::ParseValueFor(text, Typed(0, 0)), host::Error) << text;
  EXPECT_TRUE(services::ParseValueFor("Single:inf", Typed(0, 0)).Identical(
      Variant::Single(std::numeric_limits<float>::infinity())));
}

// What a setting can give an enumerated variable beyond its entries is shown
// as the number it is.
TEST(ParseValueFor, ASettingNoEntryHoldsShowsAsItsNumber) {
  refhost::VariableItem variable = Typed(4, 1);
  auto entry = std::make_shared<refhost::EnumEntry>();
  entry->Description("metres");
  std::dynamic_pointer_cast<refhost::VariableType>(variable.type)->AddEnumEntry(1, entry);
  const std::pair<const char*, const char*> kCases[] = {
      {"1", "metres"},
      {"7", "7 (not one of the choices)"},
      {"Single:3.4028235e38", "3.4028235e+38 (not one of the choices)"},
      {"Double:-1e300", "-1e+300 (not one of the choices)"},
  };
  for (const auto& [text, shown] : kCases) {
    variable.SetValue(services::ParseValueFor(text, variable));
    EXPECT_EQ(tools::DisplayedValue(variable, "en"), shown) << text;
  }
}

// What a user types for the device is checked as the device's description
// says before anything is sent or stored, and refused in the user's words.
TEST(CheckedValue, TakesWhatTheDescriptionAllowsAndRefusesTheRestInTheUsersWords) {
  refhost::Host host(test_support::Library().CreateDataModel());
  host.Build();
  const struct {
    const char* variable;
    const char* text;
    Variant value;  // Empty: refused
    const char* error;
  } kCases[] = {
      {"level_damping", "5", Variant::Single(5), ""},
      {"level_damping", "40", Variant::Single(40), ""},
      {"linearisation_mode", "240", Variant::Integer(240), ""},
      {"linearisation_mode", "HORIZ. CYL.", Variant::Integer(240), ""},
      {"linearisation_mode", "horiz. cyl.", Variant::Integer(240), ""},
      {"descriptor", "tank seven", Variant::String("TANK SEVEN      "), ""},
      {"date", "2024-02-29", Variant::String("2024-02-29"), ""},
      {"level_damping", "999", {}, "999 is above level_damping's maximum 40 s"},
      {"level_damping", "-1", {}, "-1 is below level_damping's minimum 0 s"},
      {"level_damping", "fast", {}, "level_damping: \"fast\" is no number"},
      {"linearisation_mode", "7", {}, "7 is not one of linearisation_mode's choices"},
      {"linearisation_mode", "zigzag", {}, "linearisation_mode: \"zigzag\" is none of its choices (0 LINEAR, "},
      {"message", "TANK \u00e9", {}, "'\u00e9' cannot be stored in message: HART packed ASCII holds capital letters"},
      {"message", "TANK~1", {}, "'~' cannot be stored in message: HART packed ASCII holds"},
      {"descriptor", "ABCDEFGHIJKLMNOPQ", {}, "descriptor: \"ABCDEFGHIJKLMNOPQ\" is longer than the 16 characters it holds"},
      {"date", "2024-13-01", {}, "date: \"2024-13-01\" is no date (YYYY-MM-DD, 1900 to 2155)"},
      {"nosuch", "1", {}, "no variable named \"nosuch\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.text);
    try {
      const Variant value = services::CheckedValue(host, c.variable, c.text);
      EXPECT_TRUE(value.Identical(c.value)) << Variant::TypeName(value.GetType());
      EXPECT_STREQ(c.error, "");
    } catch (const host::Error& error) {
      EXPECT_EQ(error.Description().rfind(c.error, 0), 0u) << error.Description();
      EXPECT_TRUE(c.value.IsEmpty()) << error.Description();
      EXPECT_NE(std::string(c.error), "");
    }
  }
}

}  // namespace
