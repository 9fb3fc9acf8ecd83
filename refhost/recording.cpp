#include "refhost/recording.h"

#include <cmath>
#include <cstdio>
#include <type_traits>
#include <utility>

namespace refhost {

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

std::string ReferenceText(const host::ItemRefPtr& reference) {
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
std::string ItemName(const P& item) {
  if (!item) return {};
  const host::ModelItemPtr model_item = item->AsModelItem();
  const host::ItemRefPtr reference = model_item ? model_item->Reference() : nullptr;
  return reference ? reference->Name() : std::string();
}

// An array index as look-up keys write it: a whole number (Empty is 0),
// otherwise the variant's text.
std::string IndexKey(const host::Variant& index) {
  if (index.IsNumeric()) {
    const double number = index.ToNumber();
    if (std::isfinite(number) && number == std::floor(number))
      return std::to_string(static_cast<long long>(number));
  }
  return VariantText(index);
}

// Records one call around `call`; `describe` turns its answer into text.
template <class F, class D>
auto Record(Recorder& recorder, const char* interface, const char* operation,
            std::string arguments, F&& call, D&& describe) {
  const std::size_t at = recorder.Enter(interface, operation, std::move(arguments));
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

// ---- kernel ----

class KernelRecorder final : public host::Kernel {
 public:
  KernelRecorder(host::KernelPtr inner, std::shared_ptr<Recorder> recorder)
      : inner_(host::Require(std::move(inner), "RecordingKernel")),
        recorder_(host::Require(std::move(recorder), "RecordingKernel")) {}

  host::VariableItemPtr Variable(const host::ItemRefPtr& reference) override {
    return ByReference("Variable", reference, [&] { return inner_->Variable(reference); },
                       [](const host::ModelItemPtr& item) { return item->AsVariable(); });
  }
  host::ArrayItemPtr Array(const host::ItemRefPtr& reference) override {
    return ByReference("Array", reference, [&] { return inner_->Array(reference); },
                       [](const host::ModelItemPtr& item) { return item->AsArray(); });
  }
  host::CollectionItemPtr Collection(const host::ItemRefPtr& reference) override {
    return ByReference("Collection", reference, [&] { return inner_->Collection(reference); },
                       [](const host::ModelItemPtr& item) { return item->AsCollection(); });
  }
  host::MethodItemPtr Method(const host::ItemRefPtr& reference) override {
    return ByReference("Method", reference, [&] { return inner_->Method(reference); },
                       [](const host::ModelItemPtr& item) { return item->AsMethod(); });
  }

  host::ModelItemPtr ArrayElement(const host::ArrayItemPtr& array,
                                  const host::Variant& index) override {
    const std::string name = ItemName(array);
    const std::string arguments =
        (array ? ObjectText(array->AsModelItem()) : std::string("Nothing")) + ", " +
        VariantText(index);
    return Keyed("ArrayElement", arguments, array ? name + "[" + IndexKey(index) + "]" : "",
                 [&] { return inner_->ArrayElement(array, index); });
  }
  host::ModelItemPtr CollectionMember(const host::CollectionItemPtr& collection,
                                      const std::string& member) override {
    const std::string arguments =
        (collection ? ObjectText(collection->AsModelItem()) : std::string("Nothing")) + ", " +
        member;
    return Keyed("CollectionMember", arguments,
                 collection ? ItemName(collection) + "." + member : "",
                 [&] { return inner_->CollectionMember(collection, member); });
  }

 private:
  // A look-up by reference; `typed` gives the injected item's typed view.
  template <class F, class T>
  auto ByReference(const char* operation, const host::ItemRefPtr& reference, F&& call, T typed)
      -> decltype(call()) {
    const std::size_t at = recorder_->Enter("Kernel", operation, ReferenceText(reference));
    if (const host::ModelItemPtr* answer =
            reference ? recorder_->AnswerFor(reference->Name()) : nullptr) {
      auto result = *answer ? typed(*answer) : nullptr;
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
      recorder_->Leave(at, ObjectText(*answer), true);
      return *answer;
    }
    return Forward(at, call);
  }

  template <class F>
  auto Forward(std::size_t at, F&& call) -> decltype(call()) {
    try {
      auto result = call();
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
    Record(*recorder_, "ItemCollection", "Add", ObjectText(item), [&] { inner_->Add(item); }, kNone);
  }
  host::ModelItemPtr Item(const host::ItemRefPtr& reference) const override {
    return Record(*recorder_, "ItemCollection", "Item", ReferenceText(reference),
                  [&] { return inner_->Item(reference); }, kObject);
  }
  std::int32_t Count() const override {
    return Record(*recorder_, "ItemCollection", "Count", "", [&] { return inner_->Count(); },
                  kNumber);
  }
  host::ModelItemPtr ItemAt(std::int32_t index) const override {
    return Record(*recorder_, "ItemCollection", "ItemAt", std::to_string(index),
                  [&] { return inner_->ItemAt(index); }, kObject);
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

const auto kCreated = [](const auto& object) {
  return object ? std::string("new") : std::string("Nothing");
};

class FactoryRecorder final : public host::ObjectFactory {
 public:
  FactoryRecorder(host::ObjectFactory& inner, std::shared_ptr<Recorder> recorder)
      : inner_(inner), recorder_(std::move(recorder)) {}

#define KTX_RECORD_CREATE(Type)                                                             \
  host::Type##Ptr Create##Type() override {                                                 \
    return Record(*recorder_, "ObjectFactory", "Create" #Type, "",                          \
                  [this] { return inner_.Create##Type(); }, kCreated);                      \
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
                  [&] { return inner_->CreateMethodContext(execution, method); }, kObject);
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

void Recorder::FailAtCall(std::size_t number, host::HResult error) {
  fail_at_ = number;
  fail_with_ = error;
}

std::size_t Recorder::Enter(const char* interface, const char* operation, std::string arguments) {
  const std::size_t at = calls_.size();
  calls_.push_back(CallEntry{depth_, interface, operation, std::move(arguments), "", false});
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
    return Host::HandedOut{RecordingKernel(kernel, recorder), RecordingModel(model, recorder)};
  };
}

}  // namespace refhost
