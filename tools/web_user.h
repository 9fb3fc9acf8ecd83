// The user of a method run who sits at a web page: the run goes on on a
// worker thread, each question waits as the pending prompt until the page
// posts its answer (or cancels), messages collect in a list the page shows.
//
// The run's thread holds the lock of the host it runs in; while a question
// waits the lock is released (the page keeps reading menus meanwhile) and
// taken again before the run goes on. Every change is announced on
// `changed`, which the page's long polls wait on with the same lock. Once
// the run's lock is gone (Hold(nullptr)) or CancelAll was called, every
// question is cancelled at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "refhost/host.h"
#include "refhost/method_services.h"
#include "services/menu_entries.h"

namespace tools {

struct PendingPrompt {
  std::int64_t id = 0;
  // "acknowledge", "delay", "select", "value", "local"
  std::string kind;
  std::string text;                  // placeholders filled, in the language
  std::vector<std::string> options;  // select
  std::string variable;              // value: the device variable asked for
  services::Editor editor;           // value, local: how to enter it (a local: when it stands for a variable)
  std::int32_t seconds = 0;          // delay
  std::int64_t current_local = 0;    // local
};

// The time a method's delay (a live display's pause between readings) lasts.
class DelayClock {
 public:
  virtual ~DelayClock() = default;
  // Waits on `changed`, with `lock` released meanwhile, until `answered()`
  // holds or `seconds` have passed.
  virtual void Wait(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                    std::chrono::seconds seconds, const std::function<bool()>& answered) = 0;
};
// The steady clock: a delay lasts its seconds.
std::shared_ptr<DelayClock> SteadyDelayClock();

class WebUser final : public refhost::UserSide {
 public:
  WebUser(refhost::Host& host, std::string language, std::shared_ptr<std::condition_variable> changed,
          std::shared_ptr<DelayClock> clock = SteadyDelayClock());

  // The lock the run holds; released while a question waits. Set before the
  // run starts, cleared after it ends.
  void Hold(std::unique_lock<std::mutex>* lock) { lock_ = lock; }
  // The language of the texts it shows, from the next question on (with the
  // lock held).
  void Speak(std::string language) { language_ = std::move(language); }
  // Called with the lock held: a change the page should see.
  std::int64_t Generation() const { return generation_; }

  // Page side, with the lock held.
  const std::optional<PendingPrompt>& Pending() const { return pending_; }
  const std::vector<std::string>& Messages() const { return messages_; }
  // Answers prompt `id`: nullopt cancels it (stops a delay); "" leaves a
  // value unentered; otherwise the option's number or the value's text.
  // "" when taken, else why not (the prompt stays pending).
  std::string Answer(std::int64_t id, const std::optional<std::string>& answer);
  // Cancels whatever is pending, and everything asked until the run ends.
  void CancelAll();

  Outcome Show(const refhost::Prompt& prompt) override;
  Outcome Acknowledge(const refhost::Prompt& prompt) override;
  Outcome Delay(const refhost::Prompt& prompt, std::int32_t seconds) override;
  Reply SelectFromList(const refhost::Prompt& prompt, const std::string& options) override;
  Reply EnterDeviceValue(const refhost::Prompt& prompt, const std::string& variable,
                         const host::Variant& current) override;
  Reply EnterLocal(const refhost::Prompt& prompt, std::int32_t current) override;

 private:
  // Posts the prompt and waits for its answer (or its end, for a delay).
  Reply Ask(PendingPrompt prompt, std::optional<std::chrono::seconds> delay = std::nullopt);
  void Announce();

  refhost::Host& host_;
  std::string language_;
  std::shared_ptr<std::condition_variable> changed_;
  std::shared_ptr<DelayClock> clock_;
  std::unique_lock<std::mutex>* lock_ = nullptr;
  std::optional<PendingPrompt> pending_;
  std::optional<Reply> reply_;
  bool cancel_all_ = false;
  std::int64_t next_id_ = 1;
  std::int64_t generation_ = 0;
  std::vector<std::string> messages_;
};

}  // namespace tools
