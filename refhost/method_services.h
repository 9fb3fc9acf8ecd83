// Method services of the reference host: the context of one method run, the
// execution a run and its nested abort methods share, and the two sides the
// services reach: the user and the device.
//
//   auto user = std::make_shared<refhost::ScriptedUser>();
//   auto device = std::make_shared<refhost::ScriptedDevice>();
//   auto runner = refhost::MethodRunner::Attach(host, user, device);
//   runner->Run("some_method");
//
// Until a runner is attached (and again once it is gone),
// ComponentModel::CreateMethodContext raises kFail.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/method_context.h"
#include "host/types.h"
#include "refhost/host.h"
#include "refhost/items.h"

namespace refhost {

// What a prompting service shows the user.
struct Prompt {
  std::string service;  // "Acknowledge", "Delay", "DisplayResponseStatus", ...
  // The multilingual text with its placeholders filled, each language
  // segment from the variables' values shown in that language.
  std::string text;
  // The locals the method handed over for this call, or nullptr. Valid only
  // during the call.
  const host::LocalsList* locals = nullptr;
  // GetLocalVariableValue: the key under which the locals list hands over
  // the local asked for ("security_locking_local"); empty when the list
  // does not name it.
  std::string local;
  // GetDeviceVariableValue: the variable whose value the method copied into
  // the one asked for (AssignVariable) and will take it back to, such as
  // the simulated level it sends; empty when there is none.
  std::string stands_for;
};

// The user of a method run. Every prompt may be cancelled by the user; the
// services then request the abort of the run.
class UserSide {
 public:
  enum class Outcome { Answered, NoValue, Cancelled };
  struct Reply {
    Outcome outcome = Outcome::Answered;
    host::Variant value;  // the answer, when Answered
  };

  virtual ~UserSide() = default;

  // Shows a message (a response code's description, say) without asking.
  virtual Outcome Show(const Prompt& prompt) = 0;
  // Shows the prompt until the user acknowledges it.
  virtual Outcome Acknowledge(const Prompt& prompt) = 0;
  // Shows the prompt for `seconds`.
  virtual Outcome Delay(const Prompt& prompt, std::int32_t seconds) = 0;
  // `options` is the multilingual option list ("OFF;ON|049AUS;EIN"); the
  // answer is the 0-based position of the chosen option.
  virtual Reply SelectFromList(const Prompt& prompt, const std::string& options) = 0;
  // A new value for a device variable; `current` is its value now.
  virtual Reply EnterDeviceValue(const Prompt& prompt, const std::string& variable,
                                 const host::Variant& current) = 0;
  // A new value for a local of the method; NoValue leaves it as it is.
  virtual Reply EnterLocal(const Prompt& prompt, std::int32_t current) = 0;
};

// The device a method run talks to: exchanges one command at a time.
class DeviceSide {
 public:
  // The command as the component describes it now: the computed command item
  // and the request and reply items of its last transaction.
  struct Exchange {
    std::int16_t number = 0;
    const CommandItem* command = nullptr;
    host::DataItemListPtr request;
    host::DataItemListPtr reply;
  };
  struct Response {
    std::uint8_t code = 0;           // response code, status byte 0
    std::uint8_t device_status = 0;  // device status, status byte 1
    std::uint8_t comm_status = 0;    // communication status, status byte 2
  };

  virtual ~DeviceSide() = default;

