// Arrays and collections through the component's own operations, against the
// reference host: registration order and kinds, the elements and members each
// computation hands out, fresh lists on every computation, and look-ups the
// host makes through the kernel.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/data_model.h"
#include "frame/model_operations.h"
#include "refhost/framework.h"
#include "refhost/items.h"

namespace {

using host::ItemKind;

// The component's array and collection operations, with every variable left
// as the host holds it: the kernel resolves a member to a registered variable
// without running the variables' own procedures.
class ArraysAndCollectionsOnly final : public host::IDDDataModel {
 public:
  using KernelPtr = host::KernelPtr;
  using ModelPtr = host::ComponentModelPtr;
  using ListPtr = host::ItemRefListPtr;

  std::shared_ptr<host::KeyedCollection<host::Variant>> GetCompilerAttrs() override { return nullptr; }
  void InitVariables(const ModelPtr&, const ListPtr&, const ListPtr&) override {}
  void InitCommands(const ModelPtr&, const ListPtr&, const ListPtr&) override {}
  void InitCollections(const ModelPtr& m, const ListPtr& c, const ListPtr& r) override { frame::InitCollections(m, c, r); }
  void InitMenus(const ModelPtr&, const ListPtr&, const ListPtr&) override {}
  void InitEditDisplays(const ModelPtr&, const ListPtr&, const ListPtr&) override {}
  void InitMethods(const ModelPtr&, const ListPtr&, const ListPtr&) override {}
  void InitRelations(const ModelPtr&, const ListPtr&, const ListPtr&) override {}
  void InitArrays(const ModelPtr& m, const ListPtr& c, const ListPtr& r) override { frame::InitArrays(m, c, r); }
  host::ArrayItemPtr ComputeArrayAttrs(const KernelPtr& k, const ModelPtr& m, const std::string& n,
                                       host::ArrayItemPtr& o) override {
    return frame::ComputeArrayAttrs(k, m, n, o);
  }
  host::CollectionItemPtr ComputeCollectionAttrs(const KernelPtr& k, const ModelPtr& m, const std::string& n,
                                                 host::CollectionItemPtr& o) override {
    return frame::ComputeCollectionAttrs(k, m, n, o);
  }
  host::CommandItemPtr ComputeCmdAttrs(const KernelPtr&, const ModelPtr&, const std::string&, host::CommandItemPtr& o) override { return o; }
  host::ObjectPtr ComputeEditDisplayAttrs(const KernelPtr&, const ModelPtr&, const std::string&, host::ObjectPtr& o) override { return o; }
  host::MenuItemPtr ComputeMenuAttrs(const KernelPtr&, const ModelPtr&, const std::string&, host::MenuItemPtr& o) override { return o; }
  host::MethodItemPtr ComputeMethodAttrs(const KernelPtr&, const ModelPtr&, const std::string&, host::MethodItemPtr& o) override { return o; }
  host::RefreshRelationPtr ComputeRefreshSpecifier(const KernelPtr&, const ModelPtr&, const std::string&, host::RefreshRelationPtr& o) override { return o; }
  host::UnitRelationPtr ComputeUnitSpecifier(const KernelPtr&, const ModelPtr&, const std::string&, host::UnitRelationPtr& o) override { return o; }
  host::VariableItemPtr ComputeVarAttrs(const KernelPtr&, const ModelPtr&, const std::string&, host::VariableItemPtr& o) override { return o; }
  host::ObjectPtr ComputeWriteAsOneSpecifier(const KernelPtr&, const ModelPtr&, const std::string&, host::ObjectPtr& o) override { return o; }
  void ExecuteMethodBody(const KernelPtr&, const ModelPtr&, const std::string&, host::ObjectPtr&, std::int16_t&) override {}
  bool ComputeMethodValidity(const KernelPtr&, const ModelPtr&, const std::string&, host::MethodItemPtr& o) override { return o->Validity(); }
  host::VariableItemPtr ComputeVarType(const KernelPtr&, const ModelPtr&, const std::string&, host::VariableItemPtr& o) override { return o; }
  bool ComputeVarValidity(const KernelPtr&, const ModelPtr&, const std::string&, host::VariableItemPtr& o) override { return o->Validity(); }
};

// A reference host over the component, with the arrays and collections
// registered through the component's own initialisation operations.
class ArraysAndCollections : public ::testing::Test {
 protected:
  void SetUp() override {
    component_->InitArrays(model_, commands_, relations_);
    component_->InitCollections(model_, commands_, relations_);
  }

