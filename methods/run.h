// The frame every method body runs in: the run's context and status bytes,
// the locals handed to the host before each prompt, the send step, and the
// abort discipline after every guarded service call. A body reads as its
// steps; when an abort ends it, the frame unwinds the body (an exception the
// frame catches), so no body tests for aborts itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/framework.h"
#include "host/method_context.h"

namespace methods {

// What a body needs from its prologue.
struct Prologue {
  bool status_bytes = false;       // the body sends with Send and owns three status bytes
  bool response_reaction = false;  // ResponseCodeReaction(0) first: every sending body but abort_dynamic
};

// After a nonzero response code has been shown.
enum class OnError : std::uint8_t { Continue, Abort };

class MethodRun {
 public:
  MethodRun(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& name,
            host::ObjectPtr& execution, std::int16_t& in_abort, const Prologue& prologue);

  host::MethodContext& Context() { return *context_; }
  bool InAbort() const { return in_abort_ != 0; }

  // ---- locals handed to the host before every prompt, in this order ----
  void LocalStatus() { locals_.emplace_back("status", status_); }
  void Local(std::string key, std::int32_t* value) { locals_.emplace_back(std::move(key), value); }
  void Local(std::string key, host::ItemIds* ids) { locals_.emplace_back(std::move(key), ids); }
  // The body hands a (possibly empty) locals list before each prompt.
  void HandsLocals() { hands_locals_ = true; }

  // ---- guarded calls: each is followed by the abort discipline ----
  std::int32_t Send(std::int16_t command);
  std::int32_t SendCommand(std::int16_t command);
  void DisplayResponseStatus(std::int16_t command, std::uint8_t code);
  void ProcessAbort();
  std::int32_t Acknowledge(const std::string& prompt, const host::ItemIds* ids);
  std::int32_t SelectFromList(const std::string& prompt, const host::ItemIds* ids, const std::string& options);
  std::int32_t GetDeviceVariableValue(const std::string& prompt, const host::ItemIds* ids,
                                      const std::string& variable);
  void GetLocalVariableValue(const std::string& prompt, const host::ItemIds* ids, std::int32_t& local,
                             std::int32_t& status);
  void Delay(std::int32_t seconds, const std::string& prompt, const host::ItemIds* ids);
  std::int16_t ItemId(const std::string& variable);

  // The send step: send; a nonzero response code is shown, then either the
  // body goes on or the run aborts through its abort methods.
  std::uint8_t SendStep(std::int16_t command, OnError on_error = OnError::Continue);
  // Status byte 0 of the last send.
  std::uint8_t ResponseCode() const;

  // The frame: runs a body and ends it quietly when the abort discipline did.
  template <class Body>
  static void Execute(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& name,
                      host::ObjectPtr& execution, std::int16_t& in_abort, const Prologue& prologue, Body body) {
    try {
      MethodRun run(kernel, model, name, execution, in_abort, prologue);
      body(run);
    } catch (const Ended&) {
    }
  }

 private:
  struct Ended {};

  void HandLocals();
  // After a guarded call: when an abort was requested and this run is no
  // abort method itself, runs the abort methods nested, passes the list to
  // the kernel once more and ends the body.
  void AbortDiscipline();

  host::KernelPtr kernel_;
  host::ComponentModelPtr model_;
  host::ObjectPtr& execution_;
  std::int16_t& in_abort_;
  host::ByteArrayPtr status_;
  host::MethodContextPtr context_;
  std::vector<std::pair<std::string, host::LocalRef>> locals_;
  bool hands_locals_ = false;
};

// The method body dispatcher, for nested runs of abort methods.
void RunNested(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& name,
               host::ObjectPtr& execution);

}  // namespace methods
