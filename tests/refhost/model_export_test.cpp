// The model export over the test device.
#include "refhost/model_export.h"

#include <gtest/gtest.h>

#include <string>

#include "error_of.h"
#include "host_fixture.h"

namespace refhost_test {
namespace {

using host::ItemKind;
using nlohmann::json;

const json& ItemNamed(const json& document, const std::string& name) {
  for (const json& item : document.at("items"))
    if (item.at("name") == name) return item;
  throw std::runtime_error("no exported item " + name);
}

// ---- every item kind, exactly ----

struct ItemCase {
  const char* name;
  const char* expected;
  friend void PrintTo(const ItemCase& c, std::ostream* out) { *out << c.name; }
};

class ExportedItem : public HostTest, public testing::WithParamInterface<ItemCase> {};

TEST_P(ExportedItem, HoldsExactlyTheWrittenAttributes) {
  const json document = refhost::ExportModel(host_, nullptr, std::nullopt);
  EXPECT_EQ(ItemNamed(document, GetParam().name), json::parse(GetParam().expected))
      << ItemNamed(document, GetParam().name).dump(1);
}

// "switch" is 0 (Empty) here, so "level" comes out invalid.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ExportedItem,
    testing::Values(
        ItemCase{"level", R"({"name":"level","kind":0,"label":"Level|049Fuellstand",
          "class_flags":[9],"handling":{"write":false,"read":true},"validity":false,
          "constant_unit":"%","pre_edit_actions":["calibrate"],
          "value":{"type":"Empty","value":null},
          "type":{"kind":0,"scaling_factor":{"type":"Integer","value":1},
            "display_format":"6.1f","edit_format":"%G","arithmetic_flag":0,
            "min_value":[{"index":0,"value":{"type":"Integer","value":-9999}}],
            "max_value":[{"index":0,"value":{"type":"Double","value":367.5}}]}})"},
        ItemCase{"unit_code", R"({"name":"unit_code","kind":0,"validity":true,
          "value":{"type":"Empty","value":null},
          "type":{"kind":4,"size":1,"max_enum_value":2,
            "enum_entries":[{"value":1,"description":"m","help":""},
                            {"value":2,"description":"ft"}]}})"},
        ItemCase{"index_var", R"({"name":"index_var","kind":0,"validity":true,
          "value":{"type":"Empty","value":null},
          "type":{"kind":6,"size":1,"indexed_array":{"name":"table","kind":8},
            "index_values":[{"type":"Integer","value":0},{"type":"Integer","value":1},
                            {"type":"Integer","value":2},{"type":"Integer","value":5}]}})"},
        ItemCase{"switch", R"({"name":"switch","kind":0,"label":"","validity":true,
          "value":{"type":"Empty","value":null}})"},
        ItemCase{"read_level", R"({"name":"read_level","kind":1,"number":1,"operation":0,
          "transactions":[{"number":0,"request_items":[],"reply_items":[
            {"type":0,"constant_value":{"type":"Integer","value":254}},
            {"type":1,"reference":{"name":"level","kind":0},"mask":0,"is_info":true},
            {"type":1,"reference":null,"mask":0}]}],
          "response_codes":[{"value":0,"type":0,"description":"No specific error","help":""}]})"},
        ItemCase{"write_level", R"({"name":"write_level","kind":1})"},
        ItemCase{"pv_record", R"({"name":"pv_record","kind":9,"label":"PV","members":[
          {"name":"VALUE","reference":{"name":"level","kind":0},"description":"","help":""},
          {"name":"UNIT","reference":{"name":"unit_code","kind":0},"description":"","help":""},
          {"name":"GHOST","reference":{"name":"ghost","kind":0},"description":"","help":""}]})"},
        ItemCase{"root_menu", R"({"name":"root_menu","kind":2,"label":"Main","entries":[
          {"reference":{"name":"level","kind":0},"qualifiers":[0]},{"reference":null},{}]})"},
        ItemCase{"calibrate", R"({"name":"calibrate","kind":4,"label":"Calibrate",
          "class_flags":[9],"validity":true})"},
        ItemCase{"level_unit", R"({"name":"level_unit","kind":6,
          "unit_variable":{"name":"unit_code","kind":0},
          "dependent_items":[{"name":"level","kind":0}]})"},
        ItemCase{"level_refresh", R"({"name":"level_refresh","kind":5,
          "refresh_items":[{"name":"level","kind":0}],
          "trigger_items":[{"name":"unit_code","kind":0},{"name":"switch","kind":0}]})"},
        ItemCase{"table", R"({"name":"table","kind":8,"elements":[
          {"index":0,"reference":{"name":"unit_code","kind":0},"description":"","help":""},
          {"index":1,"reference":{"name":"level","kind":0},"description":"PV","help":""},
          {"index":2,"reference":{"name":"pv_record","kind":9},"description":"","help":""},
          {"index":5,"reference":{"name":"ghost","kind":0},"description":"","help":""}]})"}),
    [](const testing::TestParamInfo<ItemCase>& info) { return info.param.name; });

