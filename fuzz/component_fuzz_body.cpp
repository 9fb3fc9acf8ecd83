// Fuzzing the component through a recording reference host. An input is a
// sequence of operations, each chosen by one byte and decoded from the bytes
// after it:
//
//   0 compute   a registered item, by its kind's compute operation
//   1 validity  of a registered variable or method
//   2 set       a variable to a value of any subtype
//   3 run       a method with a scripted user and a simulated or scripted device
//   4 call      a compute, validity or method operation of the component
//               directly, with any name (registered or not) and the registered
//               item of that kind, another one or Nothing as its object
//   5 answer    Nothing for a kernel look-up (a variable, array, element,
//               collection, member or method), or forget such an answer
//   6 fail      the next operation's N-th host call raises
//
// An operation with a failure to inject, and every operation while look-ups
// are answered, runs through the recording views on its own fresh call log.
// What must hold after each: a host error that reaches the caller is the
// injected one when a call was made to fail; an injected failure is never
// swallowed; the attributes the component wrote on an item before a failure
// are the item's attributes. The other operations run on the host's own
// objects, where the component writes straight into the items and those
// checks have nothing to compare; recording would cost three quarters of
// their time.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frame/data_model.h"
#include "fuzz/fuzz_bodies.h"
#include "fuzz/fuzz_input.h"
#include "host/items.h"
#include "host/plugin.h"
#include "host/types.h"
#include "refhost/framework.h"
#include "refhost/host.h"
#include "refhost/items.h"
#include "refhost/method_services.h"
#include "refhost/recording.h"
#include "refhost/scripted_sides.h"
#include "refhost/simulated_transmitter.h"

namespace fuzz {
namespace {

using host::ItemKind;
using host::Variant;

// An error number no host object raises of its own accord.
constexpr host::HResult kInjected = host::Code(0x8004F0FFu);

constexpr std::size_t kMaxOperations = 16;

// What the inputs choose among: the registered items and, for look-up keys,
// the elements of each array and the members of each collection. The
// component keeps no state, so one host computes this once for all inputs.
struct Catalogue {
  std::vector<refhost::Host::ItemId> items;
  std::vector<std::string> variables;
  std::vector<std::string> methods;
  std::vector<std::string> lookup_keys;  // Recorder::Answer keys
  // Which command has which number: taught to each input's host, so that a
  // method's send computes its command rather than searching all of them.
  std::map<std::int16_t, std::string> command_names;

