// The Host facade: building, computing by name and kind, variable values.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "error_of.h"
#include "host_fixture.h"
#include "host_state.h"

namespace refhost_test {
namespace {

using host::ItemKind;

// Reads the list by index from 0 and keeps its order, so the comparisons made with the result
// check the order of the entries as well as their names.
std::vector<std::string> Names(const host::ItemRefListPtr& list) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < list->Count(); ++i) names.push_back(list->Item(i)->Name());
  return names;
}

using Build = HostTest;

// The component's whole call log is compared, not just a part of it. A missing or swapped Init
// call fails here, and so does an item computed already during Build.
TEST_F(Build, RunsTheEightInitOperationsInInterfaceOrderWithTheSameArguments) {
  const std::vector<std::string> expected = {
      "InitVariables", "InitCommands",  "InitCollections", "InitMenus",
      "InitEditDisplays", "InitMethods", "InitRelations",  "InitArrays"};
  EXPECT_EQ(component_->Calls(), expected);
  // Without this check an empty record would let the loop below pass with nothing compared.
  ASSERT_EQ(component_->InitCalls().size(), 8u);
  for (const auto& call : component_->InitCalls()) {
    EXPECT_EQ(call.model, host_.Model());
    EXPECT_EQ(call.commands, host_.CommandList());
    EXPECT_EQ(call.relations, host_.RelationList());
  }
  // The loop would also hold if one list object were passed in both places, so the two lists have
  // to be shown to differ.
  EXPECT_NE(host_.CommandList(), host_.RelationList());
}

// Items() covers the registered items of all kinds, while the two lists are narrower. Unit and
// refresh relations share the relation list, where they stand in the order they were registered:
// level_unit, then level_refresh.
TEST_F(Build, RegistersItemsAndListsInOrder) {
  std::vector<refhost::Host::ItemId> expected;
  for (const auto& item : TestItems()) expected.push_back({item.name, item.kind});
  EXPECT_EQ(host_.Items(), expected);
  EXPECT_EQ(Names(host_.CommandList()), (std::vector<std::string>{"read_level", "write_level"}));
  EXPECT_EQ(Names(host_.RelationList()),
            (std::vector<std::string>{"level_unit", "level_refresh"}));
}

// A second Build is refused with kFail. The size check shows that the refused call registered
// nothing twice.
TEST_F(Build, OnlyOnce) {
  EXPECT_EQ(ErrorOf([&] { host_.Build(); }), host::kFail);
  EXPECT_EQ(host_.Items().size(), TestItems().size());
}

// One row per item kind. The log entry expected from a row is operation, a colon and name, so the
// first row looks for "ComputeVarAttrs:switch".
struct ComputeCase {
  const char* name;
  ItemKind kind;
  const char* operation;
  // GoogleTest finds this friend through the argument's type and prints the name in failure
  // messages instead of the raw bytes of the struct.
  friend void PrintTo(const ComputeCase& c, std::ostream* out) { *out << c.name; }
};

// HostTest is already a test fixture, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second testing::Test base.
class ComputeByKind : public HostTest, public testing::WithParamInterface<ComputeCase> {};

TEST_P(ComputeByKind, RunsTheOperationOfTheKindOnTheRegisteredItem) {
  const ComputeCase& c = GetParam();
  const host::ModelItemPtr item = host_.Compute(c.name, c.kind);
  // Both are pointers to the same object: Compute fills in the registered item and does not hand
  // out a copy.
  EXPECT_EQ(item, host_.Find(c.name, c.kind));
  EXPECT_EQ(component_->Count(std::string(c.operation) + ":" + c.name), 1);
  // Being last in the log as well as counted once means that no further call reached the component
  // after the requested operation.
  EXPECT_EQ(component_->Calls().back(), std::string(c.operation) + ":" + c.name);
}

// The item name doubles as the test name, so it has to be unique among the rows and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ComputeByKind,
    testing::Values(ComputeCase{"switch", ItemKind::Variable, "ComputeVarAttrs"},
                    ComputeCase{"write_level", ItemKind::Command, "ComputeCmdAttrs"},
                    ComputeCase{"root_menu", ItemKind::Menu, "ComputeMenuAttrs"},
                    ComputeCase{"calibrate", ItemKind::Method, "ComputeMethodAttrs"},
                    ComputeCase{"level_refresh", ItemKind::RefreshRelation,
                                "ComputeRefreshSpecifier"},
                    ComputeCase{"level_unit", ItemKind::UnitRelation, "ComputeUnitSpecifier"},
                    ComputeCase{"table", ItemKind::Array, "ComputeArrayAttrs"},
                    ComputeCase{"pv_record", ItemKind::Collection, "ComputeCollectionAttrs"}),
    [](const testing::TestParamInfo<ComputeCase>& info) { return info.param.name; });