// ---- the document ----

using ModelExport = HostTest;

TEST_F(ModelExport, ListsItemsInRegistrationOrderWithTheModelLists) {
  const json document = refhost::ExportModel(host_, nullptr, std::nullopt);
  EXPECT_TRUE(document.at("identity").is_null());
  const json& items = document.at("items");
  ASSERT_EQ(items.size(), TestItems().size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].at("name"), TestItems()[i].name);
    EXPECT_EQ(items[i].at("kind"), static_cast<int>(TestItems()[i].kind));
  }
  EXPECT_EQ(document.at("command_list"), json({"read_level", "write_level"}));
  EXPECT_EQ(document.at("relation_list"), json({"level_unit", "level_refresh"}));
  EXPECT_EQ(document.at("diagnostics"),
            json({"00\\01\\TEST.DDL:  12, 30: reference evaluates to Nothing"}));
}

TEST_F(ModelExport, ValuesSetBeforehandDriveTheComputedAttributes) {
  host_.SetValue("switch", Int(1));
  const json document = refhost::ExportModel(host_, nullptr, std::nullopt);
  EXPECT_EQ(ItemNamed(document, "level").at("validity"), true);
  EXPECT_EQ(ItemNamed(document, "switch").at("value"), json::parse(R"({"type":"Integer","value":1})"));
}

TEST_F(ModelExport, ValidityIsTheAnswerOfTheValidityOperation) {
  // "switch" writes itself valid but answers invalid; "calibrate" answers
  // invalid without writing anything.
  component_->OnValidity("switch", [](const host::KernelPtr&, const host::ObjectPtr& item) {
    host::Query<host::VariableItem>(item, "switch")->Validity(true);
    return false;
  });
  component_->OnValidity("calibrate", [](const host::KernelPtr&, const host::ObjectPtr&) {
    return false;
  });
  const json document = refhost::ExportModel(host_, nullptr, std::nullopt);
  EXPECT_EQ(ItemNamed(document, "switch").at("validity"), false);
  EXPECT_EQ(ItemNamed(document, "calibrate").at("validity"), false);
  // The items hold what the component wrote, and nothing more.
  EXPECT_EQ(refhost::ExportItem(host_.Find("switch", ItemKind::Variable)).at("validity"), true);
  EXPECT_FALSE(refhost::ExportItem(host_.Find("calibrate", ItemKind::Method)).contains("validity"));
  EXPECT_TRUE(host_.Find("calibrate", ItemKind::Method)->AsMethod()->Validity());
}

TEST_F(ModelExport, OneItemOnly) {
  const json document = refhost::ExportModel(host_, nullptr, std::string("table"));
  ASSERT_EQ(document.at("items").size(), 1u);
  EXPECT_EQ(document.at("items")[0].at("name"), "table");
  EXPECT_EQ(component_->Count("ComputeVarAttrs:level"), 0);
  EXPECT_EQ(component_->Count("ComputeArrayAttrs:table"), 1);
  EXPECT_TRUE(document.at("diagnostics").empty());
  EXPECT_EQ(document.at("command_list").size(), 2u);

  EXPECT_EQ(ErrorOf([&] { refhost::ExportModel(host_, nullptr, std::string("Table")); }),
            host::kNotFound);
}

TEST_F(ModelExport, UncomputedTypeAndUnwrittenListsAreLeftOut) {
  // Nothing computed: export the registered items as they stand.
  const json level = refhost::ExportItem(host_.Find("level", ItemKind::Variable));
  EXPECT_EQ(level, json::parse(R"({"name":"level","kind":0,"value":{"type":"Empty","value":null}})"));
  const json menu = refhost::ExportItem(host_.Find("root_menu", ItemKind::Menu));
  EXPECT_EQ(menu, json::parse(R"({"name":"root_menu","kind":2})"));

  // Written Nothing is null, not absent.
  auto variable = host_.Find("switch", ItemKind::Variable)->AsVariable();
  variable->PostReadActions(nullptr, 1, 0);
  variable->Type()->IndexedArray(nullptr);
  const json exported = refhost::ExportItem(host_.Find("switch", ItemKind::Variable));
  EXPECT_TRUE(exported.at("post_read_actions").is_null());
  EXPECT_TRUE(exported.at("type").at("indexed_array").is_null());
  EXPECT_FALSE(exported.contains("post_write_actions"));
}