  std::shared_ptr<refhost::ArrayItem> RegisteredArray(const std::string& name) const {
    auto item = model_->Registered().Find(name, ItemKind::Array);
    return item ? std::dynamic_pointer_cast<refhost::ArrayItem>(item->AsArray()) : nullptr;
  }
  std::shared_ptr<refhost::CollectionItem> RegisteredCollection(const std::string& name) const {
    auto item = model_->Registered().Find(name, ItemKind::Collection);
    return item ? std::dynamic_pointer_cast<refhost::CollectionItem>(item->AsCollection()) : nullptr;
  }

  // Computes a registered array through ComputeArrayAttrs and returns its
  // elements as the reference host keeps them.
  std::vector<std::shared_ptr<refhost::ArrayElement>> Elements(const std::string& name) {
    auto array = RegisteredArray(name);
    EXPECT_NE(array, nullptr) << name;
    if (!array) return {};
    host::ArrayItemPtr obj = array;
    EXPECT_EQ(component_->ComputeArrayAttrs(kernel_, model_, name, obj).get(), array.get()) << name;
    EXPECT_EQ(obj.get(), array.get()) << name;
    return Typed<refhost::ArrayElement>(array->Elements());
  }
  std::vector<std::shared_ptr<refhost::CollectionMember>> Members(const std::string& name) {
    auto collection = RegisteredCollection(name);
    EXPECT_NE(collection, nullptr) << name;
    if (!collection) return {};
    host::CollectionItemPtr obj = collection;
    EXPECT_EQ(component_->ComputeCollectionAttrs(kernel_, model_, name, obj).get(), collection.get()) << name;
    EXPECT_EQ(obj.get(), collection.get()) << name;
    EXPECT_TRUE(collection->members.has_value()) << name;
    return Typed<refhost::CollectionMember>(collection->members.value_or(nullptr));
  }

  template <class T, class ListPtr>
  static std::vector<std::shared_ptr<T>> Typed(const ListPtr& list) {
    std::vector<std::shared_ptr<T>> items;
    if (!list) return items;
    for (std::int32_t i = 0; i < list->Count(); ++i) items.push_back(std::dynamic_pointer_cast<T>(list->Item(i)));
    return items;
  }

  std::shared_ptr<frame::DDDataModel> component_ = std::make_shared<frame::DDDataModel>();
  std::shared_ptr<refhost::ComponentModel> model_ = std::make_shared<refhost::ComponentModel>();
  std::shared_ptr<refhost::Kernel> kernel_ = std::make_shared<refhost::Kernel>(component_, model_);
  host::ItemRefListPtr commands_ = model_->Factory().CreateItemRefList();
  host::ItemRefListPtr relations_ = model_->Factory().CreateItemRefList();
};

std::string RefName(const std::optional<host::ItemRefPtr>& reference) {
  return reference && *reference ? (*reference)->Name() : "<none>";
}
std::optional<ItemKind> RefKind(const std::optional<host::ItemRefPtr>& reference) {
  if (!reference || !*reference) return std::nullopt;
  return (*reference)->Kind();
}

// ---- registration ----

TEST_F(ArraysAndCollections, RegistersBothKindsInOrderAndTouchesNoList) {
  const std::vector<std::pair<std::string, ItemKind>> expected = {
      {"dynamic_variables", ItemKind::Array},          {"hart_tag", ItemKind::Array},
      {"variable_array_val", ItemKind::Array},         {"variable_array_unit", ItemKind::Array},
      {"format_table", ItemKind::Array},               {"var_collection_level_1", ItemKind::Collection},
      {"meas_val_unit", ItemKind::Collection},         {"temperature", ItemKind::Collection},
      {"capacity", ItemKind::Collection},              {"DTMData", ItemKind::Collection},
  };
  const auto& entries = model_->Registered().Entries();
  ASSERT_EQ(entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].first) << i;
    EXPECT_EQ(entries[i].kind, expected[i].second) << i;
    EXPECT_EQ(static_cast<int>(entries[i].kind), expected[i].second == ItemKind::Array ? 8 : 9);
    // Each name has its own item object.
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(entries[i].item.get(), entries[j].item.get()) << i << ' ' << j;
    // Nothing is computed at registration.
    if (auto array = RegisteredArray(entries[i].name)) {
      EXPECT_FALSE(array->elements) << entries[i].name;
    }
    if (auto collection = RegisteredCollection(entries[i].name)) {
      EXPECT_FALSE(collection->label || collection->members) << entries[i].name;
    }
  }
  EXPECT_EQ(commands_->Count(), 0);
  EXPECT_EQ(relations_->Count(), 0);
}

