#include "refhost/recording.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "host/method_context.h"
#include "refhost/whole_number.h"

namespace refhost {

namespace {

// What the component is handed in place of a host object while recording:
// it records each call and forwards it to the host's object. Objects are
// unwrapped again before they reach the host, so the host only ever sees
// its own objects.
class Proxy {
 public:
  virtual ~Proxy() = default;
  virtual host::ObjectPtr InnerObject() const = 0;
  // How the log names the object: its id ("VariableType#3"), or the
  // reference of a bound item or an assigned ItemRef.
  virtual std::string Text() const = 0;
};

// The host's object behind a recording view; anything else as it is.
template <class T>
std::shared_ptr<T> Unwrap(const std::shared_ptr<T>& object) {
  if (const auto* proxy = dynamic_cast<const Proxy*>(object.get()))
    return std::dynamic_pointer_cast<T>(proxy->InnerObject());
  return object;
}
template <class T>
const T& Unwrap(const T& value) {
  return value;
}

}  // namespace

// ---- texts ----

std::string KindText(host::ItemKind kind) {
  switch (kind) {
    case host::ItemKind::Variable: return "Variable";
    case host::ItemKind::Command: return "Command";
    case host::ItemKind::Menu: return "Menu";
    case host::ItemKind::EditDisplay: return "EditDisplay";
    case host::ItemKind::Method: return "Method";
    case host::ItemKind::RefreshRelation: return "RefreshRelation";
    case host::ItemKind::UnitRelation: return "UnitRelation";
    case host::ItemKind::Array: return "Array";
    case host::ItemKind::Collection: return "Collection";
  }
  return "kind " + std::to_string(static_cast<int>(kind));
}

std::string ReferenceText(const host::ItemRefPtr& given) {
  const host::ItemRefPtr reference = Unwrap(given);
  if (!reference) return "Nothing";
  return reference->Name() + " (" + KindText(reference->Kind()) + ")";
}

std::string VariantText(const host::Variant& value) {
  using Type = host::Variant::Type;
  const std::string type = host::Variant::TypeName(value.GetType());
  switch (value.GetType()) {
    case Type::Empty:
    case Type::Object: return type;
    case Type::Byte: return type + " " + std::to_string(value.AsByte());
    case Type::Integer: return type + " " + std::to_string(value.AsInteger());
    case Type::Long: return type + " " + std::to_string(value.AsLong());
    case Type::Single:
    case Type::Double: {
      char text[32];
      std::snprintf(text, sizeof text, "%.17g", value.ToNumber());
      return type + " " + text;
    }
    case Type::Boolean: return type + (value.AsBoolean() ? " true" : " false");
    case Type::String: return type + " \"" + value.AsString() + "\"";
  }
  return type;
}

namespace {

std::string ObjectText(const host::ObjectPtr& object) {
  if (!object) return "Nothing";
  if (const auto* proxy = dynamic_cast<const Proxy*>(object.get())) return proxy->Text();
  if (const auto item = std::dynamic_pointer_cast<host::ModelItem>(object)) {
    const host::ItemRefPtr reference = item->Reference();
    return reference ? ReferenceText(reference) : "unbound item";
  }
  if (const auto reference = std::dynamic_pointer_cast<host::ItemRef>(object))
    return ReferenceText(reference);
  return "object";
}

std::string ResultNumber(host::HResult number) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(number));
  return text;
}

// The name of the item behind a typed view, for look-up keys; empty when
// there is none.
template <class P>
std::string ItemName(const P& given) {
  const P item = Unwrap(given);
  if (!item) return {};
  const host::ModelItemPtr model_item = item->AsModelItem();
  const host::ItemRefPtr reference = model_item ? model_item->Reference() : nullptr;
  return reference ? reference->Name() : std::string();
}

// An array index as look-up keys write it: a whole number (Empty is 0),
// otherwise the variant's text.
std::string IndexKey(const host::Variant& index) {
  if (index.IsNumeric())
    if (const std::optional<long long> whole = WholeNumber<long long>(index.ToNumber()))
      return std::to_string(*whole);
  return VariantText(index);
}

// Texts of arguments and answers: numbers as they are, texts quoted,
// variants with their subtype, objects by their id or reference.
std::string Text(const std::string& text) { return "\"" + text + "\""; }
std::string Text(bool value) { return value ? "true" : "false"; }
std::string Text(std::int32_t number) { return std::to_string(number); }
std::string Text(std::int16_t number) { return std::to_string(number); }
std::string Text(host::ItemKind kind) { return KindText(kind); }
std::string Text(const host::Variant& value) { return VariantText(value); }
template <class E>
  requires std::is_enum_v<E>
std::string Text(E value) {
  return std::to_string(static_cast<long long>(value));
}
template <class T>
std::string Text(const std::shared_ptr<T>& object) {
  return ObjectText(object);
}
template <class... A>
std::string Args(const A&... arguments) {
  std::string out;
  bool first = true;
  ((out += (first ? "" : ", ") + Text(arguments), first = false), ...);
  return out;
}

// Records one call around `call`; `describe` turns its answer into text.
template <class F, class D>
auto Record(Recorder& recorder, const char* interface, const char* operation,
            std::string arguments, F&& call, D&& describe, std::string object = {}) {
  const std::size_t at =
      recorder.Enter(interface, operation, std::move(arguments), std::move(object));
  try {
    if constexpr (std::is_void_v<decltype(call())>) {
      call();
      recorder.Leave(at, "");
    } else {
      auto result = call();
      recorder.Leave(at, describe(result));
      return result;
    }
  } catch (const host::Error& error) {
    recorder.Raised(at, ResultNumber(error.Number()) + ": " + error.Description());
    throw;
  } catch (const std::exception& error) {
    recorder.Raised(at, error.what());
    throw;
  }
}

const auto kObject = [](const auto& object) { return ObjectText(object); };
const auto kNone = [](const auto&) { return std::string(); };
const auto kNumber = [](std::int32_t number) { return std::to_string(number); };

const auto kAny = [](const auto& value) { return Text(value); };

// The recording view of a host object, made on its first appearance and kept
// as long as the object lives (refhost::Recorder names it); Nothing, objects
// of no recorded interface and views themselves come back unchanged.
template <class T>
std::shared_ptr<T> View(const std::shared_ptr<T>& inner, const std::shared_ptr<Recorder>& recorder);

