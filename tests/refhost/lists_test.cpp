#include "refhost/lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refhost/items.h"

namespace {

using refhost::ItemRef;
using RefList = refhost::List<host::ItemRef>;

std::vector<std::string> Names(const RefList& list) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < list.Count(); ++i) names.push_back(list.Item(i)->Name());
  return names;
}

void Add(RefList& list, const std::string& name, std::int32_t before, std::int32_t after) {
  list.Add(std::make_shared<ItemRef>(name, host::ItemKind::Variable), before, after);
}

struct AddStep {
  std::string name;
  std::int32_t before;
  std::int32_t after;
};

struct PositionCase {
  const char* title;
  std::vector<AddStep> steps;
  std::vector<std::string> expected;
  friend void PrintTo(const PositionCase& c, std::ostream* out) { *out << c.title; }
};

class ListPositions : public testing::TestWithParam<PositionCase> {};

TEST_P(ListPositions, InsertsWhereThePositionArgumentsSay) {
  RefList list;
  for (const AddStep& step : GetParam().steps) Add(list, step.name, step.before, step.after);
  EXPECT_EQ(Names(list), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListPositions,
    testing::Values(
        PositionCase{"append_keeps_order", {{"a", 0, 0}, {"b", 0, 0}, {"c", 0, 0}}, {"a", "b", "c"}},
        PositionCase{"front_on_empty_list", {{"a", 1, 0}}, {"a"}},
        PositionCase{"front_reverses", {{"c", 1, 0}, {"b", 1, 0}, {"a", 1, 0}}, {"a", "b", "c"}},
        PositionCase{"before_last", {{"a", 0, 0}, {"c", 0, 0}, {"b", 2, 0}}, {"a", "b", "c"}},
        PositionCase{"after_first", {{"a", 0, 0}, {"c", 0, 0}, {"b", 0, 1}}, {"a", "b", "c"}},
        PositionCase{"after_last_appends", {{"a", 0, 0}, {"b", 0, 1}}, {"a", "b"}},
        PositionCase{"before_wins_over_after", {{"b", 0, 0}, {"c", 0, 0}, {"a", 1, 2}},
                     {"a", "b", "c"}}),
    [](const testing::TestParamInfo<PositionCase>& info) { return info.param.title; });

struct BadPosition {
  const char* title;
  std::int32_t items;  // list length before the Add
  std::int32_t before;
  std::int32_t after;
  friend void PrintTo(const BadPosition& c, std::ostream* out) { *out << c.title; }
};

class ListBadPositions : public testing::TestWithParam<BadPosition> {};

TEST_P(ListBadPositions, RaiseInvalidArgumentAndLeaveTheListAlone) {
  RefList list;
  for (std::int32_t i = 0; i < GetParam().items; ++i) Add(list, "x" + std::to_string(i), 0, 0);
  try {
    Add(list, "new", GetParam().before, GetParam().after);
    FAIL() << "no error for (" << GetParam().before << ", " << GetParam().after << ")";
  } catch (const host::Error& error) {
    EXPECT_EQ(error.Number(), host::kInvalidArg);
  }
  EXPECT_EQ(list.Count(), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListBadPositions,
    testing::Values(BadPosition{"before_2_on_empty", 0, 2, 0},
                    BadPosition{"after_1_on_empty", 0, 0, 1},
                    BadPosition{"before_past_end", 2, 3, 0},
                    BadPosition{"after_past_end", 2, 0, 3},
                    BadPosition{"negative_before", 2, -1, 0},
                    BadPosition{"negative_after", 2, 0, -1}),
    [](const testing::TestParamInfo<BadPosition>& info) { return info.param.title; });

TEST(List, FrameBuiltFromLastFieldWithFrontInsertionEndsInWireOrder) {
  // The way command frames are built: last field first, each added in front.
  const std::vector<std::string> wire = {"response_code", "device_status", "level", "unit"};
  RefList list;
  for (auto field = wire.rbegin(); field != wire.rend(); ++field) Add(list, *field, 1, 0);
  EXPECT_EQ(Names(list), wire);
}

TEST(List, RejectsNothingAndReadsOutsideTheList) {
  RefList list;
  try {
    list.Add(nullptr, 0, 0);
    FAIL() << "Nothing was added";
  } catch (const host::Error& error) {
    EXPECT_EQ(error.Number(), host::kObjectNotSet);
  }
  Add(list, "a", 0, 0);
  EXPECT_THROW(list.Item(1), host::Error);
  EXPECT_THROW(list.Item(-1), host::Error);
}

TEST(ValueLists, KeepOrderAndRaiseOutsideTheirRange) {
  refhost::IndexValueList values;
  values.Add(host::Variant(std::int16_t{5}));
  values.Add(host::Variant(std::int16_t{3}));
  ASSERT_EQ(values.Count(), 2);
  EXPECT_TRUE(values.Item(0).Identical(host::Variant(std::int16_t{5})));
  EXPECT_TRUE(values.Item(1).Identical(host::Variant(std::int16_t{3})));
  EXPECT_THROW(values.Item(2), host::Error);

  refhost::DiagnosticList diagnostics;
  diagnostics.Add("second text");
  diagnostics.Add("first text");
  diagnostics.Add("second text");
  EXPECT_EQ(diagnostics.Texts(),
            (std::vector<std::string>{"second text", "first text", "second text"}));
  EXPECT_THROW(diagnostics.Item(3), host::Error);
}

TEST(ByteArray, GrowsWithZeroBytesAndChecksIndices) {
  refhost::ByteArray bytes;
  bytes.Size(2);
  bytes.Item(1, 0x40);
  bytes.Size(4);
  EXPECT_EQ(bytes.Bytes(), (std::vector<std::uint8_t>{0, 0x40, 0, 0}));
  EXPECT_THROW(bytes.Item(4, 1), host::Error);
  EXPECT_THROW(bytes.Size(-1), host::Error);
}

}  // namespace
