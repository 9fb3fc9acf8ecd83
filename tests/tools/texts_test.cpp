// Multilingual texts and displayed values as ddhost shows them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "refhost/items.h"
#include "tools/texts.h"

namespace {

TEST(LanguageSegments, EveryMarkerFormTheDeviceUses) {
  struct Case {
    const char* text;
    const char* language;
    const char* expected;
  };
  const Case kCases[] = {
      {"Message|fr|Message|de|Nachricht|kt|meltuse-zi", "de", "Nachricht"},
      {"Message|fr|Message|de|Nachricht|kt|meltuse-zi", "en", "Message"},
      {"NO UNIT|049EINHEITENLOS", "de", "EINHEITENLOS"},
      {"NO UNIT|049EINHEITENLOS", "en", "NO UNIT"},
      {"|en|Instrument health status|de|Gerätestatus", "en", "Instrument health status"},
      {"|en|Instrument health status|de|Gerätestatus", "de", "Gerätestatus"},
      {"RS-485|fr|RS 485|kt|.b.RS-485.e.", "de", "RS-485"},  // no German: the first segment
      {"ON |049EIN", "en", "ON "},                              // blanks belong to the text
      {"|049", "en", ""},
      {"100|% range", "en", "100|% range"},                     // a bar that opens no marker
  };
  for (const Case& c : kCases) EXPECT_EQ(tools::InLanguage(c.text, c.language), c.expected) << c.text;
}

TEST(SafeFormat, OnlyTheDevicesFormatsReachPrintf) {
  const std::pair<const char*, const char*> kCases[] = {
      {"6.1f", "%6.1f"}, {".2f", "%.2f"}, {"4d", "%4d"}, {"6u", "%6u"}, {"%G", "%G"},
      {"%s", "%G"},      {"%n", "%G"},    {"6.1f%s", "%G"}, {"", "%G"}, {"99999999f", "%G"}};
  for (const auto& [format, expected] : kCases) EXPECT_EQ(tools::SafeFormat(format), expected) << format;
}

TEST(DisplayedValue, NumbersEnumerationsAndUnits) {
  refhost::VariableItem variable;
  EXPECT_EQ(tools::DisplayedValue(variable, "en"), "(no value)");
  auto type = std::make_shared<refhost::VariableType>();
  variable.Type(type);
  type->Kind(0);
  type->DisplayFormat("6.1f");
  variable.ConstantUnit("%");
  variable.SetValue(host::Variant::Single(42.25f));
  EXPECT_EQ(tools::DisplayedValue(variable, "en"), "  42.2 %");
  type->DisplayFormat("4d");
  EXPECT_EQ(tools::DisplayedValue(variable, "en"), "  42 %");

  variable.ConstantUnit("");
  type->Kind(4);
  auto entry = std::make_shared<refhost::EnumEntry>();
  entry->Value(1);
  entry->Description("ON |049EIN");
  type->AddEnumEntry(1, entry);
  variable.SetValue(host::Variant::Integer(1));
  EXPECT_EQ(tools::DisplayedValue(variable, "de"), "EIN");
  variable.SetValue(host::Variant::Integer(3));
  EXPECT_EQ(tools::DisplayedValue(variable, "de"), "3");
}

}  // namespace