  // Takes the request items' values from `host`, stores the reply items'
  // values into it and answers.
  virtual Response Send(const Exchange& exchange, Host& host) = 0;
};

// How a send reacts to what the device answered; recorded per context. A
// setting never made is reaction 0: the send returns normally with the
// status bytes filled. Any other reaction requests the abort of the run
// when its condition holds (a nonzero response code; a status bit in mask).
struct Reactions {
  struct Masked {
    std::uint8_t mask = 0;
    std::int32_t reaction = 0;
  };
  std::optional<Masked> comm_status;
  std::optional<std::int32_t> response_code;
  std::optional<Masked> device_status;
  std::optional<std::int32_t> no_device;
};

class MethodRunner;

// The description a computed command gives a response code. For a code the
// command does not define, the meaning HART gives that code for every
// command, marked "(not defined by the device)"; "Response code N" for a
// code without one.
std::string ResponseCodeText(const CommandItem& command, std::uint8_t code);

// The meaning HART gives a response code for every command, or "" (codes
// 0 to 127; 8 is a warning whose meaning each command defines).
std::string UniversalResponseCodeText(std::uint8_t code);
// The communication errors a status byte 0 with its top bit set reports,
// joined with ", ".
std::string CommunicationErrorText(std::uint8_t status);

// The context of one method run.
class MethodContext final : public host::MethodContext, public host::MethodContextEx {
 public:
  MethodContext(std::shared_ptr<MethodRunner> runner, std::string method);

  bool AbortRequested() override { return abort_requested_; }
  // A new list each time: copies of the registered abort methods, in order.
  host::ItemRefListPtr AbortMethods() override;
  void CommStatusReaction(std::uint8_t mask, std::int32_t reaction) override;
  void ResponseCodeReaction(std::int32_t reaction) override;
  void DeviceStatusReaction(std::uint8_t mask, std::int32_t reaction) override;
  void NoDeviceReaction(std::int32_t reaction) override;
  std::int32_t Acknowledge(const std::string& prompt, const host::ItemIds* ids) override;
  // Appends the named method (also one already listed, also one the model
  // does not hold: running it then fails the run). True.
  bool AddAbortMethod(const std::string& method) override;
  void Delay(std::int32_t seconds, const std::string& prompt, const host::ItemIds* ids) override;
  void DisplayResponseStatus(std::int16_t command, std::uint8_t response_code) override;
  bool AssignFloat(const std::string& variable, float value) override;
  float FloatVariableValue(const std::string& variable) override;
  // 0 when a value was entered, 1 when none was.
  std::int32_t GetDeviceVariableValue(const std::string& prompt, const host::ItemIds* ids,
                                      const std::string& variable) override;
  void GetLocalVariableValue(const std::string& prompt, const host::ItemIds* ids,
                             std::int32_t& local, std::int32_t& status) override;
  bool AssignInteger(const std::string& variable, std::int16_t value) override;
  std::int16_t IntegerValue(const std::string& variable) override;
  std::int16_t IntegerVariableValue(const std::string& variable) override;
  std::int32_t LongVariableValue(const std::string& variable) override;
  void ProcessAbort() override;
  // Removes the first entry of that name; false when there is none.
  bool RemoveAbortMethod(const std::string& method) override;
  std::int32_t SaveValues() override;
  // The chosen position, or -1 when the user cancelled.
  std::int32_t SelectFromList(const std::string& prompt, const host::ItemIds* ids,
                              const std::string& options) override;
  std::int32_t Send(std::int16_t command, const host::ByteArrayPtr& status) override;
  std::int32_t SendCommand(std::int16_t command) override;
  std::int16_t ItemId(const std::string& variable) override;
  bool AssignVariable(const std::string& destination, const std::string& source) override;
  void Locals(const host::LocalsListPtr& locals) override { locals_ = locals; }

  // Host side.
  const std::string& Method() const { return method_; }
  const Reactions& ReactionSettings() const { return reactions_; }
  std::vector<std::string> AbortMethodNames() const { return abort_methods_; }
  // Why the abort was requested, in words ("cancelled by the user",
  // "command 145 write_unit_parameter answered response code 7 ..."); empty
  // while none was. The user ending a loop the method leaves no other way
  // (stopping a live display, cancelling a device value's entry) is no
  // abort of the method's work: `StoppedByUser` tells it apart.
  const std::string& AbortReason() const { return abort_reason_; }
  bool AbortWasRequested() const { return abort_requested_; }
  bool StoppedByUser() const { return stopped_by_user_; }
  // The refusal the method showed last (a nonzero response code through
  // DisplayResponseStatus), in words, while the method has not gone on past
  // it: a question answered or a command accepted since clears it. Non-empty
  // once the run has ended means the method ended on that refusal.
  const std::string& RefusalPending() const { return refusal_pending_; }
  // How often SaveValues was called.
  int SavedCount() const { return saved_; }
  // True while a locals list waits for the next prompting call.
  bool LocalsPending() const { return locals_ != nullptr; }

