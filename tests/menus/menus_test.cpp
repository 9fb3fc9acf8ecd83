// The menus as the host receives them: registration, labels, entries with
// their references and qualifiers, and entries whose reference fails when the
// host's arrays or collections differ from the device's.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "altered_device.h"
#include "refhost/host.h"
#include "refhost/items.h"
#include "tools/menu_view.h"

namespace variables_test {
namespace {

using host::ItemKind;

struct EntryView {
  std::string reference;  // "name/kind", "<empty>" or "<none>" (never given one)
  bool display_value;
  bool read_only;
  friend bool operator==(const EntryView&, const EntryView&) = default;
};
std::ostream& operator<<(std::ostream& out, const EntryView& e) {
  return out << e.reference << (e.display_value ? " {0}" : "") << (e.read_only ? " {1}" : "");
}

class Menus : public ::testing::Test {
 protected:
  void Build() { host_.Build(); }
  refhost::MenuItem& Menu(const std::string& name) {
    return *std::dynamic_pointer_cast<refhost::MenuItem>(host_.Compute(name, ItemKind::Menu));
  }
  std::vector<EntryView> Entries(const std::string& name) {
    std::vector<EntryView> views;
    refhost::MenuItem& menu = Menu(name);
    const auto& list = **menu.entries;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
      auto entry = std::dynamic_pointer_cast<refhost::MenuEntry>(list.Item(i));
      std::string reference = "<none>";
      if (entry->reference)
        reference = refhost::ItemRef::IsEmpty(*entry->reference)
                        ? "<empty>"
                        : (*entry->reference)->Name() + "/" + std::to_string(static_cast<int>((*entry->reference)->Kind()));
      views.push_back({reference, entry->qualifiers.Get(0), entry->qualifiers.Get(1)});
    }
    return views;
  }
  std::vector<std::string> Diagnostics() {
    std::vector<std::string> texts;
    auto list = host_.Model()->Diagnostics();
    for (std::int32_t i = 0; i < list->Count(); ++i) texts.push_back(list->Item(i));
    return texts;
  }

  std::shared_ptr<AlteredDevice> device_ = std::make_shared<AlteredDevice>();
  refhost::Host host_{device_};
};

TEST_F(Menus, RegisteredInOrder) {
  Build();
  const std::vector<std::string> kOrder = {
      "DTM_DIAGNOSIS_MENU", "CALIBRATION", "EXTENDED_CAL", "TRANSMITTER_INFO", "USER_INFORMATION",
      "matrix_parameters", "device_data", "hart_specific", "root_menu", "offline_root_menu", "menuObserveTrend",
      "UploadMenuDTM", "OfflineMenuDTM", "CALIBRATION_OFFLINE", "EXTENDED_CAL_OFFLINE", "TRANSMITTER_INFO_OFFLINE",
      "USER_INFORMATION_OFFLINE", "UPLOAD_MENU_DTM", "__KTX__connection_menu", "menu_Diagnosis", "menu_Header",
      "menu_Print_Online", "menu_Print_Offline", "menu_Reset", "menu_Lock", "menu_Simulation"};
  std::vector<std::string> registered;
  for (const auto& id : host_.Items())
    if (id.kind == ItemKind::Menu) registered.push_back(id.name);
  EXPECT_EQ(registered, kOrder);
}

TEST_F(Menus, RootLeadsToTheGroupsAndShowsTheMeasuredValue) {
  Build();
  EXPECT_EQ(Entries("root_menu"), (std::vector<EntryView>{{"matrix_parameters/2", false, false},
                                                          {"device_data/2", false, false},
                                                          {"hart_specific/2", false, false},
                                                          {"measured_parameter/0", true, false}}));
  EXPECT_EQ(Entries("matrix_parameters"),
            (std::vector<EntryView>{{"CALIBRATION/2", false, false}, {"EXTENDED_CAL/2", false, false},
                                    {"TRANSMITTER_INFO/2", false, false}, {"USER_INFORMATION/2", false, false}}));
  EXPECT_EQ(Entries("device_data").front(), (EntryView{"tag/0", false, false}));
  EXPECT_TRUE(Diagnostics().empty());
}

TEST_F(Menus, SizesAndReadOnlyEntries) {
  Build();
  EXPECT_EQ(Entries("TRANSMITTER_INFO").size(), 8u);
  EXPECT_EQ(Entries("TRANSMITTER_INFO_OFFLINE").size(), 7u);
  const auto upload = Entries("UploadMenuDTM");
  EXPECT_EQ(upload.size(), 34u);
  for (const EntryView& entry : upload) EXPECT_EQ(entry.reference.substr(entry.reference.size() - 2), "/0");
  // The offline twins list the same variables; some are read-only, none shows its value.
  const auto online = Entries("CALIBRATION");
  const auto offline = Entries("CALIBRATION_OFFLINE");
  ASSERT_EQ(online.size(), offline.size());
  int read_only = 0;
  for (std::size_t i = 0; i < online.size(); ++i) {
    EXPECT_EQ(online[i].reference, offline[i].reference);
    EXPECT_FALSE(offline[i].display_value);
    read_only += offline[i].read_only;
  }
  EXPECT_GT(read_only, 0);
  const auto connection = Entries("__KTX__connection_menu");
  ASSERT_EQ(connection.size(), 5u);
  EXPECT_EQ(connection[0], (EntryView{"tag/0", false, false}));
  EXPECT_EQ(connection[1], (EntryView{"polling_address/0", false, true}));
}

TEST_F(Menus, LabelsExceptOnThePrintMenusAndOneListPerComputation) {
  Build();
  EXPECT_EQ(Menu("DTM_DIAGNOSIS_MENU").label, "|en|Instrument health status|de|Gerätestatus");
  EXPECT_EQ(Menu("CALIBRATION").label, "CALIBRATION|049GRUNDABGLEICH");
  for (const char* name : {"menu_Print_Online", "menu_Print_Offline"}) {
    auto menu = std::dynamic_pointer_cast<refhost::MenuItem>(host_.Find(name, ItemKind::Menu));
    menu->Label("the host's own");
    EXPECT_EQ(Menu(name).label, "the host's own") << name;
  }
  const std::size_t once = Entries("device_data").size();
  EXPECT_EQ(Entries("device_data").size(), once);
}

TEST_F(Menus, MissingTagElementKeepsTheEntryWithoutAReference) {
  device_->DropElement("hart_tag", 0);
  Build();
  const auto entries = Entries("device_data");
  EXPECT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries.front(), (EntryView{"<none>", false, false}));
  EXPECT_EQ(Diagnostics(),
            std::vector<std::string>{"5E\\\\08\\\\0102\\\\ZLM47.DDL:1426, 15: reference evaluates to Nothing"});
}

