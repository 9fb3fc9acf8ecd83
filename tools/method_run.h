// Running the device's methods from the command line: a user at a terminal
// (or a script standing in for one), a device side that shows every command
// it exchanges, and the run itself against the simulated transmitter.
#pragma once

#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/plugin.h"
#include "refhost/host.h"
#include "refhost/method_services.h"
#include "refhost/recording.h"
#include "services/session.h"

namespace tools {

// The user of a method run, reading answers from a list given in advance and
// then from an input stream, writing prompts in one language segment.
//
// An asking prompt (a list, a device value, a local value) takes the next
// answer, and says what it takes and how to finish. A list answer is the
// option's number (0-based, as listed) or its text. A device value is read
// for the variable's type and checked against its range before the method
// gets it: an entry it refuses (no number, not finite, out of range) is
// asked again and nothing is assigned or sent. A local value is a whole
// number, shown with the range of the device variable the local stands for.
// "cancel" cancels the prompt; an empty answer cancels a list and leaves a
// value unentered, which ends the methods that loop on a local. When the
// answers are used up and the input has ended, or the user interrupts
// (Ctrl-C), the prompt is cancelled.
//
// Messages pass; an acknowledgement waits for Enter when `interactive`. A
// live display (Delay) waits its seconds and repeats until the user
// interrupts, or until `updates` displays have been shown. The interrupt
// that stops a display stops only the display: the next question waits for
// its answer (a second interrupt cancels it).
class TerminalUser final : public refhost::UserSide {
 public:
  struct Settings {
    std::string language = "en";
    std::deque<std::string> answers;
    std::istream* input = nullptr;  // nullptr: no further answers
    bool interactive = false;       // input is a person at a terminal
    // Live displays before the user stops them; unlimited when not given.
    std::optional<int> updates;
    // Waits `seconds`; false when the user interrupted the wait.
    std::function<bool(int seconds)> wait = [](int) { return true; };
    // True once when the user has interrupted since the last question.
    std::function<bool()> interrupted = [] { return false; };
  };

  TerminalUser(refhost::Host& host, std::ostream& out, Settings settings);

  Outcome Show(const refhost::Prompt& prompt) override;
  Outcome Acknowledge(const refhost::Prompt& prompt) override;
  Outcome Delay(const refhost::Prompt& prompt, std::int32_t seconds) override;
  Reply SelectFromList(const refhost::Prompt& prompt, const std::string& options) override;
  Reply EnterDeviceValue(const refhost::Prompt& prompt, const std::string& variable,
                         const host::Variant& current) override;
  Reply EnterLocal(const refhost::Prompt& prompt, std::int32_t current) override;

  // Answers given in advance that no prompt took.
  const std::deque<std::string>& AnswersLeft() const { return settings_.answers; }

 private:
  // The next answer, echoed; nullopt when the user cancelled or has no more.
  std::optional<std::string> NextAnswer(const char* ask);
  // What a value of the variable may be, for a person: "a number in %,
  // -9999 .. 9999" (whole numbers when `whole`); the unit from
  // `stands_for` where the variable has none.
  std::string Accepts(const std::string& variable, const std::string& stands_for, bool whole);
  void ShowText(const refhost::Prompt& prompt);

  refhost::Host& host_;
  std::ostream& out_;
  Settings settings_;
  int updates_shown_ = 0;
};

// Passes each command to `device` and shows, as it happens, the command's
// number and name, the request's values, the response code with its text as
// the command defines it, and the device status.
class ShowingDevice final : public refhost::DeviceSide {
 public:
  ShowingDevice(std::shared_ptr<refhost::DeviceSide> device, std::ostream& out, std::string language);
  Response Send(const Exchange& exchange, refhost::Host& host) override;

 private:
  std::shared_ptr<refhost::DeviceSide> device_;
  std::ostream& out_;
  std::string language_;
};

// The registered methods with their labels in `language`, one a line: first
// those a user starts, then, under a heading of their own, those the host
// runs at points of its own (edit actions, abort methods, download hooks),
// each with its role.
void ListMethods(refhost::Host& host, const std::string& language, std::ostream& out);

}  // namespace tools