// The kind is part of the key. "table" is registered as an array, so asking for it as a collection
// fails just like the unknown name "ghost". The length of the log, taken before and after, shows
// that the check comes ahead of any call to the component.
TEST_F(HostTest, ComputeOfAnUnregisteredItemRaisesWithoutCallingTheComponent) {
  const auto calls = component_->Calls().size();
  EXPECT_EQ(ErrorOf([&] { host_.Compute("ghost", ItemKind::Variable); }), host::kNotFound);
  EXPECT_EQ(ErrorOf([&] { host_.Compute("table", ItemKind::Collection); }), host::kNotFound);
  EXPECT_EQ(component_->Calls().size(), calls);
}

// A command keeps its transaction list for its lifetime: computing the same
// command object twice leaves two transactions in it, the second last (the
// host services, not the host, remove what they consumed).
TEST_F(HostTest, ComputingACommandAgainAppendsToItsTransactionList) {
  // Each call of this lambda runs a full computation. The cast gives null if the item is not a
  // CommandItem, which the assertion after the first call catches.
  const auto computed = [&] {
    return std::dynamic_pointer_cast<refhost::CommandItem>(host_.Compute("read_level", ItemKind::Command));
  };
  const auto once = computed();
  ASSERT_NE(once, nullptr);
  const auto list = once->Transactions();
  // Kept to tell appending from rebuilding: a list cleared and filled again would hold another
  // object at index 0 after the second run.
  const auto first = list->Item(0);
  const auto command = computed();
  EXPECT_EQ(command->Transactions(), list);
  ASSERT_EQ(command->Transactions()->Count(), 2);
  EXPECT_EQ(command->Transactions()->Item(0), first);
  EXPECT_NE(command->Transactions()->Item(1), first);
}

// A command is found by its number: the first time among all commands, then
// by the name the host remembers; a remembered name that does not have the
// number (here one learnt wrongly) is looked for among all again.
TEST_F(HostTest, ACommandIsFoundByItsNumberThenByTheNameRemembered) {
  // ComputeCommand returns a reference, so the tests compare addresses with this raw pointer. The
  // host keeps the item alive.
  const auto* read_level = dynamic_cast<refhost::CommandItem*>(host_.Find("read_level", ItemKind::Command).get());
  EXPECT_EQ(&host_.ComputeCommand(1), read_level);
  EXPECT_EQ(host_.CommandNames().at(1), "read_level");
  // Number 1 now points to the wrong command. The next call has to notice that write_level does
  // not carry it, search again and put read_level back under 1.
  host_.LearnCommandNames({{1, "write_level"}});
  EXPECT_EQ(&host_.ComputeCommand(1), read_level);
  EXPECT_EQ(host_.CommandNames().at(1), "read_level");
  // The searches above have computed read_level already, so the count is taken here. With the
  // right name remembered, one more call must add exactly one computation.
  const int computed = component_->Count("ComputeCmdAttrs:read_level");
  EXPECT_EQ(&host_.ComputeCommand(1), read_level);
  EXPECT_EQ(component_->Count("ComputeCmdAttrs:read_level"), computed + 1);
  EXPECT_EQ(component_->Count("ComputeCmdAttrs:write_level"), 1);  // only while the learnt name was wrong
  EXPECT_EQ(ErrorOf([&] { host_.ComputeCommand(9); }), host::kNotFound);
}

// SetValue and Value take a name without a kind and mean variables. The names "table" and
// "calibrate" are registered, but as other kinds, so they give kNotFound just as "ghost" does.
TEST_F(HostTest, ValuesAreStoredPerVariable) {
  EXPECT_TRUE(host_.Value("level").IsEmpty());
  host_.SetValue("level", host::Variant(3.25f));
  host_.SetValue("switch", Int(1));
  EXPECT_TRUE(host_.Value("level").Identical(host::Variant(3.25f)));
  EXPECT_TRUE(host_.Value("switch").Identical(Int(1)));
  // The kernel look-up computes the item first, so this also shows that a computation leaves a
  // stored value in place.
  EXPECT_TRUE(host_.Kernel()->Variable(Ref("switch", ItemKind::Variable))->Value().Identical(Int(1)));

  EXPECT_EQ(ErrorOf([&] { host_.SetValue("ghost", Int(1)); }), host::kNotFound);
  EXPECT_EQ(ErrorOf([&] { host_.SetValue("table", Int(1)); }), host::kNotFound);
  EXPECT_EQ(ErrorOf([&] { host_.Value("calibrate"); }), host::kNotFound);
}

