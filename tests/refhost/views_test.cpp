// Typed read views over the test device: each kind read in its own types,
// "never written" told from "written empty" and "written Nothing", and a
// view showing its item as it is now.
#include "refhost/views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_of.h"
#include "host_fixture.h"

namespace refhost_test {
namespace {

using host::ItemKind;
namespace view = refhost::view;

using Views = HostTest;

std::vector<std::string> Names(const view::References& references) {
  std::vector<std::string> names;
  for (const std::optional<view::Reference>& reference : references)
    names.push_back(reference ? reference->name : "(Nothing)");
  return names;
}

TEST_F(Views, VariableReadsItsAttributesTyped) {
  const auto level = view::Computed<view::Variable>(host_, "level");
  EXPECT_EQ(level.Label(), "Level|049Fuellstand");
  EXPECT_EQ(level.Help(), std::nullopt);
  EXPECT_EQ(level.ClassFlags(), std::vector<std::int32_t>{9});
  EXPECT_TRUE(level.InClass(9));
  EXPECT_FALSE(level.InClass(8));
  EXPECT_EQ(level.WriteHandling(), false);
  EXPECT_TRUE(level.WriteForbidden());
  EXPECT_EQ(level.ReadHandling(), true);
  EXPECT_EQ(level.ConstantUnit(), "%");
  EXPECT_EQ(view::Variable::MethodNames(level.PreEditActions()), std::vector<std::string>{"calibrate"});
  EXPECT_EQ(level.PostWriteActions(), std::nullopt);
  EXPECT_TRUE(view::Variable::MethodNames(level.PostWriteActions()).empty());

  const std::optional<view::Type> type = level.Type();
  ASSERT_TRUE(type);
  EXPECT_EQ(type->Kind(), 0);
  EXPECT_EQ(type->DisplayFormat(), "6.1f");
  EXPECT_EQ(type->Size(), std::nullopt);
  // The range keeps the subtypes the component gave.
  ASSERT_TRUE(type->MinValue(0));
  EXPECT_TRUE(type->MinValue(0)->Identical(Int(-9999)));
  ASSERT_TRUE(type->MaxValue(0));
  EXPECT_TRUE(type->MaxValue(0)->Identical(host::Variant(367.5)));
  EXPECT_EQ(type->MinValue(1), std::nullopt);
}

TEST_F(Views, UnwrittenIsToldFromWrittenEmpty) {
  const auto switch_variable = view::Computed<view::Variable>(host_, "switch");
  EXPECT_EQ(switch_variable.Label(), "");
  EXPECT_EQ(switch_variable.ClassFlags(), std::nullopt);
  EXPECT_FALSE(switch_variable.WriteForbidden());
  EXPECT_EQ(switch_variable.Type(), std::nullopt);  // as the host made it

  const auto unit_code = view::Computed<view::Variable>(host_, "unit_code");
  EXPECT_EQ(unit_code.Label(), std::nullopt);
  const std::vector<view::EnumEntry> entries = unit_code.Type()->EnumEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Value(), 1);
  EXPECT_EQ(entries[0].Description(), "m");
  EXPECT_EQ(entries[0].Help(), "");
  EXPECT_EQ(entries[1].Value(), 2);
  EXPECT_EQ(entries[1].Help(), std::nullopt);
}

TEST_F(Views, CommandReadsItsTransactionsAndCodes) {
  const auto command = view::Computed<view::Command>(host_, "read_level");
  EXPECT_EQ(command.Number(), 1);
  EXPECT_EQ(command.Operation(), host::CommandOperation::Read);
  const view::Transactions transactions = command.TransactionList();
  ASSERT_EQ(transactions.Count(), 1);
  const view::Transaction transaction = transactions.Back();
  ASSERT_TRUE(transaction.RequestItems());
  EXPECT_FALSE(transaction.RequestItems()->IsNothing());
  EXPECT_TRUE(transaction.RequestItems()->Empty());

  const view::DataItems reply = transaction.ReplyItems().value();
  ASSERT_EQ(reply.Count(), 3);
  EXPECT_EQ(reply[0].Type(), host::DataItemType::Constant);
  EXPECT_TRUE(reply[0].ConstantValue()->Identical(Int(254)));
  EXPECT_EQ(reply[0].Reference(), std::nullopt);
  EXPECT_EQ(reply[0].Variable(), std::nullopt);
  EXPECT_EQ(reply[1].Variable(), "level");
  EXPECT_EQ(reply[1].IsInfo(), true);
  EXPECT_EQ(reply[1].IsIndex(), std::nullopt);
  // Written Nothing: the reference is there and names nothing.
  ASSERT_TRUE(reply[2].Reference());
  EXPECT_EQ(*reply[2].Reference(), std::nullopt);
  EXPECT_EQ(reply[2].Variable(), std::nullopt);

  const view::ResponseCodes codes = command.ResponseCodeList().value();
  ASSERT_EQ(codes.Count(), 1);
  EXPECT_EQ(codes[0].Value(), 0);
  EXPECT_EQ(codes[0].Type(), host::ResponseCodeType::Success);
  EXPECT_EQ(codes[0].Description(), "No specific error");

  // A command whose compute writes nothing.
  const auto write = view::Computed<view::Command>(host_, "write_level");
  EXPECT_EQ(write.Number(), std::nullopt);
  EXPECT_TRUE(write.TransactionList().Empty());
  EXPECT_EQ(write.ResponseCodeList(), std::nullopt);
}

TEST_F(Views, MenuEntriesKeepTheirReferencesAndQualifiers) {
  const auto menu = view::Computed<view::Menu>(host_, "root_menu");
  EXPECT_EQ(menu.Label(), "Main");
  const view::MenuEntries entries = menu.Entries().value();
  ASSERT_EQ(entries.Count(), 3);
  EXPECT_EQ(entries[0].Reference(), std::optional(std::optional(view::Reference{"level", ItemKind::Variable})));
  EXPECT_TRUE(entries[0].Qualifier(0));
  EXPECT_FALSE(entries[0].Qualifier(1));
  EXPECT_EQ(entries[0].Qualifiers(), std::vector<std::int32_t>{0});
  ASSERT_TRUE(entries[1].Reference());  // written Nothing
  EXPECT_EQ(*entries[1].Reference(), std::nullopt);
  EXPECT_EQ(entries[2].Reference(), std::nullopt);  // never written
  EXPECT_EQ(entries[2].Qualifiers(), std::nullopt);
}

TEST_F(Views, RelationsArraysAndCollectionsNameTheirMembers) {
  const auto unit = view::Computed<view::UnitRelation>(host_, "level_unit");
  EXPECT_EQ(unit.UnitVariable(), std::optional(std::optional(view::Reference{"unit_code", ItemKind::Variable})));
  EXPECT_EQ(Names(unit.DependentItems().value()), std::vector<std::string>{"level"});

  const auto refresh = view::Computed<view::RefreshRelation>(host_, "level_refresh");
  EXPECT_EQ(Names(refresh.RefreshItems().value()), std::vector<std::string>{"level"});
  EXPECT_EQ(Names(refresh.TriggerItems().value()), (std::vector<std::string>{"unit_code", "switch"}));

  std::vector<std::int16_t> indices;
  std::vector<view::Reference> targets;
  const view::ArrayElements elements = view::Computed<view::Array>(host_, "table").Elements().value();
  for (const view::ArrayElement& element : elements) {
    indices.push_back(element.Index().value());
    targets.push_back(element.Reference().value().value());
  }
  EXPECT_EQ(indices, (std::vector<std::int16_t>{0, 1, 2, 5}));
  EXPECT_EQ(targets[2], (view::Reference{"pv_record", ItemKind::Collection}));

  const auto index_type = view::Computed<view::Variable>(host_, "index_var").Type().value();
  EXPECT_EQ(index_type.IndexedArray(), std::optional(std::optional(view::Reference{"table", ItemKind::Array})));
  const std::vector<host::Variant> values = index_type.IndexValues().value().value();
  ASSERT_EQ(values.size(), 4u);
  EXPECT_TRUE(values[3].Identical(Int(5)));

  const auto record = view::Computed<view::Collection>(host_, "pv_record");
  EXPECT_EQ(record.Label(), "PV");
  const view::CollectionMembers members = record.Members().value();
  ASSERT_EQ(members.Count(), 3);
  EXPECT_EQ(members[1].Name(), "UNIT");
  EXPECT_EQ(members[1].Reference().value(), (view::Reference{"unit_code", ItemKind::Variable}));

  const auto method = view::Computed<view::Method>(host_, "calibrate");
  EXPECT_EQ(method.Label(), "Calibrate");
  EXPECT_EQ(method.ClassFlags(), std::vector<std::int32_t>{9});
}

// A view reads its item when asked: what the component writes later shows.
TEST_F(Views, ShowTheItemAsItIsNow) {
  host_.ComputeValidity("level", ItemKind::Variable);
  const auto level = view::Of<view::Variable>(host_.Find("level", ItemKind::Variable));
  EXPECT_EQ(level.Validity(), false);
  host_.SetValue("switch", Int(1));
  host_.ComputeValidity("level", ItemKind::Variable);
  EXPECT_EQ(level.Validity(), true);
  host_.SetValue("level", host::Variant(2.5));
  EXPECT_TRUE(level.Value().Identical(host::Variant(2.5)));
}

TEST_F(Views, AnItemOfAnotherKindOrNoneIsRefused) {
  EXPECT_EQ(ErrorOf([&] { view::Computed<view::Variable>(host_, "ghost"); }), host::kNotFound);
  EXPECT_EQ(ErrorOf([&] { view::Computed<view::Variable>(host_, "read_level"); }), host::kNotFound);
  EXPECT_EQ(ErrorOf([&] { view::Of<view::Variable>(host_.Find("read_level", ItemKind::Command)); }),
            host::kNoInterface);
  EXPECT_EQ(ErrorOf([&] { view::Of<view::Menu>(nullptr); }), host::kObjectNotSet);
}

}  // namespace
}  // namespace refhost_test