// ---- arrays ----

struct ElementCase {
  const char* array;
  std::int16_t index;
  const char* target;
  ItemKind kind;
};

// Elements the commands, menus and index variables rely on. The parameter
// matrix (variable_array_val, variable_array_unit) is checked against the
// simulated transmitter in tests/sim/wire_device_test.cpp: its indexes, the
// units each parameter carries and the variables the methods look in.
TEST_F(ArraysAndCollections, ElementsReferToTheirTargets) {
  const ElementCase cases[] = {
      {"dynamic_variables", 1, "var_collection_level_1", ItemKind::Collection},
      {"dynamic_variables", 2, "capacity", ItemKind::Collection},
      {"dynamic_variables", 3, "temperature", ItemKind::Collection},
      {"hart_tag", 0, "tag", ItemKind::Variable},
      {"format_table", 0, "format", ItemKind::Variable},
  };
  for (const ElementCase& c : cases) {
    SCOPED_TRACE(std::string(c.array) + "[" + std::to_string(c.index) + "]");
    int found = 0;
    for (const auto& element : Elements(c.array)) {
      ASSERT_NE(element, nullptr);
      if (element->index != c.index) continue;
      ++found;
      EXPECT_EQ(RefName(element->reference), c.target);
      EXPECT_EQ(RefKind(element->reference), c.kind);
    }
    EXPECT_EQ(found, 1);
  }
}

TEST_F(ArraysAndCollections, ElementIndexesInOrder) {
  const struct {
    const char* array;
    std::vector<std::int16_t> indexes;
  } cases[] = {
      {"dynamic_variables", {1, 2, 3}},
      {"hart_tag", {0}},
      {"format_table", {0}},
  };
  for (const auto& c : cases) {
    std::vector<std::int16_t> indexes;
    for (const auto& element : Elements(c.array)) {
      ASSERT_NE(element, nullptr) << c.array;
      ASSERT_TRUE(element->index.has_value()) << c.array;
      indexes.push_back(*element->index);
    }
    EXPECT_EQ(indexes, c.indexes) << c.array;
  }
}