  Catalogue() {
    refhost::Host host(std::make_shared<frame::DDDataModel>());
    host.Build();
    items = host.Items();
    for (const auto& item : items) {
      switch (item.kind) {
        case ItemKind::Command: {
          const auto command = std::dynamic_pointer_cast<refhost::CommandItem>(host.Compute(item.name, item.kind));
          if (command && command->number)
            command_names.emplace(static_cast<std::int16_t>(*command->number), item.name);
          break;
        }
        case ItemKind::Variable:
          variables.push_back(item.name);
          lookup_keys.push_back(item.name);
          break;
        case ItemKind::Method:
          methods.push_back(item.name);
          lookup_keys.push_back(item.name);
          break;
        case ItemKind::Array: {
          lookup_keys.push_back(item.name);
          const auto array = std::dynamic_pointer_cast<refhost::ArrayItem>(
              host.Compute(item.name, ItemKind::Array));
          if (!array || !array->Elements()) break;
          const auto elements = array->Elements();
          for (std::int32_t i = 0; i < elements->Count(); ++i)
            lookup_keys.push_back(item.name + "[" + std::to_string(elements->Item(i)->Index()) + "]");
          break;
        }
        case ItemKind::Collection: {
          lookup_keys.push_back(item.name);
          const auto collection = std::dynamic_pointer_cast<refhost::CollectionItem>(
              host.Compute(item.name, ItemKind::Collection));
          if (!collection || !collection->members || !*collection->members) break;
          const auto& members = *collection->members;
          for (std::int32_t i = 0; i < members->Count(); ++i) {
            const auto member = std::dynamic_pointer_cast<refhost::CollectionMember>(members->Item(i));
            if (member && member->name) lookup_keys.push_back(item.name + "." + *member->name);
          }
          break;
        }
        default:
          break;
      }
    }
  }
};

const Catalogue& Known() {
  static const Catalogue catalogue;
  return catalogue;
}

// Floats worth trying besides raw bit patterns.
template <class F>
F Real(Input& in) {
  switch (in.Byte() % 8) {
    case 0: return std::numeric_limits<F>::quiet_NaN();
    case 1: return std::numeric_limits<F>::infinity();
    case 2: return -std::numeric_limits<F>::infinity();
    case 3: return std::numeric_limits<F>::denorm_min();
    case 4: return std::numeric_limits<F>::max();
    case 5: return -std::numeric_limits<F>::max();
    case 6: return static_cast<F>(static_cast<std::int16_t>(in.U16())) / 4;
    default: {
      F value;
      if constexpr (sizeof(F) == 4) {
        const std::uint32_t bits = in.U32();
        std::memcpy(&value, &bits, sizeof value);
      } else {
        const std::uint64_t bits = in.U64();
        std::memcpy(&value, &bits, sizeof value);
      }
      return value;
    }
  }
}

Variant AnyValue(Input& in) {
  switch (in.Byte() % 8) {
    case 0: return Variant();
    case 1: return Variant::Byte(in.Byte());
    case 2: return Variant::Integer(static_cast<std::int16_t>(in.U16()));
    case 3: return Variant::Long(static_cast<std::int32_t>(in.U32()));
    case 4: return Variant::Single(Real<float>(in));
    case 5: return Variant::Double(Real<double>(in));
    case 6: return Variant::Boolean(in.Byte() & 1);
    default: return Variant::String(in.Text(24));
  }
}

// A registered name most of the time, sometimes a name of the input's own.
std::string AnyName(Input& in) {
  const auto& items = Known().items;
  const std::uint8_t how = in.Byte();
  if (how % 4 != 0) return items[in.Pick(items.size())].name;
  if (how % 8 == 4) {
    // A registered name, slightly changed.
    std::string name = items[in.Pick(items.size())].name;
    if (!name.empty()) name[in.Pick(name.size())] = static_cast<char>(in.Byte());
    return name;
  }
  return in.Text(32);
}

// What the component is handed: the host's own kernel and model, or their
// recording views while recording is on (it is off while the model is built).
class Switch {
 public:
  explicit Switch(std::shared_ptr<refhost::Recorder> recorder) : recorder_(std::move(recorder)) {}
  void Record(bool on) { *on_ = on; }

  refhost::Host::Decorator Decorator() const {
    return [on = on_, recorder = recorder_](const host::KernelPtr& kernel,
                                             const host::ComponentModelPtr& model) {
      refhost::Host::HandedOut recorded = refhost::Recording(recorder)(kernel, model);
      return refhost::Host::HandedOut{
          std::make_shared<SwitchKernel>(on, kernel, recorded.kernel),
          std::make_shared<SwitchModel>(on, model, recorded.model),
          [on, view = recorded.item](const host::ModelItemPtr& item) { return *on ? view(item) : item; }};
    };
  }

 private:
  using On = std::shared_ptr<bool>;

  class SwitchKernel final : public host::Kernel {
   public:
    SwitchKernel(On on, host::KernelPtr own, host::KernelPtr recorded)
        : on_(std::move(on)), own_(std::move(own)), recorded_(std::move(recorded)) {}
    host::VariableItemPtr Variable(const host::ItemRefPtr& r) override { return Now().Variable(r); }
    host::ArrayItemPtr Array(const host::ItemRefPtr& r) override { return Now().Array(r); }
    host::CollectionItemPtr Collection(const host::ItemRefPtr& r) override { return Now().Collection(r); }
    host::MethodItemPtr Method(const host::ItemRefPtr& r) override { return Now().Method(r); }
    host::ModelItemPtr ArrayElement(const host::ArrayItemPtr& a, const Variant& i) override {
      return Now().ArrayElement(a, i);
    }
    host::ModelItemPtr CollectionMember(const host::CollectionItemPtr& c, const std::string& m) override {
      return Now().CollectionMember(c, m);
    }