// ---- parts ----

struct VariantCase {
  const char* title;
  host::Variant value;
  const char* expected;
  friend void PrintTo(const VariantCase& c, std::ostream* out) { *out << c.title; }
};

class ExportedVariant : public testing::TestWithParam<VariantCase> {};

TEST_P(ExportedVariant, CarriesTypeAndValue) {
  EXPECT_EQ(refhost::ExportVariant(GetParam().value), json::parse(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Types, ExportedVariant,
    testing::Values(
        VariantCase{"empty", host::Variant(), R"({"type":"Empty","value":null})"},
        VariantCase{"byte", host::Variant(std::uint8_t{254}), R"({"type":"Byte","value":254})"},
        VariantCase{"integer", Int(-9999), R"({"type":"Integer","value":-9999})"},
        VariantCase{"long", host::Variant::Long(70000), R"({"type":"Long","value":70000})"},
        VariantCase{"single", host::Variant(3.8f), R"({"type":"Single","value":3.8})"},
        VariantCase{"double", host::Variant(367.5), R"({"type":"Double","value":367.5})"},
        VariantCase{"boolean", host::Variant(true), R"({"type":"Boolean","value":true})"},
        VariantCase{"string", host::Variant("deg. C"), R"({"type":"String","value":"deg. C"})"}),
    [](const testing::TestParamInfo<VariantCase>& info) { return info.param.title; });

TEST(ExportedReference, EmptyReferencesAreNull) {
  EXPECT_TRUE(refhost::ExportReference(nullptr).is_null());
  EXPECT_TRUE(refhost::ExportReference(std::make_shared<refhost::ItemRef>()).is_null());
  EXPECT_EQ(refhost::ExportReference(std::make_shared<refhost::ItemRef>("menu_Lock", ItemKind::Menu)),
            json::parse(R"({"name":"menu_Lock","kind":2})"));
}

class FakeIdentity final : public host::IKernelInformation {
 public:
  host::PicturePtr ManufacturerIcon() override { return Icon(32); }
  std::string ManufacturerName() override { return "Maker"; }
  host::PicturePtr DeviceIcon() override { return Icon(48); }
  std::string DeviceName() override { return "Gauge / 1"; }
  std::string DeviceDescription() override { return "Level"; }
  std::string ExternalHelpFile() override { return ""; }
  std::string StdMenuEntry(std::int32_t id) override {
    if (id == 1) return "UploadMenu";
    if (id == 4 || id == 5) return "trend";
    return "";
  }
  std::int32_t ExtMenuEntry(std::int32_t) override { return 0; }
  void GetExtMenuDescription(std::int32_t, std::int32_t&, std::string&, std::string&) override {}
  std::string ServerPath() override { return "/opt/plugins"; }
  std::string ServerName() override { return "gauge.so"; }
  std::string GetLocalVersion() override { return " 1.2.3.4"; }

 private:
  static host::PicturePtr Icon(std::int32_t size) {
    auto picture = std::make_shared<host::Picture>();
    picture->width = size;
    picture->height = size;
    picture->bits_per_pixel = 24;
    return picture;
  }
};

TEST_F(ModelExport, IdentityHoldsTheAnswersOfTheKernelInformation) {
  FakeIdentity identity;
  const json document = refhost::ExportModel(host_, &identity, std::string("switch"));
  EXPECT_EQ(document.at("identity"), json::parse(R"({
    "manufacturer_name":"Maker","device_name":"Gauge / 1","device_description":"Level",
    "external_help_file":"","server_path":"/opt/plugins","server_name":"gauge.so",
    "local_version":" 1.2.3.4",
    "std_menu_entries":[{"menu_id":1,"menu":"UploadMenu"},{"menu_id":2,"menu":""},
                        {"menu_id":3,"menu":""},{"menu_id":4,"menu":"trend"},
                        {"menu_id":5,"menu":"trend"},{"menu_id":6,"menu":""},
                        {"menu_id":7,"menu":""},{"menu_id":8,"menu":""},{"menu_id":9,"menu":""},
                        {"menu_id":10,"menu":""},{"menu_id":11,"menu":""},{"menu_id":12,"menu":""}],
    "manufacturer_icon":{"width":32,"height":32,"bits_per_pixel":24},
    "device_icon":{"width":48,"height":48,"bits_per_pixel":24}})"));
}

}  // namespace
}  // namespace refhost_test
