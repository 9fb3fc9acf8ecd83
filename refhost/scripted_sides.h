// A user and a device that answer from a script, and record what they were
// shown and sent.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "refhost/method_services.h"

namespace refhost {

// Answers the asking prompts (SelectFromList, EnterDeviceValue, EnterLocal)
// from a queue, in order; messages, acknowledgements and delays pass
// without an answer unless their prompt is marked to be cancelled. An asking
// prompt with no answer left raises kFail.
class ScriptedUser final : public UserSide {
 public:
  struct Shown {
    std::string service;
    std::string text;  // placeholders filled
    // The locals handed over for this prompt: key and value as read then
    // (numbers, "[a,b,c]" for identifier arrays, "<a b c>" for bytes).
    std::vector<std::pair<std::string, std::string>> locals;
    std::string options;         // SelectFromList
    std::string variable;        // EnterDeviceValue
    std::int32_t seconds = 0;    // Delay
    Outcome outcome = Outcome::Answered;
    host::Variant answer;
  };

  // The next asking prompt gets this answer (a 0-based position for a list).
  ScriptedUser& Answer(host::Variant value);
  ScriptedUser& Answer(std::int32_t value) { return Answer(host::Variant::Long(value)); }
  // The next asking prompt gets no value (a local stays as it is).
  ScriptedUser& NoValue();
  // The user cancels the next asking prompt.
  ScriptedUser& Cancel();
  // The user cancels the prompt with this 0-based number, counting every
  // prompt shown (messages included); it takes no answer from the queue.
  ScriptedUser& CancelPrompt(std::size_t number);

  const std::vector<Shown>& Prompts() const { return shown_; }
  std::vector<std::string> Texts() const;
  std::size_t AnswersLeft() const { return answers_.size(); }

  Outcome Show(const Prompt& prompt) override;
  Outcome Acknowledge(const Prompt& prompt) override;
  Outcome Delay(const Prompt& prompt, std::int32_t seconds) override;
  Reply SelectFromList(const Prompt& prompt, const std::string& options) override;
  Reply EnterDeviceValue(const Prompt& prompt, const std::string& variable,
                         const host::Variant& current) override;
  Reply EnterLocal(const Prompt& prompt, std::int32_t current) override;

 private:
  Shown& Record(const Prompt& prompt);
  Outcome Pass(Shown& shown);
  Reply Ask(Shown& shown);

  std::deque<Reply> answers_;
  std::set<std::size_t> cancel_at_;
  std::vector<Shown> shown_;
};

// Answers each command number as scripted: a response code, status bytes and
// values for variables of the reply. Commands without a script answer code 0
// and change nothing.
class ScriptedDevice final : public DeviceSide {
 public:
  struct Reply {
    std::uint8_t code = 0;
    std::uint8_t device_status = 0;
    std::uint8_t comm_status = 0;
    // Stored into the host's variables; each must be a reply item of the
    // command as computed at the send, else the send raises kInvalidArg.
    std::vector<std::pair<std::string, host::Variant>> values;
  };
  struct Sent {
    std::int16_t number = 0;
    // The request items: variable name and its value at the send, or an
    // empty name and the constant.
    std::vector<std::pair<std::string, host::Variant>> request;
    std::vector<std::string> reply;  // the reply's variable names
    std::uint8_t code = 0;
  };

  // Every later send of `number` gets this reply.
  ScriptedDevice& On(std::int16_t number, Reply reply);
  // The next send of `number` gets this reply, before any standing one;
  // several queue up.
  ScriptedDevice& Once(std::int16_t number, Reply reply);

  const std::vector<Sent>& SentCommands() const { return sent_; }
  std::vector<std::int16_t> Numbers() const;

  Response Send(const Exchange& exchange, Host& host) override;

 private:
  std::map<std::int16_t, Reply> standing_;
  std::map<std::int16_t, std::deque<Reply>> once_;
  std::vector<Sent> sent_;
};

}  // namespace refhost