   private:
    host::Kernel& Now() { return *on_ ? *recorded_ : *own_; }
    On on_;
    host::KernelPtr own_, recorded_;
  };

  class SwitchModel final : public host::ComponentModel {
   public:
    SwitchModel(On on, host::ComponentModelPtr own, host::ComponentModelPtr recorded)
        : on_(std::move(on)), own_(std::move(own)), recorded_(std::move(recorded)) {}
    host::ItemCollectionPtr Items() override { return Now().Items(); }
    host::DiagnosticListPtr Diagnostics() override { return Now().Diagnostics(); }
    host::ObjectPtr CreateMethodContext(const host::ObjectPtr& e, const std::string& m) override {
      return Now().CreateMethodContext(e, m);
    }
    host::ObjectFactory& Factory() override { return Now().Factory(); }

   private:
    host::ComponentModel& Now() { return *on_ ? *recorded_ : *own_; }
    On on_;
    host::ComponentModelPtr own_, recorded_;
  };

  On on_ = std::make_shared<bool>(false);
  std::shared_ptr<refhost::Recorder> recorder_;
};

// A scripted user who stops a method after a number of prompts: some
// methods show a live value until the user cancels, and a script that never
// does would keep them going for ever. A live display is left after its
// second refresh: each further one repeats the same exchange with the device
// (a send costs thousands of host calls) and finds nothing new. A cancel
// does not end a body that runs as an abort method (a direct call can run a
// live display so); past kLeaving prompts the user side fails, which does.
class PatientUser final : public refhost::UserSide {
 public:
  static constexpr std::size_t kPatience = 10;
  static constexpr std::size_t kRefreshes = 2;
  static constexpr std::size_t kLeaving = 3 * kPatience;

  explicit PatientUser(std::shared_ptr<refhost::ScriptedUser> script) : script_(std::move(script)) {}

  Outcome Show(const refhost::Prompt& p) override { return Tired() ? Outcome::Cancelled : script_->Show(p); }
  Outcome Acknowledge(const refhost::Prompt& p) override {
    return Tired() ? Outcome::Cancelled : script_->Acknowledge(p);
  }
  Outcome Delay(const refhost::Prompt& p, std::int32_t seconds) override {
    return Tired() || ++refreshes_ > kRefreshes ? Outcome::Cancelled : script_->Delay(p, seconds);
  }
  Reply SelectFromList(const refhost::Prompt& p, const std::string& options) override {
    return Tired() ? Reply{Outcome::Cancelled, {}} : script_->SelectFromList(p, options);
  }
  Reply EnterDeviceValue(const refhost::Prompt& p, const std::string& variable,
                         const host::Variant& current) override {
    return Tired() ? Reply{Outcome::Cancelled, {}} : script_->EnterDeviceValue(p, variable, current);
  }
  Reply EnterLocal(const refhost::Prompt& p, std::int32_t current) override {
    return Tired() ? Reply{Outcome::Cancelled, {}} : script_->EnterLocal(p, current);
  }

 private:
  bool Tired() {
    if (++prompts_ > kLeaving) throw host::Error(host::kFail, "PatientUser", "The user has left");
    return prompts_ > kPatience;
  }

  std::shared_ptr<refhost::ScriptedUser> script_;
  std::size_t prompts_ = 0;
  std::size_t refreshes_ = 0;
};

// One host serves every input: built once, and reset to the state Build left
// it in after each input (building anew cost a third of the run's time).
class Session {
 public:
  Session()
      : component_(std::make_shared<frame::DDDataModel>()),
        recorder_(std::make_shared<refhost::Recorder>()),
        switch_(recorder_),
        host_(component_, switch_.Decorator()) {
    host_.Build();
  }

  // The host as just built, no look-up answered, no method runner attached.
  void Restart() {
    runner_.reset();
    host_.Reset();
    host_.LearnCommandNames(Known().command_names);
    for (const std::string& key : answered_) recorder_->ForgetAnswer(key);
    answered_.clear();
    recorder_->FailAtCall(0);
    recorder_->Clear();
    switch_.Record(false);
  }

