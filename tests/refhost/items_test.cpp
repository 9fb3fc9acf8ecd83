/*
 * Checks the host's items, flag sets, variable types and references as single objects, with no
 * host or component behind them. An ObjectFactory or a plain constructor supplies the object, the
 * test writes through its setters, and the result is read back through getters or the public
 * fields. Those fields are often optionals, so a test can tell a value never written from one
 * written as false or as Nothing. Two parameterized suites run one set of checks over several item
 * kinds. Refused calls are compared by error number, in places followed by a check that the
 * earlier content is still there.
 */
#include "refhost/items.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "error_of.h"
#include "refhost/framework.h"

namespace {

using refhost_test::ErrorOf;

// Makes a new reference on each call, so items bound through separate calls never share one.
host::ItemRefPtr Ref(const std::string& name, host::ItemKind kind) {
  return std::make_shared<refhost::ItemRef>(name, kind);
}

// ---- flags ----

struct FlagCase {
  // Used as the test name too, so it must be unique and a valid identifier part.
  const char* title;
  // The item made here is a temporary and is gone when the call returns. The returned pointer has
  // to keep the flag set usable on its own.
  std::function<host::FlagSetPtr(refhost::ObjectFactory&)> flags;
  std::int32_t count;
  friend void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.title; }
};

class ClassFlags : public testing::TestWithParam<FlagCase> {};

TEST_P(ClassFlags, HoldExactlyTheirNumberOfFlags) {
  refhost::ObjectFactory factory;
  const host::FlagSetPtr flags = GetParam().flags(factory);
  // The valid indices run from 0 to count - 1: with 13 flags, 12 is the last one, and 13 and -1
  // are refused.
  const std::int32_t last = GetParam().count - 1;
  for (std::int32_t i = 0; i <= last; ++i) EXPECT_FALSE(flags->Flag(i)) << i;
  flags->Flag(last, true);
  EXPECT_TRUE(flags->Flag(last));
  // The neighbour stays clear, so a write touches the one flag it names.
  EXPECT_FALSE(flags->Flag(last - 1));
  EXPECT_EQ(ErrorOf([&] { flags->Flag(last + 1, true); }), host::kInvalidArg);
  // Reading past the end is refused like writing, so a wrong index does not pass for a cleared
  // flag.
  EXPECT_EQ(ErrorOf([&] { flags->Flag(last + 1); }), host::kInvalidArg);
  EXPECT_EQ(ErrorOf([&] { flags->Flag(-1, false); }), host::kInvalidArg);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ClassFlags,
    testing::Values(
        FlagCase{"variable", [](refhost::ObjectFactory& f) { return f.CreateVariableItem()->ClassFlags(); }, 13},
        FlagCase{"method", [](refhost::ObjectFactory& f) { return f.CreateMethodItem()->ClassFlags(); }, 11}),
    [](const testing::TestParamInfo<FlagCase>& info) { return info.param.title; });

// Written() records that a write took place, whatever its value: clearing flag 3, which was clear
// already, is enough. SetIndices() lists the set flags in ascending order, so setting 9 and then 7
// gives 7, 9.
TEST(FlagSet, RemembersBeingWrittenEvenWhenOnlyCleared) {
  refhost::FlagSet flags(13);
  EXPECT_FALSE(flags.Written());
  flags.Flag(3, false);
  EXPECT_TRUE(flags.Written());
  EXPECT_TRUE(flags.SetIndices().empty());
  flags.Flag(9, true);
  flags.Flag(7, true);
  EXPECT_EQ(flags.SetIndices(), (std::vector<std::int32_t>{7, 9}));
}

// ---- enumerations ----

host::EnumEntryPtr Entry(std::int32_t value, const std::string& description) {
  auto entry = std::make_shared<refhost::EnumEntry>();
  entry->Value(value);
  entry->Description(description);
  return entry;
}

// The values go in as 2, 1, 3, so insertion order differs from sorted order. Adding 1 and 2 again
// must swap the entries at positions 1 and 0. Removing and appending would move them behind 3.
TEST(VariableType, EnumEntryForAPresentValueReplacesItInPlace) {
  refhost::VariableType type;
  type.AddEnumEntry(2, Entry(2, "two"));
  type.AddEnumEntry(1, Entry(1, "one"));
  type.AddEnumEntry(3, Entry(3, "three"));
  // A second computation adds the same values again with new entries.
  const auto replacement = Entry(1, "one again");
  type.AddEnumEntry(1, replacement);
  type.AddEnumEntry(2, Entry(2, "two again"));

  ASSERT_EQ(type.enum_entries.size(), 3u);
  EXPECT_EQ(type.enum_entries[0].first, 2);
  EXPECT_EQ(type.enum_entries[1].first, 1);
  EXPECT_EQ(type.enum_entries[2].first, 3);
  EXPECT_EQ(type.EnumEntry(1), replacement);
  EXPECT_EQ(type.EnumEntry(2)->Description(), "two again");
  EXPECT_EQ(type.EnumEntry(3)->Description(), "three");
  // An absent value gives null and raises nothing, so callers have to check the result.
  EXPECT_EQ(type.EnumEntry(4), nullptr);
}

