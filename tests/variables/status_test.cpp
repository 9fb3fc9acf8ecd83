// The status enumerations: bits in their order, status and output classes,
// and the device's fixed-width diagnostic texts.
#include <string>
#include <vector>

#include "model_fixture.h"

namespace variables_test {
namespace {

struct BitView {
  std::int32_t bit;
  std::vector<std::int32_t> status_classes;
  std::vector<std::vector<int>> output_classes;  // kind, flag 0, flag 1
};

std::vector<BitView> BitsOf(refhost::VariableType& type) {
  std::vector<BitView> bits;
  for (const auto& [bit, entry] : type.bit_enum_entries) {
    auto ours = std::dynamic_pointer_cast<refhost::BitEnumEntry>(entry);
    BitView view{bit, {}, {}};
    EXPECT_EQ(ours->help, "");
    EXPECT_EQ(*ours->actions, nullptr);
    EXPECT_EQ(*ours->class_flags, nullptr);
    auto classes = std::dynamic_pointer_cast<refhost::StatusClassSet>(*ours->status_classes);
    EXPECT_TRUE(classes) << bit;
    if (!classes) continue;
    view.status_classes = classes->flags.SetIndices();
    EXPECT_TRUE(classes->output_classes && *classes->output_classes) << bit;
    const auto& outputs = **classes->output_classes;
    for (std::int32_t i = 0; i < outputs.Count(); ++i) {
      auto output = std::dynamic_pointer_cast<refhost::OutputClass>(outputs.Item(i));
      view.output_classes.push_back({*output->kind, output->flags.Flag(0), output->flags.Flag(1)});
    }
    bits.push_back(view);
  }
  return bits;
}

TEST_F(DeviceModel, StatusBitsCarryTheirClassesInOrder) {
  struct Case {
    const char* variable;
    std::vector<BitView> bits;
  };
  const Case kCases[] = {
      {"comm_status", {{2, {0, 9}, {}}, {8, {0, 9}, {}}, {16, {0, 9}, {}}, {32, {0, 9}, {}}, {64, {0, 9}, {}}}},
      {"device_status",
       {{1, {}, {{0, 0, 1}}}, {2, {}, {{0, 0, 1}}}, {4, {}, {{2, 0, 1}}}, {8, {}, {{2, 1, 0}}},
        {16, {13}, {}}, {32, {5}, {}}, {64, {5, 15}, {}}, {128, {13}, {}}}},
      {"xmtr_specific_status_0",
       {{128, {1, 8}, {}}, {64, {0}, {}}, {32, {0}, {}}, {16, {15}, {}}, {8, {0}, {}}, {4, {15}, {}},
        {2, {15}, {}}, {1, {15}, {}}}},
      {"xmtr_specific_status_1",
       {{128, {15}, {}}, {64, {0}, {}}, {32, {0}, {}}, {16, {0}, {}}, {8, {0}, {}}, {4, {0}, {}},
        {2, {0}, {}}, {1, {15}, {}}}},
  };
  for (const Case& c : kCases) {
    const std::vector<BitView> bits = BitsOf(TypeOf(Compute(c.variable)));
    ASSERT_EQ(bits.size(), c.bits.size()) << c.variable;
    for (std::size_t i = 0; i < bits.size(); ++i) {
      EXPECT_EQ(bits[i].bit, c.bits[i].bit) << c.variable << " entry " << i;
      EXPECT_EQ(bits[i].status_classes, c.bits[i].status_classes) << c.variable << " bit " << bits[i].bit;
      EXPECT_EQ(bits[i].output_classes, c.bits[i].output_classes) << c.variable << " bit " << bits[i].bit;
    }
  }
}

// Each language part of a diagnostic text is a 78-character display text;
// unused bits have both parts empty.
TEST_F(DeviceModel, DiagnosticTextsAreFixedWidth) {
  for (const char* variable : {"xmtr_specific_status_0", "xmtr_specific_status_1"}) {
    for (const auto& [bit, entry] : TypeOf(Compute(variable)).bit_enum_entries) {
      const std::string text = *std::dynamic_pointer_cast<refhost::BitEnumEntry>(entry)->description;
      const auto marker = text.find("|049");
      ASSERT_NE(marker, std::string::npos) << variable << " " << bit;
      const std::string english = text.substr(0, marker);
      const std::string german = text.substr(marker + 4);
      if (english.empty() && german.empty()) continue;
      EXPECT_EQ(english.size(), 78u) << variable << " " << bit << ": " << english;
      EXPECT_EQ(german.size(), 78u) << variable << " " << bit << ": " << german;
    }
  }
  EXPECT_EQ(*std::dynamic_pointer_cast<refhost::BitEnumEntry>(
                TypeOf(Compute("xmtr_specific_status_0")).bit_enum_entries[1].second)
                 ->description,
            "CHECKSUM ERROR       REFER TO OPERATING   MANUAL               ERROR   NO. 106"
            "|049PRUEFSUMMENFEHLER    SIEHE BETRIEBS-  ANLEITNG                 FEHLER  NR. 106");
}

TEST_F(DeviceModel, ResponseCodeHasOnlySuccess) {
  const json type = Exported("response_code")["type"];
  EXPECT_EQ(type, json::parse(R"({"kind":4,"size":1,"max_enum_value":0,"enum_entries":[
      {"value":0,"description":"Success|fr|Succès|de|Erfolg|kt|seikou","help":""}]})"));
}

// Texts whose blanks are part of them.
TEST_F(DeviceModel, FrameworkTextsKeepTheirBlanksAndLineBreaks) {
  refhost::VariableType& refresh = TypeOf(Compute("__KTX__RefreshOnConnect"));
  ASSERT_EQ(refresh.enum_entries.size(), 2u);
  EXPECT_EQ(refresh.enum_entries[0].first, 1);
  EXPECT_EQ(refresh.EnumEntry(0)->Description(), "No Refresh|de|keine Aktualisierung ");
  EXPECT_EQ(TypeOf(Compute("__KTX__DynAvailTime")).EnumEntry(0)->Description(), "No Refresh|de|keine Aktualisierung");
  EXPECT_EQ(TypeOf(Compute("switch_sim")).EnumEntry(1)->Description(), "ON |049EIN");
  EXPECT_EQ(TypeOf(Compute("alarm_selection_code_1")).EnumEntry(2)->Description(), "CONTINUE  |049WEITERMESSEN");
  const std::string help = *Compute("__KTX__RefreshOnConnect").help;
  EXPECT_EQ(help.find("Sets the behavior for the connect.\r\nIf refresh is switched off"), 0u);
  EXPECT_NE(help.find("loaded from the device.|de|Legt das Verhalten"), std::string::npos);
  EXPECT_TRUE(help.ends_with("direkt vom Gerät neu geladen.")) << help;  // no line break after the last line
}

}  // namespace
}  // namespace variables_test
