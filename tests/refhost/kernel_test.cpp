// The kernel look-ups and the item collection of a built reference host.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "error_of.h"
#include "host_fixture.h"
#include "refhost/framework.h"

namespace refhost_test {
namespace {

using host::ItemKind;

// Turns a null item into a text, so the cases that expect nothing can be compared in the same way
// as names. An item that is not null must be bound, since its reference is used without a check.
std::string NameOf(const host::ModelItemPtr& item) {
  return item ? item->Reference()->Name() : std::string("<Nothing>");
}

// ---- look-ups by reference ----

using KernelLookUp = HostTest;

// Find hands out the registered item as it is, while a kernel look-up first has the component
// compute it. The pointer fetched before the look-up therefore shows the label afterwards. Two
// look-ups outside any computation compute the item twice.
TEST_F(KernelLookUp, ComputesTheItemThroughTheComponentOnEveryLookUp) {
  const auto registered = host_.Find("level", ItemKind::Variable)->AsVariable();
  const auto concrete = std::dynamic_pointer_cast<refhost::VariableItem>(registered);
  ASSERT_FALSE(concrete->label.has_value());  // nothing computed at registration

  const auto found = host_.Kernel()->Variable(Ref("level", ItemKind::Variable));
  EXPECT_EQ(found, registered);
  EXPECT_EQ(concrete->label, "Level|049Fuellstand");
  EXPECT_EQ(component_->Count("ComputeVarAttrs:level"), 1);

  host_.Kernel()->Variable(Ref("level", ItemKind::Variable));
  EXPECT_EQ(component_->Count("ComputeVarAttrs:level"), 2);
}

// The array's elements and the method's label are filled in by the computation, so finding them
// shows that the look-up ran it before returning the item.
TEST_F(KernelLookUp, EachKindIsComputedByItsOwnOperation) {
  auto kernel = host_.Kernel();
  const auto array = kernel->Array(Ref("table", ItemKind::Array));
  ASSERT_NE(array, nullptr);
  ASSERT_NE(array->Elements(), nullptr);
  EXPECT_EQ(array->Elements()->Count(), 4);
  EXPECT_EQ(component_->Count("ComputeArrayAttrs:table"), 1);

  ASSERT_NE(kernel->Collection(Ref("pv_record", ItemKind::Collection)), nullptr);
  EXPECT_EQ(component_->Count("ComputeCollectionAttrs:pv_record"), 1);

  const auto method = kernel->Method(Ref("calibrate", ItemKind::Method));
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<refhost::MethodItem>(method)->label, "Calibrate");
  EXPECT_EQ(component_->Count("ComputeMethodAttrs:calibrate"), 1);
}

// A name that is unknown, or written in another case, gives null, and so does a reference whose
// kind does not fit the method called. Array with "level" as an array fails because that name is
// registered under another kind. These are ordinary answers; a null reference is an error and
// raises.
TEST_F(KernelLookUp, UnregisteredNamesAndOtherKindsGiveNothingWithoutComputing) {
  auto kernel = host_.Kernel();
  EXPECT_EQ(kernel->Variable(Ref("ghost", ItemKind::Variable)), nullptr);
  EXPECT_EQ(kernel->Variable(Ref("Level", ItemKind::Variable)), nullptr);  // case counts
  EXPECT_EQ(kernel->Variable(Ref("table", ItemKind::Array)), nullptr);
  EXPECT_EQ(kernel->Array(Ref("level", ItemKind::Variable)), nullptr);
  EXPECT_EQ(kernel->Array(Ref("level", ItemKind::Array)), nullptr);
  EXPECT_EQ(kernel->Collection(Ref("table", ItemKind::Array)), nullptr);
  EXPECT_EQ(kernel->Method(Ref("read_level", ItemKind::Command)), nullptr);
  // rfind with position 0 can match just at the start of the text, so this asks whether the entry
  // begins with "Compute".
  for (const std::string& call : component_->Calls())
    EXPECT_EQ(call.rfind("Compute", 0), std::string::npos) << call;
  EXPECT_EQ(ErrorOf([&] { kernel->Variable(nullptr); }), host::kObjectNotSet);
}

// ---- array elements and collection members ----

struct ElementCase {
  const char* title;
  host::Variant index;
  // This is the item the element refers to, not the element itself.
  const char* expected;  // name of the item handed out, or "<Nothing>"
  friend void PrintTo(const ElementCase& c, std::ostream* out) { *out << c.title; }
};

class ArrayElementLookUp : public HostTest, public testing::WithParamInterface<ElementCase> {};

// The look-up goes from the index to an element of the array and from there to the registered item
// that the element names. Null can mean that either step found nothing.
TEST_P(ArrayElementLookUp, FindsTheElementWhoseIndexEqualsTheValue) {
  const auto element = host_.Kernel()->ArrayElement(Table(), GetParam().index);
  EXPECT_EQ(NameOf(element), GetParam().expected);
}

// The index is matched by its number, whatever numeric type carries it: Int 1, Long 1 and 1.0 all
// give level. An empty variant counts as 0 and gives unit_code, 1.5 is not rounded, and the text
// "1" is not converted. Index 5 belongs to an element whose target is not registered, while 7
// belongs to none; both give nothing.
INSTANTIATE_TEST_SUITE_P(
    Indices, ArrayElementLookUp,
    testing::Values(ElementCase{"integer", Int(1), "level"},
                    ElementCase{"long", host::Variant::Long(1), "level"},
                    ElementCase{"double", host::Variant(1.0), "level"},
                    ElementCase{"byte", host::Variant(std::uint8_t{2}), "pv_record"},
                    ElementCase{"empty_is_zero", host::Variant(), "unit_code"},
                    ElementCase{"fraction", host::Variant(1.5), "<Nothing>"},
                    ElementCase{"no_such_element", Int(7), "<Nothing>"},
                    ElementCase{"target_not_registered", Int(5), "<Nothing>"},
                    ElementCase{"text_is_no_number", host::Variant("1"), "<Nothing>"}),
    [](const testing::TestParamInfo<ElementCase>& info) { return info.param.title; });

using ElementsAndMembers = HostTest;

TEST_F(ElementsAndMembers, ElementComesBackComputed) {
  const auto element = host_.Kernel()->ArrayElement(Table(), Int(1));
  ASSERT_NE(element, nullptr);
  // A total of one also shows that fetching the table did not compute the items its elements refer
  // to.
  EXPECT_EQ(component_->Count("ComputeVarAttrs:level"), 1);
  EXPECT_EQ(std::dynamic_pointer_cast<refhost::VariableItem>(element)->label,
            "Level|049Fuellstand");
}

// Find does not compute, so this array has no element list yet. The look-up treats that as nothing
// found and raises no error.
TEST_F(ElementsAndMembers, ArrayNotYetComputedHasNoElements) {
  const auto raw = host_.Find("table", ItemKind::Array)->AsArray();
  EXPECT_EQ(host_.Kernel()->ArrayElement(raw, Int(1)), nullptr);
}

// Goes from an array element to a collection and on to its members. Element 2 refers to pv_record,
// which comes back computed, so its members can be looked up. A member name is matched exactly,
// including case and trailing blanks, and the result is the item the member refers to: VALUE gives
// level.
TEST_F(ElementsAndMembers, MemberOfTheCollectionAnElementStandsFor) {
  auto kernel = host_.Kernel();
  const auto record = kernel->ArrayElement(Table(), Int(2));
  ASSERT_NE(record, nullptr);
  const auto collection = record->AsCollection();
  ASSERT_NE(collection, nullptr);
  EXPECT_EQ(NameOf(kernel->CollectionMember(collection, "VALUE")), "level");
  EXPECT_EQ(NameOf(kernel->CollectionMember(collection, "UNIT")), "unit_code");
  EXPECT_EQ(kernel->CollectionMember(collection, "value"), nullptr);   // exact name
  EXPECT_EQ(kernel->CollectionMember(collection, "VALUE "), nullptr);
  EXPECT_EQ(kernel->CollectionMember(collection, "MISSING"), nullptr);
  EXPECT_EQ(kernel->CollectionMember(collection, "GHOST"), nullptr);   // target not registered
}

// A missing element or member is answered with null, but a missing array or collection is a wrong
// call and raises.
TEST_F(ElementsAndMembers, NothingForArrayOrCollectionRaises) {
  auto kernel = host_.Kernel();
  EXPECT_EQ(ErrorOf([&] { kernel->ArrayElement(nullptr, Int(1)); }), host::kObjectNotSet);
  EXPECT_EQ(ErrorOf([&] { kernel->CollectionMember(nullptr, "VALUE"); }), host::kObjectNotSet);
}

// ---- recursion ----

TEST_F(KernelLookUp, ItemLookingItselfUpGetsItselfAsItIs) {
  // Stays empty if the handler never runs, which the comparison with true below would show.
  std::optional<bool> labelled_when_seen;
  host::VariableItemPtr seen;
  component_->On("level", [&](const host::KernelPtr& k, const host::ComponentModelPtr& m,
                              const host::ObjectPtr& item) {
    host::Query<host::VariableItem>(item, "level")->Label("half done");
    // The item is under computation at this point. The look-up must return the same object as far
    // as it is filled in, with the label but not yet the help. Computing it again would enter this
    // handler without end.
    seen = k->Variable(refhost_test::Ref(*m, "level", ItemKind::Variable));
    labelled_when_seen = std::dynamic_pointer_cast<refhost::VariableItem>(seen)->label.has_value();
    host::Query<host::VariableItem>(item, "level")->Help("done");
  });
  const auto level = host_.Kernel()->Variable(Ref("level", ItemKind::Variable));
  EXPECT_EQ(seen, level);
  EXPECT_EQ(labelled_when_seen, true);
  EXPECT_EQ(component_->Count("ComputeVarAttrs:level"), 1);
}

// Looking up level computes unit_code, which looks up level again. That inner look-up finds level
// under way and returns it as it is, so the chain ends with one computation of each.
TEST_F(KernelLookUp, MutualLookUpsEndAfterOneComputationEach) {
  component_->On("level", [](const host::KernelPtr& k, const host::ComponentModelPtr& m,
                             const host::ObjectPtr&) {
    k->Variable(refhost_test::Ref(*m, "unit_code", ItemKind::Variable));
  });
  component_->On("unit_code", [](const host::KernelPtr& k, const host::ComponentModelPtr& m,
                                 const host::ObjectPtr&) {
    k->Variable(refhost_test::Ref(*m, "level", ItemKind::Variable));
  });
  host_.Kernel()->Variable(Ref("level", ItemKind::Variable));
  EXPECT_EQ(component_->Count("ComputeVarAttrs:level"), 1);
  EXPECT_EQ(component_->Count("ComputeVarAttrs:unit_code"), 1);

  // The guard only covers computations under way: the next look-up computes again.
  host_.Kernel()->Variable(Ref("unit_code", ItemKind::Variable));
  // Started from the other end, the same chain runs once more, which takes both counts from 1 to
  // 2.
  EXPECT_EQ(component_->Count("ComputeVarAttrs:unit_code"), 2);
  EXPECT_EQ(component_->Count("ComputeVarAttrs:level"), 2);
}

TEST_F(KernelLookUp, FailedComputationReachesTheCallerAndReleasesTheItem) {
  // The handler captures this by reference, so clearing it later makes the same handler succeed.
  bool fail = true;
  component_->On("level", [&fail](const host::KernelPtr&, const host::ComponentModelPtr&,
                                  const host::ObjectPtr&) {
    if (fail) throw host::Error(host::kFail, "test", "device description fault");
  });
  EXPECT_EQ(ErrorOf([&] { host_.Kernel()->Variable(Ref("level", ItemKind::Variable)); }),
            host::kFail);
  fail = false;
  const auto level = host_.Kernel()->Variable(Ref("level", ItemKind::Variable));
  EXPECT_NE(level, nullptr);
  // The failed run counts as one. A second shows that the item was no longer marked as under way;
  // otherwise the look-up would have returned it without calling the component.
  EXPECT_EQ(component_->Count("ComputeVarAttrs:level"), 2);
}

// ---- look-ups within one computation ----

TEST_F(KernelLookUp, WithinOneComputationEachItemLookedUpIsComputedOnce) {
  int level_labels_seen = 0;
  component_->On("read_level", [&](const host::KernelPtr& k, const host::ComponentModelPtr& m,
                                   const host::ObjectPtr&) {
    for (int i = 0; i < 3; ++i) {
      const auto level = k->Variable(refhost_test::Ref(*m, "level", ItemKind::Variable));
      // Adds 1 if the label is there and 0 if not, so three look-ups that return a computed item
      // make 3.
      level_labels_seen += std::dynamic_pointer_cast<refhost::VariableItem>(level)->label.has_value();
      k->Array(refhost_test::Ref(*m, "table", ItemKind::Array));
    }
  });
  host_.Compute("read_level", ItemKind::Command);
  EXPECT_EQ(level_labels_seen, 3);  // handed out computed every time
  // Three look-ups, one computation: results are reused while the outer computation of read_level
  // runs.
  EXPECT_EQ(component_->Count("ComputeVarAttrs:level"), 1);
  EXPECT_EQ(component_->Count("ComputeArrayAttrs:table"), 1);

  // The next computation computes them afresh, as does a look-up outside one.
  host_.Compute("read_level", ItemKind::Command);
  // The reuse ends with the outer computation. The second run brings the count to 2, and the
  // look-up outside a computation brings it to 3.
  EXPECT_EQ(component_->Count("ComputeVarAttrs:level"), 2);
  host_.Kernel()->Variable(Ref("level", ItemKind::Variable));
  EXPECT_EQ(component_->Count("ComputeVarAttrs:level"), 3);
}

TEST_F(KernelLookUp, WithinOneComputationAnItemWhoseComputationFailedIsComputedAgain) {
  int failures = 1;
  component_->On("level", [&](const host::KernelPtr&, const host::ComponentModelPtr&, const host::ObjectPtr&) {
    // The counter goes from 1 to 0 on the first call, which throws. Later calls find 0 or less and
    // pass.
    if (failures-- > 0) throw host::Error(host::kFail, "test", "device description fault");
  });
  std::vector<bool> found;
  component_->On("switch", [&](const host::KernelPtr& k, const host::ComponentModelPtr& m, const host::ObjectPtr&) {
    for (int i = 0; i < 3; ++i) {
      // The error is caught inside the handler, so the computation of switch carries on and its
      // next look-up still belongs to the same one.
      try {
        found.push_back(k->Variable(refhost_test::Ref(*m, "level", ItemKind::Variable)) != nullptr);
      } catch (const host::Error&) {
        found.push_back(false);
      }
    }
  });
  host_.Compute("switch", ItemKind::Variable);
  // The first look-up fails, the second computes level again because a failed result is not kept,
  // and the third reuses the second. That makes three look-ups but two computations.
  EXPECT_EQ(found, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(component_->Count("ComputeVarAttrs:level"), 2);
}

// Asking for a validity opens a computation of its own. Each of the two questions looks up level
// twice, so four look-ups make two computations: one per question, with nothing carried over to
// the next.
TEST_F(KernelLookUp, AValidityAskedIsOneComputationForItsLookUps) {
  component_->OnValidity("switch", [&](const host::KernelPtr& k, const host::ObjectPtr&) {
    // A validity handler is given no component model, so the reference is made directly.
    const auto ref = std::make_shared<refhost::ItemRef>("level", ItemKind::Variable);
    return k->Variable(ref) != nullptr && k->Variable(ref) != nullptr;
  });
  EXPECT_TRUE(host_.ComputeValidity("switch", ItemKind::Variable));
  EXPECT_TRUE(host_.ComputeValidity("switch", ItemKind::Variable));
  EXPECT_EQ(component_->Count("ComputeVarAttrs:level"), 2);
}

// ---- item collection ----

using Items = HostTest;

// The collection uses the same exact match of name and kind as the kernel look-ups, but answers a
// miss with kNotFound where the kernel gives null.
TEST_F(Items, ItemFindsByNameAndKindAndRaisesForAnythingElse) {
  auto items = host_.Model()->Items();
  EXPECT_EQ(items->Item(Ref("table", ItemKind::Array)), host_.Find("table", ItemKind::Array));
  EXPECT_EQ(ErrorOf([&] { items->Item(Ref("ghost", ItemKind::Variable)); }), host::kNotFound);
  EXPECT_EQ(ErrorOf([&] { items->Item(Ref("table", ItemKind::Variable)); }), host::kNotFound);
  EXPECT_EQ(ErrorOf([&] { items->Item(Ref("TABLE", ItemKind::Array)); }), host::kNotFound);
  EXPECT_EQ(ErrorOf([&] { items->Item(nullptr); }), host::kObjectNotSet);
}

TEST_F(Items, KeepRegistrationOrder) {
  auto items = host_.Model()->Items();
  const auto& expected = TestItems();
  // The loop indexes both sequences by the same number, so their sizes must agree before it
  // starts.
  ASSERT_EQ(items->Count(), static_cast<std::int32_t>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto reference = items->ItemAt(static_cast<std::int32_t>(i))->Reference();
    EXPECT_EQ(reference->Name(), expected[i].name);
    EXPECT_EQ(reference->Kind(), expected[i].kind);
  }
  // Count() is the first index past the end, the smallest one that has to be refused.
  EXPECT_EQ(ErrorOf([&] { items->ItemAt(items->Count()); }), host::kInvalidArg);
}

// An item can be registered only after Bind, because name and kind come from its reference. Null
// and unbound items get different errors, and neither leaves an entry behind.
TEST(ItemCollection, RefusesNothingAndUnboundItems) {
  refhost::ItemCollection items;
  EXPECT_EQ(ErrorOf([&] { items.Add(nullptr); }), host::kObjectNotSet);
  refhost::ObjectFactory factory;
  EXPECT_EQ(ErrorOf([&] { items.Add(factory.CreateMenuItem()->AsModelItem()); }),
            host::kInvalidArg);
  EXPECT_EQ(items.Count(), 0);
}

TEST(ItemCollection, FirstOfTwoEqualRegistrationsIsFound) {
  refhost::ItemCollection items;
  refhost::ObjectFactory factory;
  auto reference = std::make_shared<refhost::ItemRef>("tag", ItemKind::Variable);
  auto first = factory.CreateVariableItem();
  first->Bind(reference);
  auto second = factory.CreateVariableItem();
  second->Bind(reference);
  items.Add(first->AsModelItem());
  items.Add(second->AsModelItem());
  // The second registration is accepted and counted, yet a look-up by name and kind reaches the
  // first. The duplicate remains reachable by its position.
  EXPECT_EQ(items.Count(), 2);
  EXPECT_EQ(items.Item(reference)->AsVariable(), first);
}

// Nothing was offered to this model, so the call must raise. The error is caught by hand because
// its text is checked as well as its number, and FAIL covers a call that returns normally.
TEST(ComponentModel, MethodContextIsNotOfferedYet) {
  refhost::ComponentModel model;
  try {
    model.CreateMethodContext(nullptr, "calibrate");
    FAIL() << "a method context was created";
  } catch (const host::Error& error) {
    EXPECT_EQ(error.Number(), host::kFail);
    // Looks for the phrase inside the description, so other text may stand around it.
    EXPECT_NE(error.Description().find("method services are not available in this host"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace refhost_test