  void Run(Input& in) {
    std::size_t fail_at = 0;
    for (std::size_t n = 0; n < kMaxOperations && !in.Empty(); ++n) {
      const std::uint8_t operation = in.Byte() % 7;
      if (operation == 6) {
        fail_at = 1 + in.U16() % 2048;
        continue;
      }
      const bool recorded = fail_at != 0 || !answered_.empty();
      switch_.Record(recorded);
      recorder_->Clear();
      recorder_->FailAtCall(fail_at, kInjected);
      fail_at = 0;
      std::optional<host::HResult> raised;
      try {
        Operate(operation, in);
      } catch (const host::Error& error) {
        raised = error.Number();
      }
      recorder_->FailAtCall(0);
      if (std::getenv("KTX_FUZZ_TRACE"))
        std::fprintf(stderr, "operation %u: %s, %s\n", operation,
                     recorded ? (std::to_string(recorder_->Calls().size()) + " host calls").c_str() : "not recorded",
                     raised ? std::to_string(*raised).c_str() : "no error");
      Check(raised);
    }
  }

 private:
  void Operate(std::uint8_t operation, Input& in) {
    const Catalogue& known = Known();
    switch (operation) {
      case 0: {
        const auto& item = known.items[in.Pick(known.items.size())];
        host_.Compute(item.name, item.kind);
        break;
      }
      case 1: {
        if (in.Byte() & 1)
          host_.ComputeValidity(known.methods[in.Pick(known.methods.size())], ItemKind::Method);
        else
          host_.ComputeValidity(known.variables[in.Pick(known.variables.size())], ItemKind::Variable);
        break;
      }
      case 2: {
        const std::string& variable = known.variables[in.Pick(known.variables.size())];
        host_.SetValue(variable, AnyValue(in));
        break;
      }
      case 3:
        RunMethod(in);
        break;
      case 4:
        CallDirectly(in);
        break;
      case 5: {
        const std::string& key = known.lookup_keys[in.Pick(known.lookup_keys.size())];
        if (in.Byte() & 1) {
          recorder_->Answer(key, nullptr);
          answered_.insert(key);
        } else {
          recorder_->ForgetAnswer(key);
          answered_.erase(key);
        }
        break;
      }
    }
  }

  void RunMethod(Input& in) {
    const Catalogue& known = Known();
    const std::string& method = known.methods[in.Pick(known.methods.size())];
    auto user = std::make_shared<refhost::ScriptedUser>();
    for (std::size_t answers = in.Byte() % 12; answers > 0; --answers) {
      switch (in.Byte() % 5) {
        case 0: user->Answer(static_cast<std::int32_t>(in.Byte() % 8)); break;  // a list position
        case 1: user->Answer(AnyValue(in)); break;
        case 2: user->NoValue(); break;
        case 3: user->Cancel(); break;
        default: user->CancelPrompt(in.Byte() % 16); break;
      }
    }
    std::shared_ptr<refhost::DeviceSide> device;
    if (in.Byte() & 1) {
      auto transmitter = std::make_shared<refhost::SimulatedTransmitter>();
      for (std::size_t values = in.Byte() % 4; values > 0; --values)
        transmitter->SetValue(known.variables[in.Pick(known.variables.size())], AnyValue(in));
      device = transmitter;
    } else {
      auto scripted = std::make_shared<refhost::ScriptedDevice>();
      for (std::size_t replies = in.Byte() % 4; replies > 0; --replies) {
        const auto number = static_cast<std::int16_t>(in.Byte());
        refhost::ScriptedDevice::Reply reply{.code = in.Byte(),
                                             .device_status = in.Byte(),
                                             .comm_status = in.Byte(),
                                             .values = {}};
        if (in.Byte() & 1)
          reply.values.emplace_back(known.variables[in.Pick(known.variables.size())], AnyValue(in));
        if (in.Byte() & 1) scripted->Once(number, reply);
        else scripted->On(number, reply);
      }
      device = scripted;
    }
    runner_ = refhost::MethodRunner::Attach(host_, std::make_shared<PatientUser>(user), device);
    runner_->Run(method);
  }

