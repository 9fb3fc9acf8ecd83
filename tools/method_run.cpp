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
#include "services/configuration.h"
#include "services/menu_entries.h"
#include "services/method_roles.h"
#include "services/shown.h"
#include "services/typed_values.h"

namespace tools {
namespace {

using Outcome = refhost::UserSide::Outcome;

constexpr const char* kCtrlC = "Ctrl-C";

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
  if (settings_.updates && updates_shown_ >= *settings_.updates) {
    out_ << "(live display stopped after " << updates_shown_ << " update" << (updates_shown_ == 1 ? "" : "s")
         << ")\n";
    return Outcome::Cancelled;
  }
  if (updates_shown_ == 0)
    out_ << "(live display, every " << seconds << " s: "
         << (settings_.updates ? "stops after " + std::to_string(*settings_.updates) + " update" +
                                     (*settings_.updates == 1 ? "" : "s")
                               : std::string("Ctrl-C stops it"))
         << ")\n";
  ++updates_shown_;
  ShowText(prompt);
  // The interrupt that stops the display is used up here: the questions
  // the method asks after it (its abort methods') wait for their answers.
  const bool stopped = settings_.interrupted() || !settings_.wait(seconds);
  if (stopped) {
    settings_.interrupted();
    out_ << "(live display stopped by the user)\n";
    return Outcome::Cancelled;
  }
  return Outcome::Answered;
}

refhost::UserSide::Reply TerminalUser::SelectFromList(const refhost::Prompt& prompt, const std::string& options) {
  ShowText(prompt);
  const std::vector<std::string> shown = refhost::OptionsInLanguage(options, settings_.language);
  for (std::size_t i = 0; i < shown.size(); ++i) out_ << "  " << i << "  " << shown[i] << "\n";
  out_ << "  (the option's number or text; Enter alone, cancel or " << kCtrlC << " cancels)\n";
  for (;;) {
    const std::optional<std::string> answer = NextAnswer("choice");
    if (!answer || answer->empty()) return {Outcome::Cancelled, {}};
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (*answer == std::to_string(i) || Lowered(*answer) == Lowered(Trimmed(shown[i])))
        return {Outcome::Answered, host::Variant::Long(static_cast<std::int32_t>(i))};
    out_ << "not one of the options: " << *answer << "\n";
  }
}

std::string TerminalUser::Accepts(const std::string& variable, const std::string& stands_for, bool whole) {
  const services::Editor editor = services::EditorOf(host_, variable, settings_.language);
  // The unit is the variable's own, else that of the variable it stands for.
  std::string unit;
  for (const std::string& name : {variable, stands_for}) {
    if (name.empty() || !unit.empty()) continue;
    unit = refhost::TextInLanguage(ComputedVariable(host_, name).constant_unit.value_or(""), settings_.language);
    if (unit.empty()) unit = services::RelationUnit(host_, name, settings_.language);
  }
  std::string text = whole || editor.whole ? "a whole number" : "a number";
  if (!unit.empty()) text += " in " + unit;
  if (!editor.range.empty()) text += ", " + editor.range;
  return text;
}

refhost::UserSide::Reply TerminalUser::EnterDeviceValue(const refhost::Prompt& prompt, const std::string& variable,
                                                        const host::Variant& /*current*/) {
  ShowText(prompt);
  const refhost::VariableItem& item = ComputedVariable(host_, variable);
  // "now" is the variable the method sends (the simulated level, not the
  // entry field it copies it to), with its unit.
  const std::string now =
      services::ShownValue(host_, prompt.stands_for.empty() ? variable : prompt.stands_for, settings_.language);
  const std::string accepts = Accepts(variable, prompt.stands_for, false);
  out_ << "  now " << now << "\n"
       << "  (" << accepts << "; Enter alone keeps " << now << " and the method goes on with it; cancel or "
       << kCtrlC << " ends the entry)\n";
  for (;;) {
    const std::optional<std::string> answer = NextAnswer("value");
    if (!answer) return {Outcome::Cancelled, {}};
    if (answer->empty()) return {Outcome::NoValue, {}};
    // Checked against the types of the variable and of the one it stands
    // for before the method may assign or send it: a refused entry changes
    // nothing and is asked again.
    std::string problem;
    host::Variant value;
    try {
      value = services::ParseValueFor(*answer, item);
      problem = services::ValueProblem(host_, variable, value);
      if (problem.empty() && !prompt.stands_for.empty())
        problem = services::ValueProblem(host_, prompt.stands_for, value);
    } catch (const host::Error& error) {
      problem = error.Description();
    }
    if (problem.empty()) return {Outcome::Answered, value};
    out_ << "refused, nothing sent: " << problem << " (enter " << accepts << ")\n";
  }
}

refhost::UserSide::Reply TerminalUser::EnterLocal(const refhost::Prompt& prompt, std::int32_t current) {
  ShowText(prompt);
  // A local the method keeps for a device variable ("security_locking_local"
  // for "security_locking") is entered in that variable's unit and range;
  // the method checks the range itself and says what it refuses.
  const std::string variable = services::VariableOfLocal(host_, prompt.local);
  // "now" is the device's value as last read or written, not an entry the
  // method refused.
  const std::string now =
      variable.empty() ? std::to_string(current) : services::ShownValue(host_, variable, settings_.language);
  out_ << "  now " << now << "\n"
       << "  (" << (variable.empty() ? std::string("a whole number") : Accepts(variable, {}, true))
       << "; Enter alone finishes without a new value; cancel or " << kCtrlC << " cancels)\n";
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
  const std::vector<services::MethodRole> roles = services::MethodRoles(host, language);
  std::size_t width = 0;
  for (const services::MethodRole& role : roles) width = std::max(width, role.name.size());
  const auto line = [&](const std::string& name, const std::string& text) {
    out << "  " << name << std::string(width - name.size() + 2, ' ') << text << "\n";
  };
  out << "Methods to run:\n";
  for (const services::MethodRole& role : roles)
    if (role.UserStarts()) line(role.name, role.label);
  out << "Run by the host at their own time (ddhost run runs them all the same):\n";
  for (const services::MethodRole& role : roles)
    if (!role.UserStarts()) line(role.name, role.label.empty() ? "(" + role.role + ")" : role.label + " (" + role.role + ")");
}

}  // namespace tools