// Description and help are written on every element, to "" where the device
// gives none; only variables are referred to outside dynamic_variables.
TEST_F(ArraysAndCollections, ElementTextsAreAlwaysWritten) {
  struct TextCase {
    const char* array;
    std::int16_t index;
    std::string description;
    std::string help;
  };
  const TextCase cases[] = {
      {"dynamic_variables", 1, "PV|fr|VP|de|PV|kt|.b.PV.e.",
       "Primary Variable- Digital representation that tracks the Analog Output(if it exists) Number 1, under normal operating modes.|fr|Variable primaire- Représentation numérique qui, dans les modes de fonctionnement normaux, suit la sortie analogique numéro 1 (si elle existe).|de|Hauptvariable- digitaler Meßwert der den analogen Ausgang Nr.1 steuert (falls vorhanden), bei normaler Betriebsart.|kt|itizi hennsuu - no-maru opere-thinngu mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.1.e.no dezitaruhyouzidesu."},
      {"dynamic_variables", 3, "TV|fr|TV|de|TV|kt|.b.TV.e.",
       "Tertiary Variable- Digital representation that tracks Analog Output(if it exists) Number 3, under normal operating modes.|fr|Variable tertiaire- Représentation numérique qui, dans les modes de fonctionnement normaux, suit la sortie analogique numéro 3 (si elle existe).|de|Dritte Variable- digitaler Meßwert der den analogen Ausgang Nr.3 steuert (falls vorhanden), bei normaler Betriebsart.|kt|sannzi hennsuu - no-maru opere-thinngu mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.3.e.no dezitaruhyouzidesu."},
      {"hart_tag", 0, "Tag|fr|Référence|de|Instr.kennzeichen|kt|tagu", ""},
      {"format_table", 0, "", ""},
      {"variable_array_val", 1, "", ""},
      {"variable_array_unit", 167, "", ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string(c.array) + "[" + std::to_string(c.index) + "]");
    int found = 0;
    for (const auto& element : Elements(c.array)) {
      if (element->index != c.index) continue;
      ++found;
      EXPECT_EQ(element->description, c.description);
      EXPECT_EQ(element->help, c.help);
    }
    EXPECT_EQ(found, 1);
  }
  for (const char* array : {"hart_tag", "variable_array_val", "variable_array_unit", "format_table"})
    for (const auto& element : Elements(array)) {
      EXPECT_TRUE(element->description.has_value() && element->help.has_value()) << array;
      EXPECT_EQ(RefKind(element->reference), ItemKind::Variable) << array;
    }
}

// ---- collections ----