TEST(VariableType, BitEntriesAreHeldOncePerBitInFirstInsertionOrder) {
  refhost::VariableType type;
  // Two runs stand for computing the same variable twice. The second adds 128, 64 and 1 again and
  // must leave three entries, with 128 still first and 1 last.
  for (int run = 0; run < 2; ++run)
    for (std::int32_t bit : {128, 64, 1}) type.AddBitEnumEntry(bit, std::make_shared<refhost::BitEnumEntry>());
  ASSERT_EQ(type.bit_enum_entries.size(), 3u);
  EXPECT_EQ(type.bit_enum_entries[0].first, 128);
  EXPECT_EQ(type.bit_enum_entries[2].first, 1);
  // Bit 2 is not in the list yet, so the refusal is about the null entry and not about a
  // duplicate.
  EXPECT_EQ(ErrorOf([&] { type.AddBitEnumEntry(2, nullptr); }), host::kObjectNotSet);
  EXPECT_EQ(ErrorOf([&] { type.AddEnumEntry(2, nullptr); }), host::kObjectNotSet);
}

// ---- new items ----

TEST(NewItems, VariablesHaveATypeOfTheirOwnAnEmptyValueAndAreValid) {
  refhost::ObjectFactory factory;
  const auto first = factory.CreateVariableItem();
  const auto second = factory.CreateVariableItem();
  ASSERT_NE(first->Type(), nullptr);
  // A shared type would let the enumeration of one variable show up in another.
  EXPECT_NE(first->Type(), second->Type());
  EXPECT_TRUE(first->Value().IsEmpty());
  EXPECT_TRUE(first->Validity());

  // Installing a new type replaces the old one; Nothing is refused.
  const auto type = factory.CreateVariableType();
  first->Type(type);
  EXPECT_EQ(first->Type(), type);
  EXPECT_EQ(ErrorOf([&] { first->Type(nullptr); }), host::kObjectNotSet);
  // The refused call changes nothing: the type installed before it is still there.
  EXPECT_EQ(first->Type(), type);

  EXPECT_TRUE(factory.CreateMethodItem()->Validity());
}

TEST(NewItems, CommandsOwnTheirTransactionList) {
  refhost::ObjectFactory factory;
  const auto command = factory.CreateCommandItem();
  const auto transactions = command->Transactions();
  ASSERT_NE(transactions, nullptr);
  EXPECT_EQ(transactions->Count(), 0);
  transactions->Append(factory.CreateTransaction());
  // Transactions() hands out the command's own list and no copy, so what was appended through the
  // earlier pointer is seen here.
  EXPECT_EQ(command->Transactions(), transactions);
  EXPECT_EQ(command->Transactions()->Count(), 1);
  // The first list is still held here, so a different address really means a different list.
  EXPECT_NE(factory.CreateCommandItem()->Transactions(), transactions);
}

// Each handling has its own optional. Writing Read leaves Write without a value, which is not the
// same as Write set to false. The index 2 names neither of them and is refused.
TEST(NewItems, HandlingTakesOnlyWriteAndRead) {
  refhost::VariableItem variable;
  variable.Handling(refhost::kHandlingRead, true);
  EXPECT_FALSE(variable.handling[refhost::kHandlingWrite].has_value());
  EXPECT_EQ(variable.handling[refhost::kHandlingRead], true);
  EXPECT_EQ(ErrorOf([&] { variable.Handling(2, true); }), host::kInvalidArg);
}

// ---- model views ----

struct ViewCase {
  const char* title;
  // Creates an item, binds it to the given reference and returns it as a model item. The binding
  // is needed because the test reads name and kind back from the item.
  std::function<host::ModelItemPtr(refhost::ObjectFactory&, const host::ItemRefPtr&)> make;
  host::ItemKind kind;
  // Tells which of the four typed views must be non-null. Commands, menus and both relations have
  // none of these, so their rows are false throughout.
  bool variable, method, array, collection;
  friend void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.title; }
};

class ModelViews : public testing::TestWithParam<ViewCase> {};

TEST_P(ModelViews, OfferOnlyTheViewOfTheirOwnKind) {
  refhost::ObjectFactory factory;
  const ViewCase& c = GetParam();
  const host::ModelItemPtr item = c.make(factory, Ref(c.title, c.kind));
  ASSERT_NE(item, nullptr);
  // Comparing with the expected bool checks both directions: the view of the item's own kind is
  // there and the views of other kinds are null.
  EXPECT_EQ(item->AsVariable() != nullptr, c.variable);
  EXPECT_EQ(item->AsMethod() != nullptr, c.method);
  EXPECT_EQ(item->AsArray() != nullptr, c.array);
  EXPECT_EQ(item->AsCollection() != nullptr, c.collection);
  ASSERT_NE(item->Reference(), nullptr);
  EXPECT_EQ(item->Reference()->Name(), c.title);
  EXPECT_EQ(item->Reference()->Kind(), c.kind);
}