  // A registered item of `kind`, as the typed interface the operation takes;
  // Nothing when none is registered.
  template <class T>
  std::shared_ptr<T> ItemOf(ItemKind kind, Input& in) {
    std::vector<const refhost::Host::ItemId*> of_kind;
    for (const auto& item : Known().items)
      if (item.kind == kind) of_kind.push_back(&item);
    if (of_kind.empty()) return nullptr;
    const auto* item = of_kind[in.Pick(of_kind.size())];
    return std::dynamic_pointer_cast<T>(host_.Find(item->name, item->kind));
  }

  // The object handed with a direct call: the item registered under the
  // name, another item of the kind, or Nothing.
  template <class T>
  std::shared_ptr<T> ObjectFor(const std::string& name, ItemKind kind, Input& in) {
    switch (in.Byte() % 4) {
      case 0: return nullptr;
      case 1: return ItemOf<T>(kind, in);
      default: {
        const auto item = host_.Find(name, kind);
        return item ? std::dynamic_pointer_cast<T>(item) : ItemOf<T>(kind, in);
      }
    }
  }

  void CallDirectly(Input& in) {
    const host::KernelPtr& k = host_.Handed().kernel;
    const host::ComponentModelPtr& m = host_.Handed().model;
    host::IDDDataModel& component = *component_;
    const std::uint8_t which = in.Byte() % 13;
    const std::string name = AnyName(in);
    switch (which) {
      case 0: { auto o = ObjectFor<host::VariableItem>(name, ItemKind::Variable, in); component.ComputeVarAttrs(k, m, name, o); break; }
      case 1: { auto o = ObjectFor<host::VariableItem>(name, ItemKind::Variable, in); component.ComputeVarType(k, m, name, o); break; }
      case 2: { auto o = ObjectFor<host::VariableItem>(name, ItemKind::Variable, in); component.ComputeVarValidity(k, m, name, o); break; }
      case 3: { auto o = ObjectFor<host::CommandItem>(name, ItemKind::Command, in); component.ComputeCmdAttrs(k, m, name, o); break; }
      case 4: { auto o = ObjectFor<host::MenuItem>(name, ItemKind::Menu, in); component.ComputeMenuAttrs(k, m, name, o); break; }
      case 5: { auto o = ObjectFor<host::MethodItem>(name, ItemKind::Method, in); component.ComputeMethodAttrs(k, m, name, o); break; }
      case 6: { auto o = ObjectFor<host::MethodItem>(name, ItemKind::Method, in); component.ComputeMethodValidity(k, m, name, o); break; }
      case 7: { auto o = ObjectFor<host::ArrayItem>(name, ItemKind::Array, in); component.ComputeArrayAttrs(k, m, name, o); break; }
      case 8: { auto o = ObjectFor<host::CollectionItem>(name, ItemKind::Collection, in); component.ComputeCollectionAttrs(k, m, name, o); break; }
      case 9: { auto o = ObjectFor<host::RefreshRelation>(name, ItemKind::RefreshRelation, in); component.ComputeRefreshSpecifier(k, m, name, o); break; }
      case 10: { auto o = ObjectFor<host::UnitRelation>(name, ItemKind::UnitRelation, in); component.ComputeUnitSpecifier(k, m, name, o); break; }
      case 11: {
        host::ObjectPtr o;
        if (in.Byte() & 1) {
          component.ComputeEditDisplayAttrs(k, m, name, o);
          component.ComputeWriteAsOneSpecifier(k, m, name, o);
          break;
        }
        // A method body outside a run: its context comes from the runner
        // attached last, if any; the execution is Nothing or a foreign object.
        std::int16_t in_abort = static_cast<std::int16_t>(in.Byte() & 1 ? -1 : 0);
        if (in.Byte() & 1) o = std::make_shared<refhost::ItemRef>("", ItemKind::Variable);
        component.ExecuteMethodBody(k, m, name, o, in_abort);
        break;
      }
      default: {
        // A method body in an execution of the runner attached last.
        if (!runner_) break;
        host::ObjectPtr o = std::make_shared<refhost::MethodExecution>(runner_, name);
        std::int16_t in_abort = static_cast<std::int16_t>(in.Byte() & 1 ? -1 : 0);
        component.ExecuteMethodBody(k, m, name, o, in_abort);
        break;
      }
    }
  }

