#include "refhost/scripted_sides.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace refhost {
namespace {

std::string Rendered(const host::LocalRef& reference) {
  if (const auto* number = std::get_if<std::int32_t*>(&reference))
    return *number ? std::to_string(**number) : "(none)";
  if (const auto* ids = std::get_if<host::ItemIds*>(&reference)) {
    if (!*ids) return "(none)";
    std::string text = "[";
    for (std::size_t i = 0; i < (*ids)->size(); ++i)
      text += (i ? "," : "") + std::to_string((**ids)[i]);
    return text + "]";
  }
  const host::ByteArrayPtr& bytes = std::get<host::ByteArrayPtr>(reference);
  if (!bytes) return "(none)";
  std::string text = "<";
  for (std::int32_t i = 0; i < bytes->Size(); ++i)
    text += (i ? " " : "") + std::to_string(bytes->Item(i));
  return text + ">";
}

// The variable names of a data item list's references, in order.
std::vector<std::pair<std::string, host::Variant>> Items(const host::DataItemListPtr& list,
                                                         const Host* host) {
  std::vector<std::pair<std::string, host::Variant>> items;
  if (!list) return items;
  for (std::int32_t i = 0; i < list->Count(); ++i) {
    const auto item = std::dynamic_pointer_cast<DataItem>(list->Item(i));
    if (!item) continue;
    if (item->type == host::DataItemType::Constant) {
      items.emplace_back("", item->constant_value.value_or(host::Variant()));
    } else if (item->reference && !ItemRef::IsEmpty(*item->reference)) {
      const std::string name = (*item->reference)->Name();
      items.emplace_back(name, host ? host->Value(name) : host::Variant());
    } else {
      items.emplace_back("", host::Variant());
    }
  }
  return items;
}

}  // namespace

// ---- ScriptedUser ----

ScriptedUser& ScriptedUser::Answer(host::Variant value) {
  answers_.push_back(Reply{Outcome::Answered, std::move(value)});
  return *this;
}
ScriptedUser& ScriptedUser::NoValue() {
  answers_.push_back(Reply{Outcome::NoValue, {}});
  return *this;
}
ScriptedUser& ScriptedUser::Cancel() {
  answers_.push_back(Reply{Outcome::Cancelled, {}});
  return *this;
}
ScriptedUser& ScriptedUser::CancelPrompt(std::size_t number) {
  cancel_at_.insert(number);
  return *this;
}

std::vector<std::string> ScriptedUser::Texts() const {
  std::vector<std::string> texts;
  for (const Shown& shown : shown_) texts.push_back(shown.text);
  return texts;
}

ScriptedUser::Shown& ScriptedUser::Record(const Prompt& prompt) {
  Shown shown;
  shown.service = prompt.service;
  shown.text = prompt.text;
  if (prompt.locals)
    for (std::int32_t i = 0; i < prompt.locals->Count(); ++i)
      shown.locals.emplace_back(prompt.locals->KeyAt(i), Rendered(prompt.locals->ItemAt(i)));
  shown_.push_back(std::move(shown));
  return shown_.back();
}

UserSide::Outcome ScriptedUser::Pass(Shown& shown) {
  shown.outcome = cancel_at_.count(shown_.size() - 1) ? Outcome::Cancelled : Outcome::Answered;
  return shown.outcome;
}

UserSide::Reply ScriptedUser::Ask(Shown& shown) {
  if (cancel_at_.count(shown_.size() - 1)) {
    shown.outcome = Outcome::Cancelled;
    return Reply{Outcome::Cancelled, {}};
  }
  if (answers_.empty())
    throw host::Error(host::kFail, "ScriptedUser",
                      "No answer scripted for the prompt '" + shown.text + "'");
  Reply reply = answers_.front();
  answers_.pop_front();
  shown.outcome = reply.outcome;
  shown.answer = reply.value;
  return reply;
}

UserSide::Outcome ScriptedUser::Show(const Prompt& prompt) { return Pass(Record(prompt)); }

UserSide::Outcome ScriptedUser::Acknowledge(const Prompt& prompt) {
  return Pass(Record(prompt));
}

UserSide::Outcome ScriptedUser::Delay(const Prompt& prompt, std::int32_t seconds) {
  Shown& shown = Record(prompt);
  shown.seconds = seconds;
  return Pass(shown);
}

UserSide::Reply ScriptedUser::SelectFromList(const Prompt& prompt, const std::string& options) {
  Shown& shown = Record(prompt);
  shown.options = options;
  return Ask(shown);
}

UserSide::Reply ScriptedUser::EnterDeviceValue(const Prompt& prompt, const std::string& variable,
                                               const host::Variant&) {
  Shown& shown = Record(prompt);
  shown.variable = variable;
  return Ask(shown);
}

UserSide::Reply ScriptedUser::EnterLocal(const Prompt& prompt, std::int32_t) {
  return Ask(Record(prompt));
}

// ---- ScriptedDevice ----

ScriptedDevice& ScriptedDevice::On(std::int16_t number, Reply reply) {
  standing_[number] = std::move(reply);
  return *this;
}

ScriptedDevice& ScriptedDevice::Once(std::int16_t number, Reply reply) {
  once_[number].push_back(std::move(reply));
  return *this;
}

std::vector<std::int16_t> ScriptedDevice::Numbers() const {
  std::vector<std::int16_t> numbers;
  for (const Sent& sent : sent_) numbers.push_back(sent.number);
  return numbers;
}

DeviceSide::Response ScriptedDevice::Send(const Exchange& exchange, Host& host) {
  Sent sent;
  sent.number = exchange.number;
  sent.request = Items(exchange.request, &host);
  for (const auto& [name, value] : Items(exchange.reply, nullptr))
    if (!name.empty()) sent.reply.push_back(name);

  Reply reply;
  if (auto queued = once_.find(exchange.number); queued != once_.end() && !queued->second.empty()) {
    reply = std::move(queued->second.front());
    queued->second.pop_front();
  } else if (auto standing = standing_.find(exchange.number); standing != standing_.end()) {
    reply = standing->second;
  }
  for (const auto& [name, value] : reply.values) {
    if (std::find(sent.reply.begin(), sent.reply.end(), name) == sent.reply.end())
      throw host::Error(host::kInvalidArg, "ScriptedDevice",
                        "'" + name + "' is no reply item of command " +
                            std::to_string(exchange.number));
    host.SetValue(name, value);
  }
  sent.code = reply.code;
  sent_.push_back(std::move(sent));
  return Response{reply.code, reply.device_status, reply.comm_status};
}

}  // namespace refhost