// The host returns the component's answer and does not store it in the item. For "level" the item
// does turn invalid, because there the component writes the validity itself.
TEST_F(HostTest, ValidityIsTheComponentsAnswerAndNotWrittenBack) {
  host_.SetValue("switch", Int(0));
  EXPECT_FALSE(host_.ComputeValidity("level", ItemKind::Variable));
  EXPECT_FALSE(host_.Find("level", ItemKind::Variable)->AsVariable()->Validity());  // written by "level"
  // Set as a Long where the first value was an Int: the answer changes with the number for this
  // type too.
  host_.SetValue("switch", host::Variant::Long(1));
  EXPECT_TRUE(host_.ComputeValidity("level", ItemKind::Variable));

  // Answers the component gives without writing them leave the items alone.
  const auto invalid = [](const host::KernelPtr&, const host::ObjectPtr&) { return false; };
  component_->OnValidity("calibrate", invalid);
  component_->OnValidity("switch", invalid);
  EXPECT_FALSE(host_.ComputeValidity("calibrate", ItemKind::Method));
  EXPECT_TRUE(host_.Find("calibrate", ItemKind::Method)->AsMethod()->Validity());
  EXPECT_FALSE(host_.ComputeValidity("switch", ItemKind::Variable));
  // The optional tells unwritten from written. Reading Validity() could not show whether a value
  // had ever been set.
  EXPECT_FALSE(std::dynamic_pointer_cast<refhost::VariableItem>(host_.Find("switch", ItemKind::Variable))
                   ->validity.has_value());
  // The array is registered, so the error is kInvalidArg for a kind without validity and not
  // kNotFound.
  EXPECT_EQ(ErrorOf([&] { host_.ComputeValidity("table", ItemKind::Array); }), host::kInvalidArg);
}

// After computations, values, a method's validity, diagnostics and a method
// context offered, a reset host is as one just built, and computes as it.
TEST_F(HostTest, ResetLeavesTheModelAsBuilt) {
  // A second host with its own component serves as the yardstick, so nothing done to the fixture's
  // host can reach it.
  const auto component = std::make_shared<TestComponent>();
  InstallDevice(*component);
  refhost::Host fresh(component);
  fresh.Build();
  const nlohmann::json built = HostState(fresh);
  // Both hosts must start equal, or the comparison after the reset would prove nothing.
  ASSERT_EQ(HostState(host_), built);

  ComputeAll(host_);
  host_.SetValue("level", host::Variant(3.25f));
  std::dynamic_pointer_cast<refhost::MethodItem>(host_.Find("calibrate", ItemKind::Method))->SetValidity(false);
  const auto model = std::dynamic_pointer_cast<refhost::ComponentModel>(host_.Model());
  model->OfferMethodContexts([](const host::ObjectPtr&, const std::string&) { return host::ObjectPtr(); });
  const nlohmann::json used = HostState(host_);
  // Guards the test itself: if the steps above left no trace in the exported state, the reset
  // would have nothing to undo.
  ASSERT_NE(used, built);
  ASSERT_FALSE(host_.Registry().DiagnosticTexts().Texts().empty());

  host_.Reset();
  EXPECT_EQ(HostState(host_), built);
  // The offered function would have returned an empty pointer without raising, so kFail shows that
  // the reset has dropped it.
  EXPECT_EQ(ErrorOf([&] { model->CreateMethodContext(nullptr, "calibrate"); }), host::kFail);
  // The bindings stay: each item is found, and the commands and relations
  // keep the numbers they were bound with.
  for (const auto& id : fresh.Items()) {
    // The bindings are checked on the concrete classes.
    const auto item = std::dynamic_pointer_cast<refhost::ItemBase>(host_.Find(id.name, id.kind));
    ASSERT_NE(item, nullptr) << id.name;
    EXPECT_EQ(item->BoundName(), id.name);
  }
  EXPECT_TRUE(std::dynamic_pointer_cast<refhost::CommandItem>(host_.Find("read_level", ItemKind::Command))
                  ->bind_arguments.has_value());
  EXPECT_TRUE(std::dynamic_pointer_cast<refhost::UnitRelation>(host_.Find("level_unit", ItemKind::UnitRelation))
                  ->bind_arguments.has_value());

  // Computing both hosts again would bring out anything left over that the state right after the
  // reset does not show, such as transactions still in a command's list.
  ComputeAll(host_);
  ComputeAll(fresh);
  EXPECT_EQ(HostState(host_), HostState(fresh));
}

// The handler runs inside Compute, so its Reset meets a computation under way. ErrorOf takes the
// error there and the computation can go on to its end. The optional stays empty if the handler
// never runs, which fails the comparison with kFail.
TEST_F(HostTest, ResetIsRefusedWhileAnItemIsBeingComputed) {
  std::optional<host::HResult> refused;
  component_->On("switch", [&](const host::KernelPtr&, const host::ComponentModelPtr&, const host::ObjectPtr&) {
    refused = ErrorOf([&] { host_.Reset(); });
  });
  host_.SetValue("level", host::Variant(1.5f));
  host_.Compute("switch", ItemKind::Variable);
  EXPECT_EQ(refused, host::kFail);
  // The refusal must come before anything is cleared, so the value set earlier is still there.
  EXPECT_TRUE(host_.Value("level").Identical(host::Variant(1.5f)));
}

// The error comes from the constructor, before Build could use the missing component.
TEST(HostConstruction, NeedsAComponent) {
  EXPECT_EQ(ErrorOf([] { refhost::Host without(nullptr); }), host::kObjectNotSet);
}

}  // namespace
}  // namespace refhost_test
