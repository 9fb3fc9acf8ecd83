/*
 * Carries out the services a running method asks of its context: prompting the user, reading and
 * assigning host variables, and exchanging commands with the device. Attach gives the component
 * model a factory for contexts, Run starts a method body with a fresh execution, and contexts made
 * from that execution are collected in it. Prompts that take placeholders go through MakePrompt,
 * then the user side, then Settle; commands go through Exchange to the device side. Cancellations
 * and configured reactions do not throw: they set an abort flag and a reason in the context, which
 * the method or host has to query. Reactions must be set before the send they govern, and locals
 * handed over before the prompt that uses them up.
 */
#include "refhost/method_services.h"

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "refhost/framework.h"
#include "refhost/lists.h"
#include "refhost/texts.h"

namespace refhost {
namespace {

constexpr host::HResult kOverflow = host::Code(0x800A0006u);

// The value as an integer of type T, rounded half to even; a value outside
// T's range raises the framework's overflow error.
template <class T>
T Whole(const host::Variant& value, const char* source) {
  // The range is tested after rounding, so for a 16-bit result 32767.4 gives 32767, while 32767.5
  // rounds to the even 32768 and overflows. At the lower end -32768.5 rounds to -32768 and is
  // accepted.
  const double number = value.ToNumber();  // a text raises kTypeMismatch
  const double rounded = std::nearbyint(number);
  // The condition is written as a negated "inside the range" because a NaN makes both comparisons
  // false; it therefore raises here and never reaches the cast, which would be undefined for it.
  if (!(rounded >= static_cast<double>(std::numeric_limits<T>::min()) &&
        rounded <= static_cast<double>(std::numeric_limits<T>::max())))
    throw host::Error(kOverflow, source, "Overflow");
  return static_cast<T>(rounded);
}

// The reference does not keep the item alive; the caller must hold the item for as long as it uses
// the result. FillPlaceholders does so by using it within the same full expression as the Compute
// call.
const VariableItem& Variable(const host::ModelItemPtr& item, const char* source) {
  return *host::Query<VariableItem>(item, source);
}

// The text with every "%{n}" whose identifier names a variable replaced by
// that variable's value in its display format, in the segment's language
// (the prompt says the unit where it wants one).
std::string FillPlaceholders(const std::string& text, const host::ItemIds* ids,
                             MethodRunner& runner) {
  // Without an identifier list the text goes through unchanged, placeholders included.
  if (!ids) return text;
  std::string filled;
  for (const TextSegment& segment : TextSegments(text)) {
    filled += segment.marker;
    const std::string& part = segment.text;
    // The loop header does not advance i. Each branch does: by one character when it copies, or
    // past the closing brace when it replaces.
    for (std::size_t i = 0; i < part.size();) {
      // For "%{12}" at position 0 the brace is found at 4 and digits becomes the two characters
      // "12". A "%{" with no closing brace yields empty digits and is copied as plain text.
      const std::size_t close = part.compare(i, 2, "%{") == 0 ? part.find('}', i + 2) : std::string::npos;
      const std::string digits =
          close == std::string::npos ? std::string() : part.substr(i + 2, close - i - 2);
      // At most three digits are accepted, so n stays at or below 999 and stoul can neither fail
      // nor overflow.
      const bool number = !digits.empty() && digits.size() < 4 &&
                          std::all_of(digits.begin(), digits.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
      const std::size_t n = number ? std::stoul(digits) : 0;
      // The number in the braces is a 0-based index into ids, not an identifier itself: with ids
      // {7, 3}, "%{1}" means variable 3. An index past the end, or an entry of 0, which VariableId
      // never gives out, leaves the placeholder in the text; only the "%" is copied here and the
      // following rounds copy the rest.
      if (!number || n >= ids->size() || (*ids)[n] == 0) {
        filled += part[i++];
        continue;
      }
      std::string name;
      // Only the identifier lookup is guarded. An error from computing or formatting the variable
      // below still reaches the caller.
      try {
        name = runner.VariableOf((*ids)[n]);
      } catch (const host::Error&) {  // an identifier we never gave out stays as it is
        filled += part[i++];
        continue;
      }
      // The variable is computed anew for each placeholder in each language segment. The inserted
      // value goes to the output and is not scanned again, so a "%{0}" inside a value stays
      // literal.
      filled += FormattedValue(
          Variable(runner.HostOf().Compute(name, host::ItemKind::Variable), "MethodContext"),
          segment.language);
      i = close + 1;
    }
  }
  return filled;
}

}  // namespace

// ---- MethodRunner ----

MethodRunner::MethodRunner(Host& host, std::shared_ptr<UserSide> user,
                           std::shared_ptr<DeviceSide> device)
    : host_(host),
      user_(host::Require(std::move(user), "MethodRunner")),
      device_(host::Require(std::move(device), "MethodRunner")) {}

MethodRunner::~MethodRunner() = default;

std::shared_ptr<MethodRunner> MethodRunner::Attach(Host& host, std::shared_ptr<UserSide> user,
                                                   std::shared_ptr<DeviceSide> device) {
  // The constructor is private, so make_shared cannot be used. The constructor's checks of both
  // sides run before the factory is offered, so a missing side leaves the component model as it
  // was.
  std::shared_ptr<MethodRunner> runner(new MethodRunner(host, std::move(user), std::move(device)));
  const auto model = host::Query<ComponentModel>(host.Model(), "MethodRunner.Attach");
  // The factory holds the runner weakly, so the model does not keep it alive. The caller has to
  // keep the returned pointer, or a context made from it, for as long as methods are to run.
  std::weak_ptr<MethodRunner> weak = runner;
  model->OfferMethodContexts([weak](const host::ObjectPtr& execution, const std::string& method) {
    const std::shared_ptr<MethodRunner> alive = weak.lock();
    if (!alive)
      throw host::Error(host::kFail, "ComponentModel.CreateMethodContext",
                        "the method runner of this host is gone (method '" + method + "')");
    return host::ObjectPtr(alive->CreateContext(execution, method));
  });
  return runner;
}

// Checks the name before anything is created, then runs the body synchronously. The returned
// execution gives access to the contexts created during the run; if the body throws, the exception
// passes through and no execution is returned.
std::shared_ptr<MethodExecution> MethodRunner::Run(const std::string& method) {
  if (!host_.Find(method, host::ItemKind::Method))
    throw host::Error(host::kNotFound, "MethodRunner.Run", "No method '" + method + "' is registered");
  auto execution = std::make_shared<MethodExecution>(weak_from_this(), method);
  host::ObjectPtr obj = execution;
  std::int16_t in_abort = 0;
  host_.Component()->ExecuteMethodBody(host_.Handed().kernel, host_.Handed().model, method, obj,
                                       in_abort);
  return execution;
}

std::shared_ptr<MethodContext> MethodRunner::CreateContext(const host::ObjectPtr& execution,
                                                           const std::string& method) {
  const char* const source = "ComponentModel.CreateMethodContext";
  const auto ours = host::Query<MethodExecution>(execution, source);
  // A runner that has been destroyed locks to null and so fails this comparison too, just like an
  // execution of another runner.
  if (ours->runner_.lock() != shared_from_this())
    throw host::Error(host::kInvalidArg, source, "The execution belongs to another host");
  if (!host_.Find(method, host::ItemKind::Method))
    throw host::Error(host::kNotFound, source, "No method '" + method + "' is registered");
  auto context = std::make_shared<MethodContext>(shared_from_this(), method);
  // The execution owns its contexts and each context owns the runner, so keeping an execution with
  // at least one context also keeps the runner alive. The runner holds no execution, which avoids
  // a cycle.
  ours->contexts_.push_back(context);
  return context;
}

std::int16_t MethodRunner::VariableId(const std::string& variable) const {
  std::int32_t id = 0;
  for (const auto& entry : host_.Registry().Registered().Entries()) {
    // Only variables are counted. With a command, variable A, a method and variable B registered
    // in that order, A is 1 and B is 2.
    if (entry.kind != host::ItemKind::Variable) continue;
    ++id;
    if (entry.name == variable) return static_cast<std::int16_t>(id);
  }
  throw host::Error(host::kNotFound, "MethodContext.ItemId",
                    "No variable '" + variable + "' is registered");
}

// The inverse of VariableId, which must count in the same way. The counter rises only for
// variables, since the kind is tested first, and is at least 1 when compared, so zero and negative
// identifiers raise.
const std::string& MethodRunner::VariableOf(std::int32_t id) const {
  std::int32_t at = 0;
  for (const auto& entry : host_.Registry().Registered().Entries())
    if (entry.kind == host::ItemKind::Variable && ++at == id) return entry.name;
  throw host::Error(host::kNotFound, "MethodContext", "No variable has the identifier " +
                                                          std::to_string(id));
}

CommandItem& MethodRunner::ComputedCommand(std::int16_t number) { return host_.ComputeCommand(number); }

// ---- MethodContext ----

MethodContext::MethodContext(std::shared_ptr<MethodRunner> runner, std::string method)
    : runner_(std::move(runner)), method_(std::move(method)) {}

host::ItemRefListPtr MethodContext::AbortMethods() {
  auto list = std::make_shared<List<host::ItemRef>>();
  for (const std::string& name : abort_methods_)
    list->Append(std::make_shared<ItemRef>(name, host::ItemKind::Method));
  return list;
}

// A later call replaces mask and reaction together; masks are not merged. A reaction of 0 switches
// the check off again.
void MethodContext::CommStatusReaction(std::uint8_t mask, std::int32_t reaction) {
  reactions_.comm_status = Reactions::Masked{mask, reaction};
}
void MethodContext::ResponseCodeReaction(std::int32_t reaction) {
  reactions_.response_code = reaction;
}
void MethodContext::DeviceStatusReaction(std::uint8_t mask, std::int32_t reaction) {
  reactions_.device_status = Reactions::Masked{mask, reaction};
}
void MethodContext::NoDeviceReaction(std::int32_t reaction) { reactions_.no_device = reaction; }

bool MethodContext::AddAbortMethod(const std::string& method) {
  abort_methods_.push_back(method);
  return true;
}

bool MethodContext::RemoveAbortMethod(const std::string& method) {
  const auto found = std::find(abort_methods_.begin(), abort_methods_.end(), method);
  if (found == abort_methods_.end()) return false;
  abort_methods_.erase(found);
  return true;
}

Prompt MethodContext::MakePrompt(const char* service, const std::string& text,
                                 const host::ItemIds* ids, host::LocalsListPtr& locals) {
  // The prompt carries only a raw pointer to the list, so ownership moves to the caller's
  // variable, which must outlive the prompt. This happens before the text is filled: if filling
  // raises, the locals are used up all the same and do not leak into the next prompt.
  locals = std::move(locals_);  // for this call only
  locals_.reset();
  return Prompt{service, FillPlaceholders(text, ids, *runner_), locals.get(), {}, {}};
}

// The first reason is kept, so a later cancellation or refusal cannot hide what started the abort.
// Nothing is thrown, and the method keeps running until it acts on the flag.
void MethodContext::RequestAbort(const std::string& reason) {
  if (!abort_requested_) abort_reason_ = reason;
  abort_requested_ = true;
}

// last_refusal_ is not cleared by commands accepted later, unlike refusal_pending_, so the reason
// names the most recent nonzero response code even when other exchanges followed it.
void MethodContext::ProcessAbort() {
  RequestAbort(last_refusal_.empty() ? "the method ended its work" : "the method ended its work after " + last_refusal_);
}

// Every user outcome that can end a run passes through here. For a question, NoValue counts like
// Answered and also clears the pending refusal; for plain messages the refusal stays pending,
// because showing a text does not show that the method moved on.
UserSide::Outcome MethodContext::Settle(UserSide::Outcome outcome, const char* service, bool question) {
  if (outcome != UserSide::Outcome::Cancelled) {
    if (question) refusal_pending_.clear();
    return outcome;
  }
  // A live display and a device value's entry repeat until the user ends
  // them: the method has no other way out, so ending them is its normal end.
  const std::string called = service ? service : "";
  const bool display = called == "Delay";
  const bool entry = called == "GetDeviceVariableValue";
  // This must come before RequestAbort, which sets the flag tested here. If an abort was already
  // requested for another reason, ending the display or entry does not turn it into a normal stop.
  if ((display || entry) && !abort_requested_) stopped_by_user_ = true;
  RequestAbort(display ? "live display stopped by the user"
               : entry ? "value entry ended by the user"
                       : "cancelled by the user");
  return outcome;
}

// Returns 0 even when the user cancels; the cancellation shows only in the abort flag.
std::int32_t MethodContext::Acknowledge(const std::string& prompt, const host::ItemIds* ids) {
  host::LocalsListPtr locals;
  const Prompt shown = MakePrompt("Acknowledge", prompt, ids, locals);
  Settle(runner_->User().Acknowledge(shown));
  return 0;
}

void MethodContext::Delay(std::int32_t seconds, const std::string& prompt,
                          const host::ItemIds* ids) {
  host::LocalsListPtr locals;
  const Prompt shown = MakePrompt("Delay", prompt, ids, locals);
  Settle(runner_->User().Delay(shown, seconds), "Delay");
}

// Tries the command's own codes first, then the universal table, then a bare number. If code 5 is
// not listed by the command the result is "Too few data bytes received (not defined by the
// device)"; code 9, also missing from the table, gives "Response code 9".
std::string ResponseCodeText(const CommandItem& command, std::uint8_t code) {
  if (command.response_codes && *command.response_codes) {
    const host::ResponseCodeListPtr& codes = *command.response_codes;
    for (std::int32_t i = 0; i < codes->Count(); ++i) {
      const auto entry = std::dynamic_pointer_cast<ResponseCode>(codes->Item(i));
      // The first entry with the code decides. If it has no description the result is empty, and
      // the universal text is not used in its place.
      if (entry && entry->value && *entry->value == code) return entry->description.value_or(std::string());
    }
  }
  const std::string universal = UniversalResponseCodeText(code);
  if (!universal.empty()) return universal + " (not defined by the device)";
  return "Response code " + std::to_string(code);
}

std::string UniversalResponseCodeText(std::uint8_t code) {
  // The response codes HART gives one meaning for every command.
  struct Row {
    std::uint8_t code;
    const char* text;
  };
  static constexpr Row kUniversal[] = {
      {0, "No command-specific errors"},
      {1, "Undefined"},
      {2, "Invalid selection"},
      {3, "Passed parameter too large"},
      {4, "Passed parameter too small"},
      {5, "Too few data bytes received"},
      {6, "Device-specific command error"},
      {7, "In write protect mode"},
      {16, "Access restricted"},
      {32, "Busy"},
      {33, "Delayed response initiated"},
      {34, "Delayed response running"},
      {35, "Delayed response dead"},
      {36, "Delayed response conflict"},
      {64, "Command not implemented"},
  };
  for (const Row& row : kUniversal)
    if (row.code == code) return row.text;
  return {};
}

std::string CommunicationErrorText(std::uint8_t status) {
  struct Row {
    std::uint8_t bit;
    const char* text;
  };
  static constexpr Row kBits[] = {
      {0x40, "Vertical parity error"},  {0x20, "Overrun error"},
      {0x10, "Framing error"},          {0x08, "Longitudinal parity error"},
      {0x02, "Buffer overflow"},
  };
  std::string text;
  // Without the top bit nothing is reported. 0xA8 is 0x80 + 0x20 + 0x08 and gives "Overrun error,
  // Longitudinal parity error", while 0x28 gives an empty text, as does 0x80 alone.
  for (const Row& row : kBits)
    if ((status & 0x80) && (status & row.bit)) text += (text.empty() ? "" : ", ") + std::string(row.text);
  return text;
}

void MethodContext::DisplayResponseStatus(std::int16_t command, std::uint8_t response_code) {
  const CommandItem& item = runner_->ComputedCommand(command);
  const std::string text = ResponseCodeText(item, response_code);
  // A code of 0 is shown too, but leaves an earlier pending refusal in place.
  if (response_code != 0) {
    // The device's own answer, or a code the method shows for an entry it
    // refuses before sending.
    std::string named = "command " + std::to_string(command);
    if (item.Bound()) named += " " + item.BoundName();
    const std::string quoted = "\"" + TextInLanguage(text, "en") + "\"";
    // Command and code are compared as one number: command 145 with code 7 is 145 * 256 + 7 =
    // 37127. The code fits in one byte, so different pairs cannot collide. Only the last exchange
    // is remembered, so an answer shown after another command was sent is worded as not sent.
    refusal_pending_ = last_answer_ == command * 256 + response_code
                           ? named + " answered response code " + std::to_string(response_code) + " " + quoted
                           : "response code " + std::to_string(response_code) + " " + quoted + " of " + named +
                                 ", shown without sending";
  }
  // Built without MakePrompt, so locals waiting for a prompt stay pending. The user side gets the
  // full multilingual text; only the recorded reason is reduced to English.
  Settle(runner_->User().Show(Prompt{"DisplayResponseStatus", text, nullptr, {}, {}}));
}

bool MethodContext::AssignFloat(const std::string& variable, float value) {
  // A directly assigned value is no longer a copy of another variable, so a later
  // GetDeviceVariableValue must not present it as standing for one.
  copied_from_.erase(variable);
  runner_->HostOf().SetValue(variable, host::Variant::Single(value));
  return true;
}

bool MethodContext::AssignInteger(const std::string& variable, std::int16_t value) {
  copied_from_.erase(variable);
  runner_->HostOf().SetValue(variable, host::Variant::Integer(value));
  return true;
}

bool MethodContext::AssignVariable(const std::string& destination, const std::string& source) {
  Host& host = runner_->HostOf();
  // Reading first means that an unknown source raises before the destination changes. The copy is
  // recorded only after the assignment succeeded, so a failed one leaves the earlier record in
  // force.
  host::Variant value = host.Value(source);
  host.SetValue(destination, std::move(value));
  copied_from_[destination] = source;
  return true;
}

// Narrows to float without a range check, unlike the integer readers, which round and raise on
// overflow.
float MethodContext::FloatVariableValue(const std::string& variable) {
  return static_cast<float>(runner_->HostOf().Value(variable).ToNumber());
}

std::int16_t MethodContext::IntegerValue(const std::string& variable) {
  return Whole<std::int16_t>(runner_->HostOf().Value(variable), "MethodContext.IntegerValue");
}

std::int16_t MethodContext::IntegerVariableValue(const std::string& variable) {
  return Whole<std::int16_t>(runner_->HostOf().Value(variable),
                             "MethodContext.IntegerVariableValue");
}

std::int32_t MethodContext::LongVariableValue(const std::string& variable) {
  return Whole<std::int32_t>(runner_->HostOf().Value(variable), "MethodContext.LongVariableValue");
}

std::int32_t MethodContext::GetDeviceVariableValue(const std::string& prompt,
                                                   const host::ItemIds* ids,
                                                   const std::string& variable) {
  Host& host = runner_->HostOf();
  // Read before MakePrompt, so a failure here does not use up the pending locals.
  const host::Variant current = host.Value(variable);  // an unknown variable raises
  host::LocalsListPtr locals;
  Prompt shown = MakePrompt("GetDeviceVariableValue", prompt, ids, locals);
  // If AssignVariable last copied "level" into "sim", asking for "sim" tells the user side that it
  // stands for "level". The record survives the entry, so a method that asks repeatedly gets the
  // same hint each time.
  if (const auto copied = copied_from_.find(variable); copied != copied_from_.end()) shown.stands_for = copied->second;
  const UserSide::Reply reply = runner_->User().EnterDeviceValue(shown, variable, current);
  // Both NoValue and Cancelled return 1 and leave the variable unchanged; only Cancelled also
  // requests the abort.
  if (Settle(reply.outcome, "GetDeviceVariableValue", true) != UserSide::Outcome::Answered) return 1;
  host.SetValue(variable, reply.value);
  return 0;
}

void MethodContext::GetLocalVariableValue(const std::string& prompt, const host::ItemIds* ids,
                                          std::int32_t& local, std::int32_t& status) {
  host::LocalsListPtr locals;
  Prompt shown = MakePrompt("GetLocalVariableValue", prompt, ids, locals);
  // The local is recognised by address, not by value, because two locals may hold the same number.
  // If several keys point to it, the last one is used.
  if (locals)
    for (std::int32_t i = 0; i < locals->Count(); ++i)
      if (const auto* number = std::get_if<std::int32_t*>(&locals->ItemAt(i)); number && *number == &local)
        shown.local = locals->KeyAt(i);
  const UserSide::Reply reply = runner_->User().EnterLocal(shown, local);
  if (Settle(reply.outcome, "GetLocalVariableValue", true) != UserSide::Outcome::Answered) {
    status = 1;
    return;
  }
  // The conversion may raise on a text or an overflow; in that case neither local nor status has
  // been changed.
  local = Whole<std::int32_t>(reply.value, "MethodContext.GetLocalVariableValue");
  status = 0;
}

std::int32_t MethodContext::SaveValues() {
  ++saved_;  // assignments already live in the host's variables
  return 0;
}

std::int32_t MethodContext::SelectFromList(const std::string& prompt, const host::ItemIds* ids,
                                           const std::string& options) {
  host::LocalsListPtr locals;
  const Prompt shown = MakePrompt("SelectFromList", prompt, ids, locals);
  const UserSide::Reply reply = runner_->User().SelectFromList(shown, options);
  // NoValue gives -1 as well, but without an abort request.
  if (Settle(reply.outcome, "SelectFromList", true) != UserSide::Outcome::Answered) return -1;
  const auto chosen = Whole<std::int32_t>(reply.value, "MethodContext.SelectFromList");
  // The English list sets the valid range for every language: with "OFF;ON" the count is 2, so 0
  // and 1 pass and 2 raises.
  const auto count = static_cast<std::int32_t>(OptionsInLanguage(options, "en").size());
  if (chosen < 0 || chosen >= count)
    throw host::Error(host::kInvalidArg, "MethodContext.SelectFromList",
                      "Option " + std::to_string(chosen) + " is not one of the " +
                          std::to_string(count) + " offered");
  return chosen;
}

// The common path of Send and SendCommand. It computes the command, sends it, records the answer
// for later messages and then applies the reactions. Even when a reaction requests the abort, the
// response is returned normally.
DeviceSide::Response MethodContext::Exchange(std::int16_t command) {
  CommandItem& item = runner_->ComputedCommand(command);
  DeviceSide::Exchange exchange{command, &item, nullptr, nullptr};
  // With no transaction, or a last one of another type, both item lists stay null, so a device
  // side must be prepared for that.
  if (!item.transactions->Items().empty()) {
    const auto transaction =
        std::dynamic_pointer_cast<Transaction>(item.transactions->Items().back());
    if (transaction) {
      exchange.request = transaction->request_items.value_or(nullptr);
      exchange.reply = transaction->reply_items.value_or(nullptr);
    }
  }
  const DeviceSide::Response response = runner_->Device().Send(exchange, runner_->HostOf());
  // A reaction needs a setting, a nonzero reaction and at least one masked bit: mask 0x80 matches
  // status 0xC0 but not 0x40.
  auto reacts = [](const std::optional<Reactions::Masked>& setting, std::uint8_t bits) {
    return setting && setting->reaction != 0 && (bits & setting->mask) != 0;
  };
  std::string named = "command " + std::to_string(command);
  if (item.Bound()) named += " " + item.BoundName();
  last_answer_ = command * 256 + response.code;
  // A refusal is only remembered here; it becomes pending when the method shows it through
  // DisplayResponseStatus. An accepted command clears what is pending.
  if (response.code != 0)
    last_refusal_ = named + " answered response code " + std::to_string(response.code) + " \"" +
                    TextInLanguage(ResponseCodeText(item, response.code), "en") + "\"";
  else
    refusal_pending_.clear();  // the method went on past what it showed
  char bits[8];
  // At most one reason is requested per exchange, with the response code ahead of the device
  // status and that ahead of the communication status. The messages give the whole status byte,
  // not just the bits that matched.
  if (reactions_.response_code.value_or(0) != 0 && response.code != 0) {
    RequestAbort(last_refusal_);
  } else if (reacts(reactions_.device_status, response.device_status)) {
    std::snprintf(bits, sizeof bits, "0x%02X", response.device_status);
    RequestAbort(named + " answered device status " + bits);
  } else if (reacts(reactions_.comm_status, response.comm_status)) {
    std::snprintf(bits, sizeof bits, "0x%02X", response.comm_status);
    RequestAbort(named + " answered communication status " + bits);
  }
  return response;
}

std::int32_t MethodContext::Send(std::int16_t command, const host::ByteArrayPtr& status) {
  // Checked before the exchange, so a null array raises without the device having received the
  // command.
  host::Require(status, "MethodContext.Send");
  const DeviceSide::Response response = Exchange(command);
  // A shorter array is grown to hold the three bytes; a longer one keeps its size and its
  // remaining elements.
  if (status->Size() < 3) status->Size(3);
  status->Item(0, response.code);
  status->Item(1, response.device_status);
  status->Item(2, response.comm_status);
  return 0;
}

// Discards the status bytes and returns 0 whatever the device answered; a refusal is visible only
// through the context's recorded state and reactions.
std::int32_t MethodContext::SendCommand(std::int16_t command) {
  Exchange(command);
  return 0;
}

// The identifiers returned here are the ones a method puts into the list for its prompts, where
// FillPlaceholders turns them back into names.
std::int16_t MethodContext::ItemId(const std::string& variable) {
  return runner_->VariableId(variable);
}

}  // namespace refhost
