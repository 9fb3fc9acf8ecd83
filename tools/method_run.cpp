#include "tools/method_run.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <istream>
#include <ostream>

#include <nlohmann/json.hpp>

#include "refhost/items.h"
#include "refhost/model_export.h"
#include "refhost/texts.h"
#include "services/typed_values.h"

namespace tools {
namespace {

using Outcome = refhost::UserSide::Outcome;

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

const refhost::VariableItem& ComputedVariable(refhost::Host& host, const std::string& name) {
  return *host::Query<refhost::VariableItem>(host.Compute(name, host::ItemKind::Variable), "ddhost run");
}

}  // namespace

// ---- TerminalUser ----

TerminalUser::TerminalUser(refhost::Host& host, std::ostream& out, Settings settings)
    : host_(host), out_(out), settings_(std::move(settings)) {}

void TerminalUser::ShowText(const refhost::Prompt& prompt) {
  out_ << refhost::TextInLanguage(prompt.text, settings_.language) << "\n";
}

std::optional<std::string> TerminalUser::NextAnswer(const char* ask) {
  out_ << ask << "> " << std::flush;
  std::string answer;
  if (settings_.interrupted()) {
    out_ << "(interrupted)\n";
    return std::nullopt;
  }
  if (!settings_.answers.empty()) {
    answer = settings_.answers.front();
    settings_.answers.pop_front();
    out_ << answer << "\n";
  } else if (settings_.input && std::getline(*settings_.input, answer)) {
    if (!settings_.interactive) out_ << answer << "\n";
  } else {
    if (settings_.input) settings_.input->clear();
    out_ << (settings_.interrupted() ? "(interrupted)" : "(no answer left)") << "\n";
    return std::nullopt;
  }
  answer = Trimmed(answer);
  if (Lowered(answer) == "cancel") return std::nullopt;
  return answer;
}

Outcome TerminalUser::Show(const refhost::Prompt& prompt) {
  out_ << "! ";
  ShowText(prompt);
  return Outcome::Answered;
}

Outcome TerminalUser::Acknowledge(const refhost::Prompt& prompt) {
  ShowText(prompt);
  if (!settings_.interactive) return Outcome::Answered;
  out_ << "[Enter to continue] " << std::flush;
  std::string line;
  if (settings_.interrupted() || !settings_.input || !std::getline(*settings_.input, line)) {
    if (settings_.input) settings_.input->clear();
    out_ << "\n";
    return Outcome::Cancelled;
  }
  return Outcome::Answered;
}

Outcome TerminalUser::Delay(const refhost::Prompt& prompt, std::int32_t seconds) {
  if (settings_.updates && updates_shown_ >= *settings_.updates) return Outcome::Cancelled;
  ++updates_shown_;
  ShowText(prompt);
  if (settings_.interrupted() || !settings_.wait(seconds)) {
    out_ << "(interrupted)\n";
    return Outcome::Cancelled;
  }
  return Outcome::Answered;
}

refhost::UserSide::Reply TerminalUser::SelectFromList(const refhost::Prompt& prompt, const std::string& options) {
  ShowText(prompt);
  const std::vector<std::string> shown = refhost::OptionsInLanguage(options, settings_.language);
  for (std::size_t i = 0; i < shown.size(); ++i) out_ << "  " << i << "  " << shown[i] << "\n";
  for (;;) {
    const std::optional<std::string> answer = NextAnswer("choice");
    if (!answer || answer->empty()) return {Outcome::Cancelled, {}};
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (*answer == std::to_string(i) || Lowered(*answer) == Lowered(Trimmed(shown[i])))
        return {Outcome::Answered, host::Variant::Long(static_cast<std::int32_t>(i))};
    out_ << "not one of the options: " << *answer << "\n";
  }
}

refhost::UserSide::Reply TerminalUser::EnterDeviceValue(const refhost::Prompt& prompt, const std::string& variable,
                                                        const host::Variant& /*current*/) {
  ShowText(prompt);
  const refhost::VariableItem& item = ComputedVariable(host_, variable);
  out_ << "  now " << refhost::ShownValue(item, settings_.language) << "\n";
  for (;;) {
    const std::optional<std::string> answer = NextAnswer("value");
    if (!answer) return {Outcome::Cancelled, {}};
    if (answer->empty()) return {Outcome::NoValue, {}};
    try {
      return {Outcome::Answered, services::ParseValueFor(*answer, item)};
    } catch (const host::Error& error) {
      out_ << error.Description() << "\n";
    }
  }
}

refhost::UserSide::Reply TerminalUser::EnterLocal(const refhost::Prompt& prompt, std::int32_t current) {
  ShowText(prompt);
  out_ << "  now " << current << "\n";
  for (;;) {
    const std::optional<std::string> answer = NextAnswer("value");
    if (!answer) return {Outcome::Cancelled, {}};
    if (answer->empty()) return {Outcome::NoValue, {}};
    const std::string text = Trimmed(*answer);
    std::int32_t number = 0;  // from_chars refuses what an int32 cannot hold
    if (const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        error == std::errc() && end == text.data() + text.size() && !text.empty())
      return {Outcome::Answered, host::Variant::Long(number)};
    out_ << "not a whole number: " << *answer << "\n";
  }
}

// ---- ShowingDevice ----

ShowingDevice::ShowingDevice(std::shared_ptr<refhost::DeviceSide> device, std::ostream& out, std::string language)
    : device_(host::Require(std::move(device), "ShowingDevice")), out_(out), language_(std::move(language)) {}

refhost::DeviceSide::Response ShowingDevice::Send(const Exchange& exchange, refhost::Host& host) {
  std::string line = "command " + std::to_string(exchange.number);
  if (exchange.command && exchange.command->Bound()) line += " " + exchange.command->BoundName();
  std::string values;
  if (exchange.request)
    for (std::int32_t i = 0; i < exchange.request->Count(); ++i) {
      const auto item = std::dynamic_pointer_cast<refhost::DataItem>(exchange.request->Item(i));
      if (!item || !item->reference || refhost::ItemRef::IsEmpty(*item->reference)) continue;
      const std::string name = (*item->reference)->Name();
      // As the host last computed it: showing a value computes nothing.
      const auto variable = std::dynamic_pointer_cast<refhost::VariableItem>(host.Find(name, host::ItemKind::Variable));
      std::string shown = variable ? Trimmed(refhost::ShownValue(*variable, language_)) : std::string();
      if (shown.empty()) shown = refhost::VariantText(host.Value(name));  // a code without a text
      values += (values.empty() ? "" : ", ") + name + " = " + shown;
    }
  line += values.empty() ? "" : ": " + values;
  // "->" only for a request that went on the wire: one the session kept back
  // is shown as not sent, with why.
  Response response;
  try {
    response = device_->Send(exchange, host);
  } catch (const services::MissingValues& error) {
    out_ << error.Description() << "\n";
    throw;
  } catch (const services::WrongDevice& error) {
    out_ << error.Description() << "\n";
    throw;
  } catch (...) {
    out_ << "-> " << line << "\n";
    throw;
  }
  out_ << "-> " << line << "\n";
  const std::string text =
      exchange.command ? refhost::ResponseCodeText(*exchange.command, response.code) : std::string();
  char status[8];
  std::snprintf(status, sizeof status, "0x%02X", response.device_status);
  out_ << "<- response code " << static_cast<int>(response.code) << " \""
       << refhost::TextInLanguage(text, language_) << "\", device status " << status << "\n";
  return response;
}

void ListMethods(refhost::Host& host, const std::string& language, std::ostream& out) {
  std::vector<std::string> names;
  std::size_t width = 0;
  for (const auto& item : host.Items())
    if (item.kind == host::ItemKind::Method) {
      names.push_back(item.name);
      width = std::max(width, item.name.size());
    }
  for (const std::string& name : names) {
    const auto method = host::Query<refhost::MethodItem>(host.Compute(name, host::ItemKind::Method), "ddhost run");
    out << "  " << name << std::string(width - name.size() + 2, ' ')
        << refhost::TextInLanguage(method->label.value_or(""), language) << "\n";
  }
}

}  // namespace tools