  void Check(const std::optional<host::HResult>& raised) {
    const auto& calls = recorder_->Calls();
    std::optional<std::size_t> injected;
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (calls[i].injected && calls[i].result.starts_with("raised")) injected = i + 1;
    if (injected && !raised)
      throw Violation("the failure injected at call " + std::to_string(*injected) +
                      " did not reach the caller");
    if (injected && *raised != kInjected)
      throw Violation("the failure injected at call " + std::to_string(*injected) +
                      " reached the caller as error " + std::to_string(*raised));
    if (raised) CheckWrittenAttributes();
  }

  // The last value the log shows the component writing into a text or
  // validity attribute of a registered variable, method or menu is the one
  // the host holds, also when the operation then failed.
  void CheckWrittenAttributes() {
    struct Written {
      std::string object, operation;
      bool operator<(const Written& o) const {
        return object != o.object ? object < o.object : operation < o.operation;
      }
    };
    std::map<Written, std::string> last;
    for (const refhost::CallEntry& call : recorder_->Calls()) {
      if (call.arguments.empty() || call.result.starts_with("raised")) continue;
      if (call.operation != "Label" && call.operation != "Help" && call.operation != "ConstantUnit" &&
          call.operation != "Validity")
        continue;
      last[{call.object, call.operation}] = call.arguments;
    }
    for (const auto& [written, arguments] : last) {
      const std::string& object = written.object;
      for (const auto& [suffix, kind] : {std::pair{" (Variable)", ItemKind::Variable},
                                         std::pair{" (Method)", ItemKind::Method},
                                         std::pair{" (Menu)", ItemKind::Menu}}) {
        if (!object.ends_with(suffix)) continue;
        const std::string name = object.substr(0, object.size() - std::strlen(suffix));
        const auto item = host_.Find(name, kind);
        if (!item) continue;
        const std::optional<std::string> held = Held(*item, written.operation);
        if (held && *held != arguments)
          throw Violation(object + "." + written.operation + " was written " + arguments +
                          " but the host holds " + *held);
      }
    }
  }

  // The attribute as the log would show it written; nothing for an
  // attribute the item kind does not keep.
  static std::optional<std::string> Held(host::ModelItem& item, const std::string& operation) {
    const auto quoted = [](const std::optional<std::string>& text) -> std::optional<std::string> {
      return text ? "\"" + *text + "\"" : "<never written>";
    };
    const auto flag = [](const std::optional<bool>& value) -> std::optional<std::string> {
      return value ? (*value ? "true" : "false") : "<never written>";
    };
    if (auto* variable = dynamic_cast<refhost::VariableItem*>(&item)) {
      if (operation == "Label") return quoted(variable->label);
      if (operation == "Help") return quoted(variable->help);
      if (operation == "ConstantUnit") return quoted(variable->constant_unit);
      if (operation == "Validity") return flag(variable->validity);
    } else if (auto* method = dynamic_cast<refhost::MethodItem*>(&item)) {
      if (operation == "Label") return quoted(method->label);
      if (operation == "Help") return quoted(method->help);
      if (operation == "Validity") return flag(method->validity);
    } else if (auto* menu = dynamic_cast<refhost::MenuItem*>(&item)) {
      if (operation == "Label") return quoted(menu->label);
    }
    return std::nullopt;
  }

  std::shared_ptr<frame::DDDataModel> component_;
  std::shared_ptr<refhost::Recorder> recorder_;
  Switch switch_;
  std::set<std::string> answered_;  // the look-up keys the recorder answers
  refhost::Host host_;
  std::shared_ptr<refhost::MethodRunner> runner_;
};

}  // namespace

int FuzzComponent(const std::uint8_t* data, std::size_t size) {
  static Session session;
  // Reset after the input rather than before the next one: what the input
  // made is freed within it, so that libFuzzer does not take the host's
  // memory for a leak to look for after each input.
  struct Restarting {
    Session& session;
    ~Restarting() { session.Restart(); }
  } restarting{session};
  Input in(data, size);
  session.Run(in);
  return 0;
}

}  // namespace fuzz