 private:
  // The prompt with its placeholders filled and the pending locals, which
  // the caller drops once the user side has answered.
  Prompt MakePrompt(const char* service, const std::string& text, const host::ItemIds* ids,
                    host::LocalsListPtr& locals);
  // Requests the abort when the user cancelled; an answered question moves
  // the method past a refusal it showed.
  UserSide::Outcome Settle(UserSide::Outcome outcome, const char* service = nullptr, bool question = false);
  DeviceSide::Response Exchange(std::int16_t command);
  void RequestAbort(const std::string& reason);

  std::shared_ptr<MethodRunner> runner_;
  std::string method_;
  bool abort_requested_ = false;
  std::string abort_reason_;
  std::string last_refusal_;  // the last nonzero response code, in words
  std::int32_t last_answer_ = -1;  // command * 256 + response code of the last exchange
  std::string refusal_pending_;
  bool stopped_by_user_ = false;
  std::vector<std::string> abort_methods_;
  Reactions reactions_;
  host::LocalsListPtr locals_;
  std::map<std::string, std::string> copied_from_;  // destination -> source of AssignVariable
  int saved_ = 0;
};

// The handle of one method execution (the object handed to the method body):
// the run the host started and the abort methods nested in it create their
// contexts from it.
class MethodExecution final : public host::Object {
 public:
  MethodExecution(std::weak_ptr<MethodRunner> runner, std::string method)
      : runner_(std::move(runner)), method_(std::move(method)) {}

  const std::string& Method() const { return method_; }
  // Every context created from this execution, in order.
  const std::vector<std::shared_ptr<MethodContext>>& Contexts() const { return contexts_; }

 private:
  friend class MethodRunner;
  std::weak_ptr<MethodRunner> runner_;
  std::string method_;
  std::vector<std::shared_ptr<MethodContext>> contexts_;
};

// Runs methods of a host and offers their contexts, with a user side and a
// device side.
class MethodRunner final : public std::enable_shared_from_this<MethodRunner> {
 public:
  // A runner for `host`, attached to its component model: from now on
  // CreateMethodContext there makes contexts of this runner. The host must
  // outlive the runner; a runner attached later replaces this one.
  static std::shared_ptr<MethodRunner> Attach(Host& host, std::shared_ptr<UserSide> user,
                                              std::shared_ptr<DeviceSide> device);
  ~MethodRunner();

  // Runs a registered method as the host does: a new execution, the body
  // with InAbort False. Failures of the run reach the caller.
  std::shared_ptr<MethodExecution> Run(const std::string& method);

  // The context of one run from `execution`, which must be an execution of
  // this runner; `method` must be a registered method.
  std::shared_ptr<MethodContext> CreateContext(const host::ObjectPtr& execution,
                                               const std::string& method);

  Host& HostOf() { return host_; }
  UserSide& User() { return *user_; }
  DeviceSide& Device() { return *device_; }

  // The stable identifier of a registered variable (1, 2, ... in
  // registration order), and back; unknown names and identifiers raise
  // kNotFound.
  std::int16_t VariableId(const std::string& variable) const;
  const std::string& VariableOf(std::int32_t id) const;
  // The registered command with that number, computed now (Host::ComputeCommand).
  CommandItem& ComputedCommand(std::int16_t number);

 private:
  MethodRunner(Host& host, std::shared_ptr<UserSide> user, std::shared_ptr<DeviceSide> device);

  Host& host_;
  std::shared_ptr<UserSide> user_;
  std::shared_ptr<DeviceSide> device_;
};

}  // namespace refhost