// The template lets each lambda keep its own type until it is turned into the std::function field.
// The four bools come in the order variable, method, array, collection.
template <class Make>
ViewCase View(const char* title, host::ItemKind kind, Make make, bool v, bool m, bool a, bool c) {
  return ViewCase{title, make, kind, v, m, a, c};
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ModelViews,
    testing::Values(
        View("variable", host::ItemKind::Variable,
             [](refhost::ObjectFactory& f, const host::ItemRefPtr& r) {
               auto i = f.CreateVariableItem(); i->Bind(r); return i->AsModelItem(); },
             true, false, false, false),
        View("command", host::ItemKind::Command,
             [](refhost::ObjectFactory& f, const host::ItemRefPtr& r) {
               // Commands and relations are bound with two further numbers. Zero will do here, as
               // the checks read neither of them.
               auto i = f.CreateCommandItem(); i->Bind(r, 0, 0); return i->AsModelItem(); },
             false, false, false, false),
        View("menu", host::ItemKind::Menu,
             [](refhost::ObjectFactory& f, const host::ItemRefPtr& r) {
               auto i = f.CreateMenuItem(); i->Bind(r); return i->AsModelItem(); },
             false, false, false, false),
        View("method", host::ItemKind::Method,
             [](refhost::ObjectFactory& f, const host::ItemRefPtr& r) {
               auto i = f.CreateMethodItem(); i->Bind(r); return i->AsModelItem(); },
             false, true, false, false),
        View("refresh", host::ItemKind::RefreshRelation,
             [](refhost::ObjectFactory& f, const host::ItemRefPtr& r) {
               auto i = f.CreateRefreshRelation(); i->Bind(r, 0, 0); return i->AsModelItem(); },
             false, false, false, false),
        View("unit", host::ItemKind::UnitRelation,
             [](refhost::ObjectFactory& f, const host::ItemRefPtr& r) {
               auto i = f.CreateUnitRelation(); i->Bind(r, 0, 0); return i->AsModelItem(); },
             false, false, false, false),
        View("array", host::ItemKind::Array,
             [](refhost::ObjectFactory& f, const host::ItemRefPtr& r) {
               auto i = f.CreateArrayItem(); i->Bind(r); return i->AsModelItem(); },
             false, false, true, false),
        View("collection", host::ItemKind::Collection,
             [](refhost::ObjectFactory& f, const host::ItemRefPtr& r) {
               auto i = f.CreateCollectionItem(); i->Bind(r); return i->AsModelItem(); },
             false, false, false, true)),
    [](const testing::TestParamInfo<ViewCase>& info) { return info.param.title; });

// The view is the item itself and no wrapper, so what is written through one is seen through the
// other.
TEST(ModelViews, TypedViewIsTheSameObject) {
  refhost::ObjectFactory factory;
  const auto variable = factory.CreateVariableItem();
  variable->Bind(Ref("level", host::ItemKind::Variable));
  EXPECT_EQ(variable->AsModelItem()->AsVariable(), variable);
  EXPECT_EQ(ErrorOf([&] { variable->Bind(nullptr); }), host::kObjectNotSet);
}

// ---- references ----

TEST(References, AttributesKeepTheReferenceTheyWereGiven) {
  // The component may reuse one ItemRef for several calls.
  refhost::ObjectFactory factory;
  const auto reference = factory.CreateItemRef();
  reference->Assign("level", host::ItemKind::Variable);
  const auto variable = factory.CreateVariableItem();
  variable->Bind(reference);
  refhost::DataItem data;
  data.Reference(reference);
  // Changes the object both calls received. Had Bind or DataItem kept the pointer, the name would
  // now read "other", so each must hold a reference of its own.
  reference->Assign("other", host::ItemKind::Menu);

  EXPECT_EQ(variable->AsModelItem()->Reference()->Name(), "level");
  // Stops the test before the optional is dereferenced below.
  ASSERT_TRUE(data.reference.has_value());
  EXPECT_EQ((*data.reference)->Name(), "level");
  EXPECT_EQ((*data.reference)->Kind(), host::ItemKind::Variable);
}

// A reference counts as empty if it is null, was never assigned or has an empty name, even when a
// kind is given. The fields keep a further distinction: Reference(nullptr) leaves an optional that
// holds a null pointer, while an untouched entry has an optional without a value.
TEST(References, EmptyMeansNothingUnassignedOrNamelessAndStaysApartFromUnwritten) {
  EXPECT_TRUE(refhost::ItemRef::IsEmpty(nullptr));
  EXPECT_TRUE(refhost::ItemRef::IsEmpty(std::make_shared<refhost::ItemRef>()));
  EXPECT_TRUE(refhost::ItemRef::IsEmpty(Ref("", host::ItemKind::Variable)));
  EXPECT_FALSE(refhost::ItemRef::IsEmpty(Ref("tag", host::ItemKind::Variable)));

  refhost::MenuEntry written_nothing;
  written_nothing.Reference(nullptr);
  refhost::MenuEntry unwritten;
  EXPECT_TRUE(written_nothing.reference.has_value());
  EXPECT_EQ(*written_nothing.reference, nullptr);
  EXPECT_FALSE(unwritten.reference.has_value());
}

}  // namespace
