#include "tools/web_user.h"

#include <charconv>

#include "refhost/items.h"
#include "refhost/texts.h"
#include "services/configuration.h"
#include "services/method_roles.h"
#include "services/typed_values.h"

namespace tools {
namespace {

std::string Trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

class SteadyClock final : public DelayClock {
 public:
  void Wait(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, std::chrono::seconds seconds,
            const std::function<bool()>& answered) override {
    changed.wait_until(lock, std::chrono::steady_clock::now() + seconds, answered);
  }
};

}  // namespace

std::shared_ptr<DelayClock> SteadyDelayClock() { return std::make_shared<SteadyClock>(); }

using Outcome = refhost::UserSide::Outcome;

WebUser::WebUser(refhost::Host& host, std::string language, std::shared_ptr<std::condition_variable> changed,
                 std::shared_ptr<DelayClock> clock)
    : host_(host), language_(std::move(language)), changed_(std::move(changed)), clock_(std::move(clock)) {}

void WebUser::Announce() {
  ++generation_;
  changed_->notify_all();
}

void WebUser::CancelAll() {
  cancel_all_ = true;
  if (pending_) reply_ = Reply{Outcome::Cancelled, {}};
  Announce();
}

refhost::UserSide::Reply WebUser::Ask(PendingPrompt prompt, std::optional<std::chrono::seconds> delay) {
  if (cancel_all_ || !lock_) return {Outcome::Cancelled, {}};
  prompt.id = next_id_++;
  pending_ = std::move(prompt);
  reply_.reset();
  Announce();
  if (delay)
    clock_->Wait(*changed_, *lock_, *delay, [&] { return reply_.has_value(); });
  else
    changed_->wait(*lock_, [&] { return reply_.has_value(); });
  // A delay that ran its time is answered.
  Reply reply = reply_.value_or(Reply{Outcome::Answered, {}});
  pending_.reset();
  reply_.reset();
  Announce();
  return reply;
}

std::string WebUser::Answer(std::int64_t id, const std::optional<std::string>& answer) {
  if (!pending_ || pending_->id != id || reply_) return "that question is no longer asked";
  const PendingPrompt& prompt = *pending_;
  if (!answer) {
    reply_ = Reply{Outcome::Cancelled, {}};
    Announce();
    return {};
  }
  const std::string text = Trimmed(*answer);
  if (prompt.kind == "acknowledge" || prompt.kind == "delay") {
    reply_ = Reply{Outcome::Answered, {}};
  } else if (prompt.kind == "select") {
    std::int32_t index = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (error != std::errc() || end != text.data() + text.size() || index < 0 ||
        static_cast<std::size_t>(index) >= prompt.options.size())
      return "not one of the options: " + text;
    reply_ = Reply{Outcome::Answered, host::Variant::Long(index)};
  } else if (prompt.kind == "value") {
    if (text.empty()) {
      reply_ = Reply{Outcome::NoValue, {}};
    } else {
      // Checked as a write checks it: a person's words ("is no number", its
      // range, its choices), never a value's type name.
      host::Variant value;
      try {
        value = services::CheckedValue(host_, prompt.variable, text, language_);
      } catch (const host::Error& error) {
        return error.Description();
      }
      reply_ = Reply{Outcome::Answered, value};
    }
  } else if (prompt.kind == "local") {
    if (text.empty()) {
      reply_ = Reply{Outcome::NoValue, {}};
    } else {
      std::int32_t number = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (error != std::errc() || end != text.data() + text.size()) return "not a whole number: " + text;
      reply_ = Reply{Outcome::Answered, host::Variant::Long(number)};
    }
  }
  Announce();
  return {};
}

Outcome WebUser::Show(const refhost::Prompt& prompt) {
  messages_.push_back(refhost::TextInLanguage(prompt.text, language_));
  Announce();
  return Outcome::Answered;
}

Outcome WebUser::Acknowledge(const refhost::Prompt& prompt) {
  PendingPrompt asked;
  asked.kind = "acknowledge";
  asked.text = refhost::TextInLanguage(prompt.text, language_);
  return Ask(std::move(asked)).outcome;
}

Outcome WebUser::Delay(const refhost::Prompt& prompt, std::int32_t seconds) {
  PendingPrompt asked;
  asked.kind = "delay";
  asked.text = refhost::TextInLanguage(prompt.text, language_);
  asked.seconds = seconds;
  return Ask(std::move(asked), std::chrono::seconds(seconds < 0 ? 0 : seconds)).outcome;
}

refhost::UserSide::Reply WebUser::SelectFromList(const refhost::Prompt& prompt, const std::string& options) {
  PendingPrompt asked;
  asked.kind = "select";
  asked.text = refhost::TextInLanguage(prompt.text, language_);
  asked.options = refhost::OptionsInLanguage(options, language_);
  return Ask(std::move(asked));
}

refhost::UserSide::Reply WebUser::EnterDeviceValue(const refhost::Prompt& prompt, const std::string& variable,
                                                   const host::Variant& /*current*/) {
  PendingPrompt asked;
  asked.kind = "value";
  asked.text = refhost::TextInLanguage(prompt.text, language_);
  asked.variable = variable;
  asked.editor = services::EditorOf(host_, variable, language_);
  return Ask(std::move(asked));
}

refhost::UserSide::Reply WebUser::EnterLocal(const refhost::Prompt& prompt, std::int32_t current) {
  PendingPrompt asked;
  asked.kind = "local";
  asked.text = refhost::TextInLanguage(prompt.text, language_);
  asked.current_local = current;
  // The range of the device variable the local stands for, and its value
  // as the device holds it (not an entry the method refused).
  if (const std::string variable = services::VariableOfLocal(host_, prompt.local); !variable.empty()) {
    asked.editor = services::EditorOf(host_, variable, language_);
    asked.editor.whole = true;
  }
  return Ask(std::move(asked));
}

}  // namespace tools
