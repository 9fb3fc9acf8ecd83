// The temperature unit kept consistent with the stored temperatures after the
// user edits it: offline the three values are converted, online only the unit
// shown changes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "calls.h"
#include "scripted_host.h"

namespace methods_test {
namespace {

constexpr int kCelsius = 32;
constexpr int kFahrenheit = 33;
constexpr int kKelvin = 35;

struct Temperatures {
  float value, min, max;
};

struct UnitCase {
  const char* title;
  int online;
  int cache;  // the unit before the edit
  int edited;
  Temperatures before;
  std::optional<Temperatures> after;  // none: nothing read or written
};

void PrintTo(const UnitCase& c, std::ostream* os) { *os << c.title; }

class TemperatureUnits : public ::testing::TestWithParam<UnitCase> {};

TEST_P(TemperatureUnits, Synchronised) {
  const UnitCase& c = GetParam();
  ScriptedHost host({.variables = {{"__KTX__DTM_is_online", c.online},
                                   {"temperature_units_edit_cache", c.cache},
                                   {"temperature_units_edit", c.edited},
                                   {"temperature_units", c.cache},
                                   {"temperature_value", c.before.value},
                                   {"temperature_value_min", c.before.min},
                                   {"temperature_value_max", c.before.max}}});
  host.Run("meth_synchronise_temperature_units");

  Calls expected = {Context("meth_synchronise_temperature_units"), "IntegerVariableValue(__KTX__DTM_is_online)"};
  if (c.online == 0) {
    expected.insert(expected.end(), {"LongVariableValue(temperature_units_edit_cache)",
                                     "LongVariableValue(temperature_units_edit)"});
    if (c.after) {
      expected.insert(expected.end(),
                      {"FloatVariableValue(temperature_value)", "FloatVariableValue(temperature_value_min)",
                       "FloatVariableValue(temperature_value_max)", Float("temperature_value", c.after->value),
                       Float("temperature_value_min", c.after->min), Float("temperature_value_max", c.after->max)});
    }
    expected.insert(expected.end(), {Copy("temperature_units_edit_cache", "temperature_units_edit"), kSave});
  }
  expected.insert(expected.end(),
                  {"IntegerVariableValue(temperature_units_edit)", Integer("temperature_units", c.edited), kSave});
  EXPECT_EQ(host.calls, expected);

  const Temperatures now = c.after.value_or(c.before);
  const auto& v = host.script.variables;
  EXPECT_EQ(v.at("temperature_value"), now.value);
  EXPECT_EQ(v.at("temperature_value_min"), now.min);
  EXPECT_EQ(v.at("temperature_value_max"), now.max);
  EXPECT_EQ(v.at("temperature_units"), c.edited);
  EXPECT_EQ(v.at("temperature_units_edit_cache"), c.online == 0 ? c.edited : c.cache);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, TemperatureUnits,
    ::testing::Values(
        UnitCase{"deg C to deg F", 0, kCelsius, kFahrenheit, {20, 0, 100}, Temperatures{68, 32, 212}},
        UnitCase{"KELVIN to deg C, offset 273 exactly", 0, kKelvin, kCelsius, {300, 273, 373.15f},
                 Temperatures{27, 0, 100.149994f}},
        UnitCase{"deg F to KELVIN", 0, kFahrenheit, kKelvin, {212, 32, -40}, Temperatures{373, 273, 233}},
        UnitCase{"deg C to KELVIN", 0, kCelsius, kKelvin, {-273, 0, 25}, Temperatures{0, 273, 298}},
        UnitCase{"deg F to deg C", 0, kFahrenheit, kCelsius, {212, 32, -40}, Temperatures{100, 0, -40}},
        UnitCase{"KELVIN to deg F", 0, kKelvin, kFahrenheit, {373, 273, 233}, Temperatures{212, 32, -40}},
        // Rounded to single only when assigned: single arithmetic would give
        // 37.4899979 and 326.694458.
        UnitCase{"double arithmetic on single values", 0, kCelsius, kFahrenheit, {3.05f, 3.05f, 3.05f},
                 Temperatures{37.4900017f, 37.4900017f, 37.4900017f}},
        UnitCase{"double arithmetic on single values, deg F to KELVIN", 0, kFahrenheit, kKelvin,
                 {128.65f, 128.65f, 128.65f}, Temperatures{326.694427f, 326.694427f, 326.694427f}},
        UnitCase{"unchanged unit: nothing converted", 0, kCelsius, kCelsius, {20, 0, 100}, std::nullopt},
        UnitCase{"unknown unit: nothing converted", 0, kCelsius, 34, {20, 0, 100}, std::nullopt},
        UnitCase{"online: only the unit shown changes", 1, kCelsius, kFahrenheit, {20, 0, 100}, std::nullopt}));

}  // namespace
}  // namespace methods_test