TEST_F(ArraysAndCollections, MembersInOrder) {
  const struct {
    const char* collection;
    std::vector<std::pair<std::string, std::string>> members;  // name -> variable
  } cases[] = {
      {"var_collection_level_1",
       {{"DIGITAL_UNITS", "displayed_unit"},
        {"DIGITAL_VALUE", "measured_parameter"},
        {"ANALOG_VALUE", "output_current"},
        {"PERCENT_RANGE", "percent_range"},
        {"SENSOR_UNITS", "displayed_unit"},
        {"UPPER_SENSOR_LIMIT", "sensor_upper_limit"},
        {"LOWER_SENSOR_LIMIT", "sensor_lower_limit"},
        {"MINIMUM_SPAN", "sensor_minimum_span"},
        {"SENSOR_SERIAL_NUMBER", "sensor_serial_number"},
        {"ALARM_CODE", "alarm_selection_code_1"},
        {"TRANSFER_FUNCTION", "output_transfer_function"},
        {"RANGE_UNITS", "displayed_unit"},
        {"UPPER_RANGE_VALUE", "dummy_float"},
        {"LOWER_RANGE_VALUE", "dummy_float"},
        {"DAMPING_VALUE", "level_damping"}}},
      {"meas_val_unit", {{"Units", "displayed_unit"}, {"VALUE", "measured_parameter"}}},
      {"temperature", {{"DIGITAL_UNITS", "temperature_units"}, {"DIGITAL_VALUE", "temperature_value"}}},
      {"capacity", {{"DIGITAL_UNITS", "capacity_units"}, {"DIGITAL_VALUE", "capacity_value"}}},
      {"DTMData", {{"TAG", "tag"}, {"ADDRESSNr", "polling_address"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.collection);
    std::vector<std::pair<std::string, std::string>> members;
    for (const auto& member : Members(c.collection)) {
      ASSERT_NE(member, nullptr);
      EXPECT_EQ(RefKind(member->reference), ItemKind::Variable);
      // Description and help are written on every member, "" where empty.
      EXPECT_TRUE(member->description.has_value() && member->help.has_value());
      members.emplace_back(member->name.value_or("<none>"), RefName(member->reference));
    }
    EXPECT_EQ(members, c.members);
  }
}

TEST_F(ArraysAndCollections, LabelsAndMemberTexts) {
  const struct {
    const char* collection;
    std::optional<std::string> label;  // nullopt: the host's label stays
    std::size_t member;
    std::string description;
    std::string help;
  } cases[] = {
      {"var_collection_level_1", "Lvl|fr|Niveau|de|Füllstand|kt|reberu", 0, "Unit|fr|Unité phys|de|Phys.Einheit|kt|tanni", ""},
      {"var_collection_level_1", "Lvl|fr|Niveau|de|Füllstand|kt|reberu", 1, "", ""},
      {"var_collection_level_1", "Lvl|fr|Niveau|de|Füllstand|kt|reberu", 8, "Snsr s/n|fr|N° série capt|de|Sensor Seriennr.|kt|sennsa- .b.S/N.e.", ""},
      {"meas_val_unit", "MeasVal+Unit", 0, "Unit|fr|Unité phys|de|Phys.Einheit|kt|tanni", ""},
      {"meas_val_unit", "MeasVal+Unit", 1, "", ""},
      {"temperature", "Snsr temp|fr|Temp capt|de|Sensortemperatur|kt|sennsa- onndo", 0, "Unit|fr|Unité phys|de|Phys.Einheit|kt|tanni", "temperature_digital_units_help"},
      {"temperature", "Snsr temp|fr|Temp capt|de|Sensortemperatur|kt|sennsa- onndo", 1, "", "temperature_digital_value_help"},
      {"capacity", "CAPACITANCE|049KAPAZITAET", 1, "", "capacity_digital_value_help"},
      {"DTMData", std::nullopt, 0, "", ""},
      {"DTMData", std::nullopt, 1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.collection) + " member " + std::to_string(c.member));
    const auto members = Members(c.collection);
    ASSERT_LT(c.member, members.size());
    EXPECT_EQ(RegisteredCollection(c.collection)->label, c.label);
    EXPECT_EQ(members[c.member]->description, c.description);
    EXPECT_EQ(members[c.member]->help, c.help);
  }
}

// ---- repeated computation ----

// Every computation installs a fresh list holding the same items: nothing
// accumulates, and a list the host held before is not reused.
TEST_F(ArraysAndCollections, ComputingAgainGivesOneFreshList) {
  const struct {
    const char* name;
    ItemKind kind;
    std::int32_t count;
  } cases[] = {
      {"dynamic_variables", ItemKind::Array, 3},       {"hart_tag", ItemKind::Array, 1},
      {"variable_array_val", ItemKind::Array, 28},     {"variable_array_unit", ItemKind::Array, 28},
      {"format_table", ItemKind::Array, 1},            {"var_collection_level_1", ItemKind::Collection, 15},
      {"meas_val_unit", ItemKind::Collection, 2},      {"temperature", ItemKind::Collection, 2},
      {"capacity", ItemKind::Collection, 2},           {"DTMData", ItemKind::Collection, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::shared_ptr<void>> lists;
    std::vector<std::int32_t> counts;
    for (int round = 0; round < 2; ++round) {
      if (c.kind == ItemKind::Array) {
        auto array = RegisteredArray(c.name);
        ASSERT_NE(array, nullptr);
        host::ArrayItemPtr obj = array;
        component_->ComputeArrayAttrs(kernel_, model_, c.name, obj);
        lists.push_back(array->Elements());
        counts.push_back(array->Elements()->Count());
      } else {
        auto collection = RegisteredCollection(c.name);
        ASSERT_NE(collection, nullptr);
        host::CollectionItemPtr obj = collection;
        component_->ComputeCollectionAttrs(kernel_, model_, c.name, obj);
        ASSERT_TRUE(collection->members && *collection->members);
        lists.push_back(*collection->members);
        counts.push_back((*collection->members)->Count());
      }
    }
    EXPECT_EQ(counts, (std::vector<std::int32_t>{c.count, c.count}));
    EXPECT_NE(lists[0], lists[1]);
  }
  EXPECT_EQ(model_->Diagnostics()->Count(), 0);
}

// Names are matched exactly: near misses leave the object as it was.
TEST_F(ArraysAndCollections, NearMissNamesChangeNothing) {
  for (const char* name : {"Dynamic_variables", "hart_tag ", "variable_array", "FORMAT_TABLE", "dtmdata",
                           "DTMDATA", "Capacity", "var_collection_level_1 "}) {
    auto array = std::make_shared<refhost::ArrayItem>();
    host::ArrayItemPtr a = array;
    EXPECT_EQ(component_->ComputeArrayAttrs(kernel_, model_, name, a).get(), array.get()) << name;
    EXPECT_FALSE(array->elements) << name;
    auto collection = std::make_shared<refhost::CollectionItem>();
    host::CollectionItemPtr co = collection;
    EXPECT_EQ(component_->ComputeCollectionAttrs(kernel_, model_, name, co).get(), collection.get()) << name;
    EXPECT_FALSE(collection->label || collection->members) << name;
  }
}

// ---- look-ups through the kernel ----

// The kernel follows a dynamic_variables element to the registered
// collection; indexes outside 1 to 3 select nothing.
TEST_F(ArraysAndCollections, KernelFollowsDynamicVariablesToCollections) {
  auto reference = model_->Factory().CreateItemRef();
  reference->Assign("dynamic_variables", ItemKind::Array);
  const host::ArrayItemPtr array = kernel_->Array(reference);
  ASSERT_NE(array, nullptr);
  const struct {
    std::int16_t index;
    const char* collection;  // nullptr: no element
  } cases[] = {{0, nullptr}, {1, "var_collection_level_1"}, {2, "capacity"}, {3, "temperature"}, {4, nullptr}};
  for (const auto& c : cases) {
    const host::ModelItemPtr item = kernel_->ArrayElement(array, host::Variant::Integer(c.index));
    if (c.collection == nullptr) {
      EXPECT_EQ(item, nullptr) << c.index;
      continue;
    }
    ASSERT_NE(item, nullptr) << c.index;
    ASSERT_NE(item->AsCollection(), nullptr) << c.index;
    EXPECT_EQ(item->Reference()->Name(), c.collection);
    // Handed out computed: its members are there.
    auto collection = std::dynamic_pointer_cast<refhost::CollectionItem>(item->AsCollection());
    ASSERT_TRUE(collection && collection->members && *collection->members) << c.index;
    EXPECT_GT((*collection->members)->Count(), 0) << c.index;
  }
}

// Member look-up is by exact member name: meas_val_unit names its unit
// "Units", so the name the dynamic-variable records use finds nothing there.
TEST(CollectionMemberLookUp, FindsMembersByTheirOwnNames) {
  auto component = std::make_shared<ArraysAndCollectionsOnly>();
  auto model = std::make_shared<refhost::ComponentModel>();
  auto kernel = std::make_shared<refhost::Kernel>(component, model);
  auto none = model->Factory().CreateItemRefList();
  component->InitCollections(model, none, none);
  for (const char* name : {"displayed_unit", "measured_parameter", "tag", "polling_address"}) {
    auto variable = model->Factory().CreateVariableItem();
    auto reference = model->Factory().CreateItemRef();
    reference->Assign(name, ItemKind::Variable);
    variable->Bind(reference);
    model->Items()->Add(variable->AsModelItem());
  }
  const struct {
    const char* collection;
    const char* member;
    const char* variable;  // nullptr: nothing found
  } cases[] = {
      {"meas_val_unit", "Units", "displayed_unit"},   {"meas_val_unit", "VALUE", "measured_parameter"},
      {"meas_val_unit", "DIGITAL_UNITS", nullptr},    {"meas_val_unit", "DIGITAL_VALUE", nullptr},
      {"meas_val_unit", "units", nullptr},            {"DTMData", "TAG", "tag"},
      {"DTMData", "ADDRESSNr", "polling_address"},    {"DTMData", "Tag", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.collection) + "." + c.member);
    auto reference = model->Factory().CreateItemRef();
    reference->Assign(c.collection, ItemKind::Collection);
    const host::CollectionItemPtr collection = kernel->Collection(reference);
    ASSERT_NE(collection, nullptr);
    const host::ModelItemPtr item = kernel->CollectionMember(collection, c.member);
    if (c.variable == nullptr) {
      EXPECT_EQ(item, nullptr);
    } else {
      ASSERT_NE(item, nullptr);
      ASSERT_NE(item->AsVariable(), nullptr);
      EXPECT_EQ(item->Reference()->Name(), c.variable);
    }
  }
}

}  // namespace
