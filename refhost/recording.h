// A recording, fault-injecting layer between the component and a host: it
// forwards every call the component makes on the kernel, the component model,
// the object factory, the item collection, the diagnostic list and on every
// object it is handed or creates (items, types, entries, lists ...), writes
// each into a shared call log, and can be told to answer kernel look-ups
// differently or to fail at a given call. The component gets recording views
// of the host's objects; the host only ever sees its own. A host made
// without it pays nothing for it.
//
//   auto recorder = std::make_shared<refhost::Recorder>();
//   refhost::Host host(component, refhost::Recording(recorder));
//   host.Build();
//   recorder->Answer("table[1]", nullptr);   // the array has no element 1
//   recorder->FailAtCall(3);                 // the third call raises
//   host.Compute("read_level", host::ItemKind::Command);
//   for (const refhost::CallEntry& call : recorder->Calls()) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/framework.h"
#include "refhost/host.h"

namespace refhost {

// One call the component made on a host object.
struct CallEntry {
  // How many recorded calls were under way when this one was made: a look-up
  // the component makes while the kernel computes an item for an outer
  // look-up is one deeper than that look-up.
  int depth = 0;
  // The interface as the host declares it: "Kernel", "ComponentModel",
  // "ObjectFactory", "VariableItem", "VariableType", "DataItemList" ...
  std::string interface;
  // The object called: "VariableType#2", "level (Variable)" for a bound
  // item; empty for the kernel, the component model, its factory, item
  // collection and diagnostic list, of which there is one each.
  std::string object;
  std::string operation;  // "Variable", "CreateItemRef", "Add" ...
  // Short text: "level (Variable)", "table (Array), Integer 7",
  // "VariableType#2", "\"a text\"".
  std::string arguments;
  // Short text of the answer: "level (Variable)", "VariableType#2",
  // "Nothing", "3", "" for none; "raised <number>: <description>" when the call raised.
  std::string result;
  bool injected = false;  // the answer or failure was the recorder's, not the host's
};

// The call log and the faults to inject, shared by the decorators of one
// host. Calls are numbered from 1 in the order they are made.
class Recorder {
 public:
  const std::vector<CallEntry>& Calls() const { return calls_; }
  // The calls of one interface and operation, in order.
  std::vector<CallEntry> Calls(const std::string& interface, const std::string& operation) const;
  // Forgets the log and the objects' ids; numbering of calls and of objects
  // starts again at 1. Faults stay set.
  void Clear();

  // Kernel look-ups of `key` answer `item` (Nothing when null) without
  // asking the host. The key is the name of the reference for Variable,
  // Array, Collection and Method (a typed look-up answers the item's typed
  // view, so an item of another kind gives Nothing); "array[index]" for
  // ArrayElement, the index as a whole number ("table[1]"); and
  // "collection.member" for CollectionMember ("pv_record.VALUE").
  void Answer(const std::string& key, host::ModelItemPtr item);
  void ForgetAnswer(const std::string& key) { answers_.erase(key); }
  // The `number`-th call (counted in the current log) raises host::Error
  // with `error` before reaching the host; later calls go through again.
  // 0 fails no call.
  void FailAtCall(std::size_t number, host::HResult error = host::kFail);

  // ---- for the decorators ----

  // Records a call and returns its position in the log; raises the injected
  // failure when this is the call to fail.
  std::size_t Enter(const char* interface, const char* operation, std::string arguments,
                    std::string object = {});
  void Leave(std::size_t at, std::string result, bool injected = false);
  void Raised(std::size_t at, const std::string& what);
  // The injected answer for a look-up key, if one is set.
  const host::ModelItemPtr* AnswerFor(const std::string& key) const;

  // The recording view handed to the component for a host object, and its
  // id: the object's interface and its place among the objects of that
  // interface the log has seen ("VariableType#2"), by creation or first
  // appearance. Kept per object (its address) while the object lives.
  struct Named {
    std::weak_ptr<const void> object;
    std::weak_ptr<host::Object> view;
    std::string id;
  };
  Named& NameOf(const void* object) { return named_[object]; }
  std::string NextId(const std::string& kind);

 private:
  std::vector<CallEntry> calls_;
  int depth_ = 0;
  std::map<std::string, host::ModelItemPtr> answers_;
  std::map<const void*, Named> named_;
  std::map<std::string, int> counts_;
  std::optional<std::size_t> fail_at_;
  host::HResult fail_with_ = host::kFail;
};

// Decorators over a host's kernel and component model, writing into
// `recorder`. The model's Items(), Diagnostics() and Factory() are decorated
// too.
host::KernelPtr RecordingKernel(host::KernelPtr kernel, std::shared_ptr<Recorder> recorder);
host::ComponentModelPtr RecordingModel(host::ComponentModelPtr model,
                                       std::shared_ptr<Recorder> recorder);

// For refhost::Host: hands the component recording decorators of the host's
// own kernel and model.
Host::Decorator Recording(std::shared_ptr<Recorder> recorder);

// Short texts the log uses.
std::string KindText(host::ItemKind kind);
std::string ReferenceText(const host::ItemRefPtr& reference);
std::string VariantText(const host::Variant& value);

}  // namespace refhost