template <class T>
const T& View(const T& value, const std::shared_ptr<Recorder>&) {
  return value;
}

// The part every view shares: the host's object, the log and the id.
template <class I>
class ProxyOf : public I, public Proxy {
 public:
  ProxyOf(const char* interface, std::shared_ptr<I> inner, std::shared_ptr<Recorder> recorder,
          std::string id)
      : interface_(interface),
        inner_(std::move(inner)),
        recorder_(std::move(recorder)),
        id_(std::move(id)) {}

  host::ObjectPtr InnerObject() const override { return inner_; }
  std::string Text() const override { return id_; }

 protected:
  template <class F>
  auto Call(const char* operation, std::string arguments, F&& call) const {
    return Record(*recorder_, interface_, operation, std::move(arguments), std::forward<F>(call),
                  kAny, Text());
  }
  template <class T>
  decltype(auto) Out(const T& value) const {
    return View(value, recorder_);
  }

  const char* interface_;
  std::shared_ptr<I> inner_;
  std::shared_ptr<Recorder> recorder_;
  std::string id_;
};

// Forwarding operations: V for those without an answer, R for those with
// one (C: const); objects in arguments are unwrapped, objects in answers get
// their view.
#define KTX_V1(Op, T1)                                                                    \
  void Op(T1 a) override {                                                                \
    this->Call(#Op, Args(a), [&] { this->inner_->Op(Unwrap(a)); });                       \
  }
#define KTX_V2(Op, T1, T2)                                                                \
  void Op(T1 a, T2 b) override {                                                          \
    this->Call(#Op, Args(a, b), [&] { this->inner_->Op(Unwrap(a), Unwrap(b)); });         \
  }
#define KTX_V3(Op, T1, T2, T3)                                                            \
  void Op(T1 a, T2 b, T3 c) override {                                                    \
    this->Call(#Op, Args(a, b, c), [&] { this->inner_->Op(Unwrap(a), Unwrap(b), c); });   \
  }
#define KTX_R0(R, Op)                                                                     \
  R Op() override {                                                                       \
    return this->Call(#Op, "", [&]() -> R { return this->Out(this->inner_->Op()); });     \
  }
#define KTX_R0C(R, Op)                                                                    \
  R Op() const override {                                                                 \
    return this->Call(#Op, "", [&]() -> R { return this->Out(this->inner_->Op()); });     \
  }
#define KTX_R1C(R, Op, T1)                                                                \
  R Op(T1 a) const override {                                                             \
    return this->Call(#Op, Args(a), [&]() -> R { return this->Out(this->inner_->Op(a)); }); \
  }
#define KTX_PROXY(Class, Interface)                                                       \
  Class(std::shared_ptr<host::Interface> inner, std::shared_ptr<Recorder> recorder,       \
        std::string id)                                                                   \
      : ProxyOf(#Interface, std::move(inner), std::move(recorder), std::move(id)) {}

// ---- attribute objects ----

class ItemRefProxy final : public ProxyOf<host::ItemRef> {
 public:
  KTX_PROXY(ItemRefProxy, ItemRef)
  KTX_V2(Assign, const std::string&, host::ItemKind)
  KTX_R0C(std::string, Name)
  KTX_R0C(host::ItemKind, Kind)
  // An assigned reference reads as the name and kind it holds.
  std::string Text() const override {
    return inner_->Name().empty() ? id_ : ReferenceText(inner_);
  }
};

class FlagSetProxy final : public ProxyOf<host::FlagSet> {
 public:
  KTX_PROXY(FlagSetProxy, FlagSet)
  KTX_V2(Flag, std::int32_t, bool)
  KTX_R1C(bool, Flag, std::int32_t)
};

class EnumEntryProxy final : public ProxyOf<host::EnumEntry> {
 public:
  KTX_PROXY(EnumEntryProxy, EnumEntry)
  KTX_V1(Value, std::int32_t)
  KTX_R0C(std::int32_t, Value)
  KTX_V1(Description, const std::string&)
  KTX_R0C(std::string, Description)
  KTX_V1(Help, const std::string&)
};

class OutputClassProxy final : public ProxyOf<host::OutputClass> {
 public:
  KTX_PROXY(OutputClassProxy, OutputClass)
  KTX_V1(Kind, std::int32_t)
  KTX_V2(Flag, std::int32_t, bool)
};

class StatusClassSetProxy final : public ProxyOf<host::StatusClassSet> {
 public:
  KTX_PROXY(StatusClassSetProxy, StatusClassSet)
  KTX_V2(Flag, std::int32_t, bool)
  KTX_V1(OutputClasses, const host::OutputClassListPtr&)
};

class BitEnumEntryProxy final : public ProxyOf<host::BitEnumEntry> {
 public:
  KTX_PROXY(BitEnumEntryProxy, BitEnumEntry)
  KTX_V1(Value, std::int32_t)
  KTX_V1(Description, const std::string&)
  KTX_V1(Help, const std::string&)
  KTX_V1(Actions, const host::ItemRefListPtr&)
  KTX_V1(ClassFlags, const host::FlagSetPtr&)
  KTX_V1(StatusClasses, const host::StatusClassSetPtr&)
};

class VariableTypeProxy final : public ProxyOf<host::VariableType> {
 public:
  KTX_PROXY(VariableTypeProxy, VariableType)
  KTX_V1(Kind, std::int32_t)
  KTX_V1(Size, std::int16_t)
  KTX_V1(ScalingFactor, const host::Variant&)
  KTX_V1(DisplayFormat, const std::string&)
  KTX_V1(EditFormat, const std::string&)
  KTX_V1(ArithmeticFlag, std::int16_t)
  KTX_V2(MinValue, std::int32_t, const host::Variant&)
  KTX_V2(MaxValue, std::int32_t, const host::Variant&)
  KTX_V1(MaxEnumValue, std::int32_t)
  KTX_V1(MaxBitValue, std::int32_t)
  KTX_V2(AddEnumEntry, std::int32_t, const host::EnumEntryPtr&)
  KTX_V2(AddBitEnumEntry, std::int32_t, const host::BitEnumEntryPtr&)
  KTX_R1C(host::EnumEntryPtr, EnumEntry, std::int32_t)
  KTX_V1(IndexedArray, const host::ArrayItemPtr&)
  KTX_V1(IndexValues, const host::IndexValueListPtr&)
};

class DataItemProxy final : public ProxyOf<host::DataItem> {
 public:
  KTX_PROXY(DataItemProxy, DataItem)
  KTX_V1(Type, host::DataItemType)
  KTX_V1(Reference, const host::ItemRefPtr&)
  KTX_V1(ConstantValue, const host::Variant&)
  KTX_V1(Mask, std::int32_t)
  KTX_V1(IsIndex, bool)
  KTX_V1(IsInfo, bool)
};

class TransactionProxy final : public ProxyOf<host::Transaction> {
 public:
  KTX_PROXY(TransactionProxy, Transaction)
  KTX_V1(Number, std::int32_t)
  KTX_V1(RequestItems, const host::DataItemListPtr&)
  KTX_V1(ReplyItems, const host::DataItemListPtr&)
};

class ResponseCodeProxy final : public ProxyOf<host::ResponseCode> {
 public:
  KTX_PROXY(ResponseCodeProxy, ResponseCode)
  KTX_V1(Value, std::int32_t)
  KTX_V1(Type, host::ResponseCodeType)
  KTX_V1(Description, const std::string&)
  KTX_V1(Help, const std::string&)
};

class MenuEntryProxy final : public ProxyOf<host::MenuEntry> {
 public:
  KTX_PROXY(MenuEntryProxy, MenuEntry)
  KTX_V1(Reference, const host::ItemRefPtr&)
  KTX_V2(Qualifier, std::int32_t, bool)
};

class ArrayElementProxy final : public ProxyOf<host::ArrayElement> {
 public:
  KTX_PROXY(ArrayElementProxy, ArrayElement)
  KTX_V1(Index, std::int16_t)
  KTX_R0C(std::int16_t, Index)
  KTX_V1(Reference, const host::ItemRefPtr&)
  KTX_V1(Description, const std::string&)
  KTX_V1(Help, const std::string&)
};

class CollectionMemberProxy final : public ProxyOf<host::CollectionMember> {
 public:
  KTX_PROXY(CollectionMemberProxy, CollectionMember)
  KTX_V1(Name, const std::string&)
  KTX_V1(Reference, const host::ItemRefPtr&)
  KTX_V1(Description, const std::string&)
  KTX_V1(Help, const std::string&)
};

class IndexValueListProxy final : public ProxyOf<host::IndexValueList> {
 public:
  KTX_PROXY(IndexValueListProxy, IndexValueList)
  KTX_V1(Add, const host::Variant&)
  KTX_R0C(std::int32_t, Count)
  KTX_R1C(host::Variant, Item, std::int32_t)
};

template <class T>
class ListProxy final : public ProxyOf<host::List<T>> {
 public:
  ListProxy(const char* interface, std::shared_ptr<host::List<T>> inner,
            std::shared_ptr<Recorder> recorder, std::string id)
      : ProxyOf<host::List<T>>(interface, std::move(inner), std::move(recorder), std::move(id)) {}
  KTX_V3(Add, const std::shared_ptr<T>&, std::int32_t, std::int32_t)
  KTX_R0C(std::int32_t, Count)
  KTX_R1C(std::shared_ptr<T>, Item, std::int32_t)
};

// ---- registered items: the typed interface and the ModelItem view ----

template <class I>
class ItemProxy : public ProxyOf<I>, public host::ModelItem {
 public:
  ItemProxy(const char* interface, std::shared_ptr<I> inner, std::shared_ptr<Recorder> recorder,
            std::string id)
      : ProxyOf<I>(interface, inner, std::move(recorder), std::move(id)),
        model_(std::dynamic_pointer_cast<host::ModelItem>(inner)) {}

  // A bound item reads as its reference.
  std::string Text() const override {
    const host::ItemRefPtr reference = model_ ? model_->Reference() : nullptr;
    return reference ? ReferenceText(reference) : this->id_;
  }

  host::ItemRefPtr Reference() const override { return Model("Reference", &host::ModelItem::Reference); }
  host::VariableItemPtr AsVariable() const override { return Model("AsVariable", &host::ModelItem::AsVariable); }
  host::MethodItemPtr AsMethod() const override { return Model("AsMethod", &host::ModelItem::AsMethod); }
  host::ArrayItemPtr AsArray() const override { return Model("AsArray", &host::ModelItem::AsArray); }
  host::CollectionItemPtr AsCollection() const override {
    return Model("AsCollection", &host::ModelItem::AsCollection);
  }
  host::ModelItemPtr AsModelItem() override {
    return this->Call("AsModelItem", "",
                      [&]() -> host::ModelItemPtr { return this->Out(this->inner_->AsModelItem()); });
  }

 private:
  template <class R>
  std::shared_ptr<R> Model(const char* operation,
                           std::shared_ptr<R> (host::ModelItem::*get)() const) const {
    return Record(*this->recorder_, "ModelItem", operation, "",
                  [&]() -> std::shared_ptr<R> {
                    host::Require(model_, "ModelItem");
                    return this->Out(((*model_).*get)());
                  },
                  kAny, Text());
  }

  host::ModelItemPtr model_;
};

#define KTX_ITEM(Class, Interface)                                                        \
  Class(std::shared_ptr<host::Interface> inner, std::shared_ptr<Recorder> recorder,       \
        std::string id)                                                                   \
      : ItemProxy(#Interface, std::move(inner), std::move(recorder), std::move(id)) {}

class VariableItemProxy final : public ItemProxy<host::VariableItem> {
 public:
  KTX_ITEM(VariableItemProxy, VariableItem)
  KTX_V1(Bind, const host::ItemRefPtr&)
  KTX_V1(Label, const std::string&)
  KTX_V1(Help, const std::string&)
  KTX_R0(host::FlagSetPtr, ClassFlags)
  KTX_V2(Handling, std::int32_t, bool)
  KTX_R0(host::VariableTypePtr, Type)
  KTX_V1(Type, const host::VariableTypePtr&)
  KTX_V1(ConstantUnit, const std::string&)
  KTX_V3(PreEditActions, const host::ItemRefListPtr&, std::int32_t, std::int32_t)
  KTX_V3(PostEditActions, const host::ItemRefListPtr&, std::int32_t, std::int32_t)
  KTX_V3(PostReadActions, const host::ItemRefListPtr&, std::int32_t, std::int32_t)
  KTX_V3(PostWriteActions, const host::ItemRefListPtr&, std::int32_t, std::int32_t)
  KTX_R0C(bool, Validity)
  KTX_V1(Validity, bool)
  KTX_R0C(host::Variant, Value)
};

class CommandItemProxy final : public ItemProxy<host::CommandItem> {
 public:
  KTX_ITEM(CommandItemProxy, CommandItem)
  KTX_V3(Bind, const host::ItemRefPtr&, std::int32_t, std::int32_t)
  KTX_V1(Number, std::int32_t)
  KTX_V1(Operation, host::CommandOperation)
  KTX_R0(host::TransactionListPtr, Transactions)
  KTX_V1(ResponseCodes, const host::ResponseCodeListPtr&)
};

class MenuItemProxy final : public ItemProxy<host::MenuItem> {
 public:
  KTX_ITEM(MenuItemProxy, MenuItem)
  KTX_V1(Bind, const host::ItemRefPtr&)
  KTX_V1(Label, const std::string&)
  KTX_V1(Entries, const host::MenuEntryListPtr&)
};

class RefreshRelationProxy final : public ItemProxy<host::RefreshRelation> {
 public:
  KTX_ITEM(RefreshRelationProxy, RefreshRelation)
  KTX_V3(Bind, const host::ItemRefPtr&, std::int32_t, std::int32_t)
  KTX_V1(RefreshItems, const host::RelationMemberListPtr&)
  KTX_R0(host::RelationMemberListPtr, RefreshItems)
  KTX_V1(TriggerItems, const host::RelationMemberListPtr&)
  KTX_R0(host::RelationMemberListPtr, TriggerItems)
};

class UnitRelationProxy final : public ItemProxy<host::UnitRelation> {
 public:
  KTX_ITEM(UnitRelationProxy, UnitRelation)
  KTX_V3(Bind, const host::ItemRefPtr&, std::int32_t, std::int32_t)
  KTX_V1(UnitVariable, const host::ItemRefPtr&)
  KTX_V1(DependentItems, const host::RelationMemberListPtr&)
  KTX_R0(host::RelationMemberListPtr, DependentItems)
};

class ArrayItemProxy final : public ItemProxy<host::ArrayItem> {
 public:
  KTX_ITEM(ArrayItemProxy, ArrayItem)
  KTX_V1(Bind, const host::ItemRefPtr&)
  KTX_V1(Elements, const host::ArrayElementListPtr&)
  KTX_R0(host::ArrayElementListPtr, Elements)
};

class CollectionItemProxy final : public ItemProxy<host::CollectionItem> {
 public:
  KTX_ITEM(CollectionItemProxy, CollectionItem)
  KTX_V1(Bind, const host::ItemRefPtr&)
  KTX_V1(Label, const std::string&)
  KTX_V1(Members, const host::CollectionMemberListPtr&)
};

class MethodItemProxy final : public ItemProxy<host::MethodItem> {
 public:
  KTX_ITEM(MethodItemProxy, MethodItem)
  KTX_V1(Bind, const host::ItemRefPtr&)
  KTX_V1(Label, const std::string&)
  KTX_V1(Help, const std::string&)
  KTX_R0(host::MethodFlagSetPtr, ClassFlags)
  KTX_R0C(bool, Validity)
};

#undef KTX_ITEM
#undef KTX_PROXY
#undef KTX_R1C
#undef KTX_R0C
#undef KTX_R0
#undef KTX_V3
#undef KTX_V2
#undef KTX_V1

// The name of an object in the log, given it from its interface when it has
// none yet.
const std::string& IdOf(std::string& id, Recorder& recorder, const char* kind) {
  if (id.empty()) id = recorder.NextId(kind);
  return id;
}

// Makes the view of a host object of one recorded interface.
using ProxyMaker = host::ObjectPtr (*)(const host::ObjectPtr& object, const std::shared_ptr<Recorder>& recorder,
                                       std::string& id);

// The maker for the first recorded interface the object implements, or
// Nothing.
ProxyMaker ChooseProxyMaker(const host::ObjectPtr& object) {
#define KTX_MAKE(Interface, Class)                                                                    \
  if (std::dynamic_pointer_cast<host::Interface>(object))                                             \
    return [](const host::ObjectPtr& o, const std::shared_ptr<Recorder>& recorder,                    \
              std::string& id) -> host::ObjectPtr {                                                   \
      return std::make_shared<Class>(std::dynamic_pointer_cast<host::Interface>(o), recorder,         \
                                     IdOf(id, *recorder, #Interface));                                \
    };
#define KTX_MAKE_LIST(T, Name)                                                                        \
  if (std::dynamic_pointer_cast<host::List<host::T>>(object))                                         \
    return [](const host::ObjectPtr& o, const std::shared_ptr<Recorder>& recorder,                    \
              std::string& id) -> host::ObjectPtr {                                                   \
      return std::make_shared<ListProxy<host::T>>(#Name, std::dynamic_pointer_cast<host::List<host::T>>(o), \
                                                  recorder, IdOf(id, *recorder, #Name));              \
    };
  KTX_MAKE(VariableItem, VariableItemProxy)
  KTX_MAKE(CommandItem, CommandItemProxy)
  KTX_MAKE(MenuItem, MenuItemProxy)
  KTX_MAKE(RefreshRelation, RefreshRelationProxy)
  KTX_MAKE(UnitRelation, UnitRelationProxy)
  KTX_MAKE(ArrayItem, ArrayItemProxy)
  KTX_MAKE(CollectionItem, CollectionItemProxy)
  KTX_MAKE(MethodItem, MethodItemProxy)
  KTX_MAKE(ItemRef, ItemRefProxy)
  KTX_MAKE(FlagSet, FlagSetProxy)
  KTX_MAKE(EnumEntry, EnumEntryProxy)
  KTX_MAKE(OutputClass, OutputClassProxy)
  KTX_MAKE(StatusClassSet, StatusClassSetProxy)
  KTX_MAKE(BitEnumEntry, BitEnumEntryProxy)
  KTX_MAKE(VariableType, VariableTypeProxy)
  KTX_MAKE(DataItem, DataItemProxy)
  KTX_MAKE(Transaction, TransactionProxy)
  KTX_MAKE(ResponseCode, ResponseCodeProxy)
  KTX_MAKE(MenuEntry, MenuEntryProxy)
  KTX_MAKE(ArrayElement, ArrayElementProxy)
  KTX_MAKE(CollectionMember, CollectionMemberProxy)
  KTX_MAKE(IndexValueList, IndexValueListProxy)
  KTX_MAKE_LIST(ItemRef, ItemRefList)
  KTX_MAKE_LIST(OutputClass, OutputClassList)
  KTX_MAKE_LIST(Transaction, TransactionList)
  KTX_MAKE_LIST(DataItem, DataItemList)
  KTX_MAKE_LIST(ResponseCode, ResponseCodeList)
  KTX_MAKE_LIST(MenuEntry, MenuEntryList)
  KTX_MAKE_LIST(ArrayElement, ArrayElementList)
  KTX_MAKE_LIST(CollectionMember, CollectionMemberList)
#undef KTX_MAKE_LIST
#undef KTX_MAKE
  return nullptr;
}

// The view for a host object of a recorded interface, or Nothing; `id` names
// the object from its interface when it has no name yet. Which interface an
// object shows is found once for each type of object: trying each interface
// in turn costs more than the view itself.
host::ObjectPtr MakeProxy(const host::ObjectPtr& object, const std::shared_ptr<Recorder>& recorder,
                          std::string& id) {
  if (!object) return nullptr;
  thread_local std::unordered_map<std::type_index, ProxyMaker> makers;
  const host::Object& shown = *object;
  const std::type_index type(typeid(shown));
  auto found = makers.find(type);
  if (found == makers.end()) found = makers.emplace(type, ChooseProxyMaker(object)).first;
  return found->second ? found->second(object, recorder, id) : nullptr;
}

template <class T>
std::shared_ptr<T> View(const std::shared_ptr<T>& inner, const std::shared_ptr<Recorder>& recorder) {
  if (!inner || dynamic_cast<const Proxy*>(inner.get())) return inner;
  const host::ObjectPtr object = inner;
  Recorder::Named& named = recorder->NameOf(dynamic_cast<const void*>(object.get()));
  if (named.object.expired()) named = Recorder::Named{object, {}, {}};
  host::ObjectPtr view = named.view.lock();
  if (!view) {
    view = MakeProxy(object, recorder, named.id);
    if (!view) return inner;
    named.view = view;
  }
  const auto typed = std::dynamic_pointer_cast<T>(view);
  return typed ? typed : inner;
}

// ---- kernel ----

class KernelRecorder final : public host::Kernel {
 public:
  KernelRecorder(host::KernelPtr inner, std::shared_ptr<Recorder> recorder)
      : inner_(host::Require(std::move(inner), "RecordingKernel")),
        recorder_(host::Require(std::move(recorder), "RecordingKernel")) {}

  host::VariableItemPtr Variable(const host::ItemRefPtr& reference) override {
    return ByReference("Variable", reference, [&] { return inner_->Variable(Unwrap(reference)); },
                       [](const host::ModelItemPtr& item) { return item->AsVariable(); });
  }
  host::ArrayItemPtr Array(const host::ItemRefPtr& reference) override {
    return ByReference("Array", reference, [&] { return inner_->Array(Unwrap(reference)); },
                       [](const host::ModelItemPtr& item) { return item->AsArray(); });
  }
  host::CollectionItemPtr Collection(const host::ItemRefPtr& reference) override {
    return ByReference("Collection", reference, [&] { return inner_->Collection(Unwrap(reference)); },
                       [](const host::ModelItemPtr& item) { return item->AsCollection(); });
  }
  host::MethodItemPtr Method(const host::ItemRefPtr& reference) override {
    return ByReference("Method", reference, [&] { return inner_->Method(Unwrap(reference)); },
                       [](const host::ModelItemPtr& item) { return item->AsMethod(); });
  }

  host::ModelItemPtr ArrayElement(const host::ArrayItemPtr& array,
                                  const host::Variant& index) override {
    const std::string name = ItemName(array);
    const std::string arguments =
        (array ? ObjectText(Unwrap(array)->AsModelItem()) : std::string("Nothing")) + ", " +
        VariantText(index);
    return Keyed("ArrayElement", arguments, array ? name + "[" + IndexKey(index) + "]" : "",
                 [&] { return inner_->ArrayElement(Unwrap(array), index); });
  }
  host::ModelItemPtr CollectionMember(const host::CollectionItemPtr& collection,
                                      const std::string& member) override {
    const std::string arguments =
        (collection ? ObjectText(Unwrap(collection)->AsModelItem()) : std::string("Nothing")) +
        ", " +
        member;
    return Keyed("CollectionMember", arguments,
                 collection ? ItemName(collection) + "." + member : "",
                 [&] { return inner_->CollectionMember(Unwrap(collection), member); });
  }

 private:
  // A look-up by reference; `typed` gives the injected item's typed view.
  template <class F, class T>
  auto ByReference(const char* operation, const host::ItemRefPtr& reference, F&& call, T typed)
      -> decltype(call()) {
    const std::size_t at = recorder_->Enter("Kernel", operation, ReferenceText(reference));
    if (const host::ModelItemPtr* answer =
            reference ? recorder_->AnswerFor(reference->Name()) : nullptr) {
      auto result = View(*answer ? typed(*answer) : nullptr, recorder_);
      recorder_->Leave(at, ObjectText(result), true);
      return result;
    }
    return Forward(at, call);
  }

  template <class F>
  host::ModelItemPtr Keyed(const char* operation, const std::string& arguments,
                           const std::string& key, F&& call) {
    const std::size_t at = recorder_->Enter("Kernel", operation, arguments);
    if (const host::ModelItemPtr* answer = key.empty() ? nullptr : recorder_->AnswerFor(key)) {
      host::ModelItemPtr result = View(*answer, recorder_);
      recorder_->Leave(at, ObjectText(result), true);
      return result;
    }
    return Forward(at, call);
  }

  template <class F>
  auto Forward(std::size_t at, F&& call) -> decltype(call()) {
    try {
      auto result = View(call(), recorder_);
      recorder_->Leave(at, ObjectText(result));
      return result;
    } catch (const host::Error& error) {
      recorder_->Raised(at, ResultNumber(error.Number()) + ": " + error.Description());
      throw;
    }
  }

  host::KernelPtr inner_;
  std::shared_ptr<Recorder> recorder_;
};

// ---- item collection and diagnostics ----

class ItemsRecorder final : public host::ItemCollection {
 public:
  ItemsRecorder(host::ItemCollectionPtr inner, std::shared_ptr<Recorder> recorder)
      : inner_(std::move(inner)), recorder_(std::move(recorder)) {}

  void Add(const host::ModelItemPtr& item) override {
    Record(*recorder_, "ItemCollection", "Add", ObjectText(item), [&] { inner_->Add(Unwrap(item)); },
           kNone);
  }
  host::ModelItemPtr Item(const host::ItemRefPtr& reference) const override {
    return Record(*recorder_, "ItemCollection", "Item", ReferenceText(reference),
                  [&] { return View(inner_->Item(Unwrap(reference)), recorder_); }, kObject);
  }
  std::int32_t Count() const override {
    return Record(*recorder_, "ItemCollection", "Count", "", [&] { return inner_->Count(); },
                  kNumber);
  }
  host::ModelItemPtr ItemAt(std::int32_t index) const override {
    return Record(*recorder_, "ItemCollection", "ItemAt", std::to_string(index),
                  [&] { return View(inner_->ItemAt(index), recorder_); }, kObject);
  }

  const host::ItemCollectionPtr& Inner() const { return inner_; }

 private:
  host::ItemCollectionPtr inner_;
  std::shared_ptr<Recorder> recorder_;
};

class DiagnosticsRecorder final : public host::DiagnosticList {
 public:
  DiagnosticsRecorder(host::DiagnosticListPtr inner, std::shared_ptr<Recorder> recorder)
      : inner_(std::move(inner)), recorder_(std::move(recorder)) {}

  void Add(const std::string& text) override {
    Record(*recorder_, "DiagnosticList", "Add", "\"" + text + "\"", [&] { inner_->Add(text); },
           kNone);
  }
  std::int32_t Count() const override {
    return Record(*recorder_, "DiagnosticList", "Count", "", [&] { return inner_->Count(); },
                  kNumber);
  }
  std::string Item(std::int32_t index) const override {
    return Record(*recorder_, "DiagnosticList", "Item", std::to_string(index),
                  [&] { return inner_->Item(index); },
                  [](const std::string& text) { return "\"" + text + "\""; });
  }

  const host::DiagnosticListPtr& Inner() const { return inner_; }

 private:
  host::DiagnosticListPtr inner_;
  std::shared_ptr<Recorder> recorder_;
};

// ---- object factory ----

class FactoryRecorder final : public host::ObjectFactory {
 public:
  FactoryRecorder(host::ObjectFactory& inner, std::shared_ptr<Recorder> recorder)
      : inner_(inner), recorder_(std::move(recorder)) {}

#define KTX_RECORD_CREATE(Type)                                                             \
  host::Type##Ptr Create##Type() override {                                                 \
    return Record(*recorder_, "ObjectFactory", "Create" #Type, "",                          \
                  [this] { return View(inner_.Create##Type(), recorder_); }, kObject);                      \
  }
  KTX_RECORD_CREATE(ItemRef)
  KTX_RECORD_CREATE(ItemRefList)
  KTX_RECORD_CREATE(RelationMemberList)
  KTX_RECORD_CREATE(VariableItem)
  KTX_RECORD_CREATE(VariableType)
  KTX_RECORD_CREATE(EnumEntry)
  KTX_RECORD_CREATE(BitEnumEntry)
  KTX_RECORD_CREATE(StatusClassSet)
  KTX_RECORD_CREATE(OutputClassList)
  KTX_RECORD_CREATE(OutputClass)
  KTX_RECORD_CREATE(IndexValueList)
  KTX_RECORD_CREATE(CommandItem)
  KTX_RECORD_CREATE(Transaction)
  KTX_RECORD_CREATE(DataItemList)
  KTX_RECORD_CREATE(DataItem)
  KTX_RECORD_CREATE(ResponseCodeList)
  KTX_RECORD_CREATE(ResponseCode)
  KTX_RECORD_CREATE(MenuItem)
  KTX_RECORD_CREATE(MenuEntryList)
  KTX_RECORD_CREATE(MenuEntry)
  KTX_RECORD_CREATE(RefreshRelation)
  KTX_RECORD_CREATE(UnitRelation)
  KTX_RECORD_CREATE(ArrayItem)
  KTX_RECORD_CREATE(ArrayElementList)
  KTX_RECORD_CREATE(ArrayElement)
  KTX_RECORD_CREATE(CollectionItem)
  KTX_RECORD_CREATE(CollectionMemberList)
  KTX_RECORD_CREATE(CollectionMember)
  KTX_RECORD_CREATE(MethodItem)
  KTX_RECORD_CREATE(ByteArray)
#undef KTX_RECORD_CREATE

 private:
  host::ObjectFactory& inner_;
  std::shared_ptr<Recorder> recorder_;
};

// ---- method context ----

std::string IdsText(const host::ItemIds* ids) {
  if (!ids) return "Nothing";
  std::string text = "[";
  for (std::size_t i = 0; i < ids->size(); ++i) text += (i ? "," : "") + std::to_string((*ids)[i]);
  return text + "]";
}

std::string BytesText(const host::ByteArrayPtr& bytes) {
  if (!bytes) return "Nothing";
  std::string text = "<";
  for (std::int32_t i = 0; i < bytes->Size(); ++i) text += (i ? " " : "") + std::to_string(bytes->Item(i));
  return text + ">";
}

std::string LocalsText(const host::LocalsListPtr& locals) {
  if (!locals) return "Nothing";
  std::string text = "{";
  for (std::int32_t i = 0; i < locals->Count(); ++i) text += (i ? "," : "") + locals->KeyAt(i);
  return text + "}";
}

// The services a method body calls, recorded like every other host object.
class ContextRecorder final : public host::MethodContext, public host::MethodContextEx, public Proxy {
 public:
  ContextRecorder(host::ObjectPtr inner, std::shared_ptr<Recorder> recorder)
      : inner_object_(std::move(inner)),
        inner_(host::Query<host::MethodContext>(inner_object_, "MethodContext")),
        recorder_(std::move(recorder)),
        id_(recorder_->NextId("MethodContext")) {}

  host::ObjectPtr InnerObject() const override { return inner_object_; }
  std::string Text() const override { return id_; }

 private:
  template <class F>
  auto Call(const char* operation, std::string arguments, F&& call) {
    return Record(*recorder_, "MethodContext", operation, std::move(arguments), std::forward<F>(call), kAny, id_);
  }

 public:
  bool AbortRequested() override {
    return Call("AbortRequested", "", [&] { return inner_->AbortRequested(); });
  }
  host::ItemRefListPtr AbortMethods() override {
    return Call("AbortMethods", "", [&] { return View(inner_->AbortMethods(), recorder_); });
  }
  void CommStatusReaction(std::uint8_t mask, std::int32_t reaction) override {
    Call("CommStatusReaction", Args(std::int32_t{mask}, reaction), [&] { inner_->CommStatusReaction(mask, reaction); });
  }
  void ResponseCodeReaction(std::int32_t reaction) override {
    Call("ResponseCodeReaction", Args(reaction), [&] { inner_->ResponseCodeReaction(reaction); });
  }
  void DeviceStatusReaction(std::uint8_t mask, std::int32_t reaction) override {
    Call("DeviceStatusReaction", Args(std::int32_t{mask}, reaction),
         [&] { inner_->DeviceStatusReaction(mask, reaction); });
  }
  void NoDeviceReaction(std::int32_t reaction) override {
    Call("NoDeviceReaction", Args(reaction), [&] { inner_->NoDeviceReaction(reaction); });
  }
  std::int32_t Acknowledge(const std::string& prompt, const host::ItemIds* ids) override {
    return Call("Acknowledge", Args(prompt) + ", " + IdsText(ids), [&] { return inner_->Acknowledge(prompt, ids); });
  }
  bool AddAbortMethod(const std::string& method) override {
    return Call("AddAbortMethod", Args(method), [&] { return inner_->AddAbortMethod(method); });
  }
  void Delay(std::int32_t seconds, const std::string& prompt, const host::ItemIds* ids) override {
    Call("Delay", Args(seconds, prompt) + ", " + IdsText(ids), [&] { inner_->Delay(seconds, prompt, ids); });
  }
  void DisplayResponseStatus(std::int16_t command, std::uint8_t response_code) override {
    Call("DisplayResponseStatus", Args(command, std::int32_t{response_code}),
         [&] { inner_->DisplayResponseStatus(command, response_code); });
  }
  bool AssignFloat(const std::string& variable, float value) override {
    return Call("AssignFloat", Args(variable, host::Variant::Single(value)),
                [&] { return inner_->AssignFloat(variable, value); });
  }
  float FloatVariableValue(const std::string& variable) override {
    return Record(*recorder_, "MethodContext", "FloatVariableValue", Args(variable),
                  [&] { return inner_->FloatVariableValue(variable); },
                  [](float value) { return VariantText(host::Variant::Single(value)); }, id_);
  }
  std::int32_t GetDeviceVariableValue(const std::string& prompt, const host::ItemIds* ids,
                                      const std::string& variable) override {
    return Call("GetDeviceVariableValue", Args(prompt) + ", " + IdsText(ids) + ", " + Args(variable),
                [&] { return inner_->GetDeviceVariableValue(prompt, ids, variable); });
  }
  void GetLocalVariableValue(const std::string& prompt, const host::ItemIds* ids, std::int32_t& local,
                             std::int32_t& status) override {
    const std::size_t at = recorder_->Enter("MethodContext", "GetLocalVariableValue",
                                            Args(prompt) + ", " + IdsText(ids) + ", " + Args(local), id_);
    try {
      inner_->GetLocalVariableValue(prompt, ids, local, status);
    } catch (const host::Error& error) {
      recorder_->Raised(at, ResultNumber(error.Number()) + ": " + error.Description());
      throw;
    }
    recorder_->Leave(at, "local " + std::to_string(local) + ", status " + std::to_string(status));
  }
  bool AssignInteger(const std::string& variable, std::int16_t value) override {
    return Call("AssignInteger", Args(variable, host::Variant::Integer(value)),
                [&] { return inner_->AssignInteger(variable, value); });
  }
  std::int16_t IntegerValue(const std::string& variable) override {
    return Call("IntegerValue", Args(variable), [&] { return inner_->IntegerValue(variable); });
  }
  std::int16_t IntegerVariableValue(const std::string& variable) override {
    return Call("IntegerVariableValue", Args(variable), [&] { return inner_->IntegerVariableValue(variable); });
  }
  std::int32_t LongVariableValue(const std::string& variable) override {
    return Call("LongVariableValue", Args(variable), [&] { return inner_->LongVariableValue(variable); });
  }
  void ProcessAbort() override {
    Call("ProcessAbort", "", [&] { inner_->ProcessAbort(); });
  }
  bool RemoveAbortMethod(const std::string& method) override {
    return Call("RemoveAbortMethod", Args(method), [&] { return inner_->RemoveAbortMethod(method); });
  }
  std::int32_t SaveValues() override {
    return Call("SaveValues", "", [&] { return inner_->SaveValues(); });
  }
  std::int32_t SelectFromList(const std::string& prompt, const host::ItemIds* ids,
                              const std::string& options) override {
    return Call("SelectFromList", Args(prompt) + ", " + IdsText(ids) + ", " + Args(options),
                [&] { return inner_->SelectFromList(prompt, ids, options); });
  }
  std::int32_t Send(std::int16_t command, const host::ByteArrayPtr& status) override {
    return Record(*recorder_, "MethodContext", "Send", Args(command) + ", " + BytesText(status),
                  [&] { return inner_->Send(command, status); },
                  [&](std::int32_t result) { return std::to_string(result) + ", status " + BytesText(status); },
                  id_);
  }
  std::int32_t SendCommand(std::int16_t command) override {
    return Call("SendCommand", Args(command), [&] { return inner_->SendCommand(command); });
  }
  std::int16_t ItemId(const std::string& variable) override {
    return Call("ItemId", Args(variable), [&] { return inner_->ItemId(variable); });
  }
  bool AssignVariable(const std::string& destination, const std::string& source) override {
    return Call("AssignVariable", Args(destination, source),
                [&] { return inner_->AssignVariable(destination, source); });
  }
  void Locals(const host::LocalsListPtr& locals) override {
    Call("Locals", LocalsText(locals), [&] { inner_->Locals(locals); });
  }

 private:
  host::ObjectPtr inner_object_;
  std::shared_ptr<host::MethodContext> inner_;
  std::shared_ptr<Recorder> recorder_;
  std::string id_;
};

// ---- component model ----

class ModelRecorder final : public host::ComponentModel {
 public:
  ModelRecorder(host::ComponentModelPtr inner, std::shared_ptr<Recorder> recorder)
      : inner_(host::Require(std::move(inner), "RecordingModel")),
        recorder_(host::Require(std::move(recorder), "RecordingModel")),
        factory_(inner_->Factory(), recorder_) {}

  host::ItemCollectionPtr Items() override {
    return Record(*recorder_, "ComponentModel", "Items", "",
                  [&]() -> host::ItemCollectionPtr {
                    host::ItemCollectionPtr items = inner_->Items();
                    if (!items) return nullptr;
                    if (!items_ || items_->Inner() != items)
                      items_ = std::make_shared<ItemsRecorder>(items, recorder_);
                    return items_;
                  },
                  kObject);
  }
  host::DiagnosticListPtr Diagnostics() override {
    return Record(*recorder_, "ComponentModel", "Diagnostics", "",
                  [&]() -> host::DiagnosticListPtr {
                    host::DiagnosticListPtr diagnostics = inner_->Diagnostics();
                    if (!diagnostics) return nullptr;
                    if (!diagnostics_ || diagnostics_->Inner() != diagnostics)
                      diagnostics_ = std::make_shared<DiagnosticsRecorder>(diagnostics, recorder_);
                    return diagnostics_;
                  },
                  kObject);
  }
  host::ObjectPtr CreateMethodContext(const host::ObjectPtr& execution,
                                      const std::string& method) override {
    return Record(*recorder_, "ComponentModel", "CreateMethodContext", method,
                  [&]() -> host::ObjectPtr {
                    host::ObjectPtr context = inner_->CreateMethodContext(Unwrap(execution), method);
                    if (!std::dynamic_pointer_cast<host::MethodContext>(context)) return context;
                    return std::make_shared<ContextRecorder>(std::move(context), recorder_);
                  },
                  kObject);
  }
  host::ObjectFactory& Factory() override {
    Record(*recorder_, "ComponentModel", "Factory", "", [] {}, kNone);
    return factory_;
  }

 private:
  host::ComponentModelPtr inner_;
  std::shared_ptr<Recorder> recorder_;
  FactoryRecorder factory_;
  std::shared_ptr<ItemsRecorder> items_;
  std::shared_ptr<DiagnosticsRecorder> diagnostics_;
};

}  // namespace

// ---- Recorder ----

std::vector<CallEntry> Recorder::Calls(const std::string& interface,
                                       const std::string& operation) const {
  std::vector<CallEntry> found;
  for (const CallEntry& call : calls_)
    if (call.interface == interface && call.operation == operation) found.push_back(call);
  return found;
}

void Recorder::Answer(const std::string& key, host::ModelItemPtr item) {
  answers_[key] = std::move(item);
}

void Recorder::Clear() {
  calls_.clear();
  named_.clear();
  counts_.clear();
}

std::string Recorder::NextId(const std::string& kind) {
  return kind + "#" + std::to_string(++counts_[kind]);
}

void Recorder::FailAtCall(std::size_t number, host::HResult error) {
  fail_at_ = number;
  fail_with_ = error;
}

std::size_t Recorder::Enter(const char* interface, const char* operation, std::string arguments,
                            std::string object) {
  const std::size_t at = calls_.size();
  calls_.push_back(
      CallEntry{depth_, interface, std::move(object), operation, std::move(arguments), "", false});
  if (fail_at_ && *fail_at_ == calls_.size()) {
    const std::string description = "failure injected at call " + std::to_string(calls_.size());
    calls_.back().result = "raised " + ResultNumber(fail_with_) + ": " + description;
    calls_.back().injected = true;
    throw host::Error(fail_with_, std::string(interface) + "." + operation, description);
  }
  ++depth_;
  return at;
}

void Recorder::Leave(std::size_t at, std::string result, bool injected) {
  --depth_;
  if (at >= calls_.size()) return;  // the log was cleared meanwhile
  calls_[at].result = std::move(result);
  calls_[at].injected = injected;
}

void Recorder::Raised(std::size_t at, const std::string& what) { Leave(at, "raised " + what); }

const host::ModelItemPtr* Recorder::AnswerFor(const std::string& key) const {
  const auto found = answers_.find(key);
  return found == answers_.end() ? nullptr : &found->second;
}

// ---- decorators ----

host::KernelPtr RecordingKernel(host::KernelPtr kernel, std::shared_ptr<Recorder> recorder) {
  return std::make_shared<KernelRecorder>(std::move(kernel), std::move(recorder));
}

host::ComponentModelPtr RecordingModel(host::ComponentModelPtr model,
                                       std::shared_ptr<Recorder> recorder) {
  return std::make_shared<ModelRecorder>(std::move(model), std::move(recorder));
}

Host::Decorator Recording(std::shared_ptr<Recorder> recorder) {
  host::Require(recorder, "Recording");
  return [recorder](const host::KernelPtr& kernel, const host::ComponentModelPtr& model) {
    return Host::HandedOut{RecordingKernel(kernel, recorder), RecordingModel(model, recorder),
                           [recorder](const host::ModelItemPtr& item) { return View(item, recorder); }};
  };
}

}  // namespace refhost