TEST_F(Menus, MissingDynamicVariableKeepsTheShownEntryAndReportsTwice) {
  device_->DropElement("dynamic_variables", 1);
  Build();
  EXPECT_EQ(Entries("root_menu").back(), (EntryView{"<empty>", true, false}));
  const std::string text = "5E\\\\08\\\\0102\\\\ZLM47.DDL:1467, 30: reference evaluates to Nothing";
  EXPECT_EQ(Diagnostics(), (std::vector<std::string>{text, text}));
}

TEST_F(Menus, MemberOfKindMenuIsAcceptedAndOfAnotherKindRefused) {
  device_->ReplaceMembers("var_collection_level_1", {{"DIGITAL_VALUE", "hart_specific", ItemKind::Menu}});
  Build();
  EXPECT_EQ(Entries("root_menu").back(), (EntryView{"hart_specific/2", true, false}));
  EXPECT_TRUE(Diagnostics().empty());

  AlteredDevice* device = device_.get();
  device->ReplaceMembers("var_collection_level_1", {{"DIGITAL_VALUE", "dynamic_variables", ItemKind::Array}});
  EXPECT_EQ(Entries("root_menu").back(), (EntryView{"<empty>", true, false}));
  EXPECT_EQ(Diagnostics(), std::vector<std::string>{"5E\\\\08\\\\0102\\\\ZLM47.DDL:1467, 30: reference must "
                                                    "evaluate to variables, menus, edit displays, or methods "});
}

TEST_F(Menus, AMissingConnectionMemberFailsTheComputation) {
  device_->ReplaceMembers("DTMData", {{"ADDRESSNr", "polling_address", ItemKind::Variable}});
  Build();
  EXPECT_THROW(Menu("__KTX__connection_menu"), host::Error);
}

TEST_F(Menus, TreePrintsEachMenuOnceWithValuesInTheirFormat) {
  Build();
  host_.SetValue("measured_parameter", host::Variant::Single(1.5f));
  host_.SetValue("format", host::Variant::Integer(2));
  std::ostringstream out;
  tools::PrintMenuTree(host_, "root_menu", "en", out);
  const std::string tree = out.str();
  EXPECT_NE(tree.find("[menu] Online (root_menu)"), std::string::npos) << tree;
  EXPECT_NE(tree.find("  [menu] MATRIX GROUP SEL. (matrix_parameters)\n    [menu] CALIBRATION (CALIBRATION)"),
            std::string::npos)
      << tree;
  EXPECT_NE(tree.find("- MEASURED VALUE (measured_parameter) {display value}:    1.50\n"), std::string::npos) << tree;
  std::ostringstream german;
  tools::PrintMenuTree(host_, "device_data", "de", german);
  EXPECT_NE(german.str().find("[menu] GERAETE DATEN (device_data)"), std::string::npos) << german.str();
  EXPECT_THROW(tools::PrintMenuTree(host_, "no_such_menu", "en", out), host::Error);
}

// Entries the tree cannot follow: a reference the host could not resolve is
// shown with the host's diagnostics (each once), a menu reached again is named
// with its qualifiers and not expanded.
TEST_F(Menus, TreeShowsUnresolvedAndRepeatedEntries) {
  device_->ReplaceMembers("var_collection_level_1", {{"DIGITAL_VALUE", "hart_specific", ItemKind::Menu}});
  Build();
  std::ostringstream repeated;
  tools::PrintMenuTree(host_, "root_menu", "en", repeated);
  EXPECT_TRUE(repeated.str().ends_with("\n  [menu] hart_specific {display value} (shown above)\n")) << repeated.str();

  device_->DropElement("dynamic_variables", 1);
  device_->DropElement("hart_tag", 0);
  std::ostringstream unresolved;
  tools::PrintMenuTree(host_, "root_menu", "en", unresolved);
  const std::string tree = unresolved.str();
  EXPECT_NE(tree.find("\n  [menu] DEVICE DATA (device_data)\n"
                      "    - (no reference)\n"
                      "      ! 5E\\\\08\\\\0102\\\\ZLM47.DDL:1426, 15: reference evaluates to Nothing\n"
                      "    - "),
            std::string::npos)
      << tree;
  EXPECT_TRUE(tree.ends_with("\n  - (no reference) {display value}\n"
                             "    ! 5E\\\\08\\\\0102\\\\ZLM47.DDL:1467, 30: reference evaluates to Nothing\n"))
      << tree;
}

}  // namespace
}  // namespace variables_test
