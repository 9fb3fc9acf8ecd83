// A scripted host for method bodies: a method context that records every
// service call with its arguments, in order, and answers from a script (the
// user's answers, the device's response codes, host variable values, an abort
// requested during a given call). The component model is a reference host
// model with the component's methods registered, whose contexts are scripted.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/model_operations.h"
#include "host/framework.h"
#include "refhost/framework.h"

namespace methods_test {

// What the user does at a prompt.
struct Answer {
  enum class Kind { Value, NoValue, Ok, Cancel };
  Kind kind;
  std::int32_t value = 0;
};
inline Answer Value(std::int32_t value) { return {Answer::Kind::Value, value}; }  // chosen position or value
inline Answer NoValue() { return {Answer::Kind::NoValue}; }  // a value prompt left without a value
inline Answer Ok() { return {Answer::Kind::Ok}; }            // acknowledged, or a delay that ran out
inline Answer Cancel() { return {Answer::Kind::Cancel}; }    // requests an abort

struct Script {
  std::map<std::string, double> variables = {};
  std::deque<Answer> answers = {};  // prompts in order; when none is left the user cancels
  std::map<std::int16_t, std::deque<std::uint8_t>> response_codes = {};  // per command, in order; then 0
  std::vector<std::string> abort_methods = {};  // registered in every context from its start
  std::string abort_during = {};           // the host requests an abort during the first call recorded so
};

// One command sent, with the host's variables as they were when it was sent.
struct Sent {
  std::int16_t command;
  std::map<std::string, double> variables;
};

inline std::string Number(double value) {
  std::ostringstream text;
  text.precision(9);
  text << value;
  return text.str();
}

inline std::string Ids(const host::ItemIds* ids) {
  if (ids == nullptr) return "-";
  std::string text = "[";
  for (std::size_t i = 0; i < ids->size(); ++i) text += (i ? "," : "") + std::to_string((*ids)[i]);
  return text + "]";
}

class ScriptedHost;

class ScriptedContext final : public host::MethodContext, public host::MethodContextEx {
 public:
  ScriptedContext(ScriptedHost& host, std::vector<std::string> abort_methods)
      : host_(host), abort_methods_(std::move(abort_methods)) {}

  bool AbortRequested() override;
  host::ItemRefListPtr AbortMethods() override;
  void CommStatusReaction(std::uint8_t mask, std::int32_t reaction) override {
    Record("CommStatusReaction(" + std::to_string(mask) + "," + std::to_string(reaction) + ")");
  }
  void ResponseCodeReaction(std::int32_t reaction) override {
    Record("ResponseCodeReaction(" + std::to_string(reaction) + ")");
  }
  void DeviceStatusReaction(std::uint8_t mask, std::int32_t reaction) override {
    Record("DeviceStatusReaction(" + std::to_string(mask) + "," + std::to_string(reaction) + ")");
  }
  void NoDeviceReaction(std::int32_t reaction) override {
    Record("NoDeviceReaction(" + std::to_string(reaction) + ")");
  }
  std::int32_t Acknowledge(const std::string& prompt, const host::ItemIds* ids) override;
  bool AddAbortMethod(const std::string& method) override {
    Record("AddAbortMethod(" + method + ")");
    abort_methods_.push_back(method);
    return true;
  }
  void Delay(std::int32_t seconds, const std::string& prompt, const host::ItemIds* ids) override;
  void DisplayResponseStatus(std::int16_t command, std::uint8_t code) override {
    Record("DisplayResponseStatus(" + std::to_string(command) + "," + std::to_string(code) + ")");
  }
  bool AssignFloat(const std::string& variable, float value) override;
  float FloatVariableValue(const std::string& variable) override;
  std::int32_t GetDeviceVariableValue(const std::string& prompt, const host::ItemIds* ids,
                                      const std::string& variable) override;
  void GetLocalVariableValue(const std::string& prompt, const host::ItemIds* ids, std::int32_t& local,
                             std::int32_t& status) override;
  bool AssignInteger(const std::string& variable, std::int16_t value) override;
  std::int16_t IntegerValue(const std::string& variable) override;
  std::int16_t IntegerVariableValue(const std::string& variable) override;
  std::int32_t LongVariableValue(const std::string& variable) override;
  void ProcessAbort() override {
    Record("ProcessAbort()");
    abort_requested_ = true;
  }
  bool RemoveAbortMethod(const std::string& method) override {
    Record("RemoveAbortMethod(" + method + ")");
    std::erase(abort_methods_, method);
    return true;
  }
  std::int32_t SaveValues() override {
    Record("SaveValues()");
    return 0;
  }
  std::int32_t SelectFromList(const std::string& prompt, const host::ItemIds* ids,
                              const std::string& options) override;
  std::int32_t Send(std::int16_t command, const host::ByteArrayPtr& status) override;
  std::int32_t SendCommand(std::int16_t command) override;
  std::int16_t ItemId(const std::string& variable) override;
  bool AssignVariable(const std::string& destination, const std::string& source) override;
  void Locals(const host::LocalsListPtr& locals) override;

 private:
  void Record(const std::string& call);
  // The next answer of the user at a prompt; a cancel requests the abort.
  Answer Prompted();
  // The locals list handed for this prompt, which holds `ids` when it is given.
  void TakeLocals(const host::ItemIds* ids);
  std::uint8_t Exchange(std::int16_t command);

  ScriptedHost& host_;
  std::vector<std::string> abort_methods_;
  bool abort_requested_ = false;
  host::LocalsListPtr locals_;
};

class ScriptedKernel final : public host::Kernel {
 public:
  explicit ScriptedKernel(ScriptedHost& host) : host_(host) {}
  host::VariableItemPtr Variable(const host::ItemRefPtr&) override { return nullptr; }
  host::ArrayItemPtr Array(const host::ItemRefPtr&) override { return nullptr; }
  host::CollectionItemPtr Collection(const host::ItemRefPtr&) override { return nullptr; }
  host::MethodItemPtr Method(const host::ItemRefPtr& reference) override;
  host::ModelItemPtr ArrayElement(const host::ArrayItemPtr&, const host::Variant&) override { return nullptr; }
  host::ModelItemPtr CollectionMember(const host::CollectionItemPtr&, const std::string&) override {
    return nullptr;
  }

 private:
  ScriptedHost& host_;
};

class ScriptedModel final : public host::ComponentModel {
 public:
  explicit ScriptedModel(ScriptedHost& host) : host_(host) {}
  host::ItemCollectionPtr Items() override { return registered_->Items(); }
  host::DiagnosticListPtr Diagnostics() override { return registered_->Diagnostics(); }
  host::ObjectPtr CreateMethodContext(const host::ObjectPtr& execution, const std::string& method) override;
  host::ObjectFactory& Factory() override { return registered_->Factory(); }

  std::shared_ptr<refhost::ComponentModel> registered_ = std::make_shared<refhost::ComponentModel>();

 private:
  ScriptedHost& host_;
};

class ScriptedHost {
 public:
  explicit ScriptedHost(Script script) : script(std::move(script)) {
    auto commands = model_->Factory().CreateItemRefList();
    auto relations = model_->Factory().CreateItemRefList();
    frame::InitMethods(model_, commands, relations);
  }

  // Runs a method as the host does, from the top (InAbort False) or as an
  // abort method (InAbort True).
  void Run(const std::string& method, bool in_abort = false) {
    std::int16_t flag = in_abort ? -1 : 0;
    frame::ExecuteMethodBody(kernel_, model_, method, execution_, flag);
  }

  Script script;
  std::vector<std::string> calls;  // every service call, in order
  std::vector<Sent> sent;
  int abort_reads = 0;             // reads of AbortRequested, not recorded as calls
  host::ObjectPtr execution_ = std::make_shared<refhost::ByteArray>();  // any object: the run's handle

  void Record(const std::string& call) {
    calls.push_back(call);
    // A body that loops without end would otherwise hang the test.
    if (calls.size() > 500) throw std::runtime_error("the method does not end");
    if (!script.abort_during.empty() && call == script.abort_during) {
      script.abort_during.clear();
      abort_now = true;
    }
  }
  bool abort_now = false;  // the host's abort request for the call just recorded
  std::map<std::string, std::int16_t> item_ids;

 private:
  std::shared_ptr<ScriptedModel> model_ = std::make_shared<ScriptedModel>(*this);
  std::shared_ptr<ScriptedKernel> kernel_ = std::make_shared<ScriptedKernel>(*this);
};

// ---- implementation ----

inline void ScriptedContext::Record(const std::string& call) {
  host_.Record(call);
  if (host_.abort_now) {
    host_.abort_now = false;
    abort_requested_ = true;
  }
}

inline bool ScriptedContext::AbortRequested() {
  ++host_.abort_reads;
  return abort_requested_;
}

inline host::ItemRefListPtr ScriptedContext::AbortMethods() {
  refhost::ObjectFactory factory;
  auto list = factory.CreateItemRefList();
  for (const std::string& method : abort_methods_) {
    auto reference = factory.CreateItemRef();
    reference->Assign(method, host::ItemKind::Method);
    list->Append(reference);
  }
  return list;
}

inline Answer ScriptedContext::Prompted() {
  Answer answer = Cancel();
  if (!host_.script.answers.empty()) {
    answer = host_.script.answers.front();
    host_.script.answers.pop_front();
  }
  if (answer.kind == Answer::Kind::Cancel) abort_requested_ = true;
  return answer;
}

inline void ScriptedContext::TakeLocals(const host::ItemIds* ids) {
  if (!locals_) {
    ADD_FAILURE() << "a prompt without a locals list: " << host_.calls.back();
    return;
  }
  if (ids != nullptr) {
    bool found = false;
    for (std::int32_t i = 0; i < locals_->Count(); ++i) {
      const auto* held = std::get_if<host::ItemIds*>(&locals_->ItemAt(i));
      found = found || (held != nullptr && *held == ids);
    }
    EXPECT_TRUE(found) << "the prompt's identifiers are not among its locals: " << host_.calls.back();
  }
  locals_.reset();  // a list serves one prompt
}

inline std::int32_t ScriptedContext::Acknowledge(const std::string& prompt, const host::ItemIds* ids) {
  Record("Acknowledge(\"" + prompt + "\"," + Ids(ids) + ")");
  TakeLocals(ids);
  Prompted();
  return 0;
}

inline void ScriptedContext::Delay(std::int32_t seconds, const std::string& prompt, const host::ItemIds* ids) {
  Record("Delay(" + std::to_string(seconds) + ",\"" + prompt + "\"," + Ids(ids) + ")");
  TakeLocals(ids);
  Prompted();
}

inline bool ScriptedContext::AssignFloat(const std::string& variable, float value) {
  Record("AssignFloat(" + variable + "," + Number(value) + ")");
  host_.script.variables[variable] = value;
  return true;
}

inline float ScriptedContext::FloatVariableValue(const std::string& variable) {
  Record("FloatVariableValue(" + variable + ")");
  return static_cast<float>(host_.script.variables.at(variable));
}

inline std::int32_t ScriptedContext::GetDeviceVariableValue(const std::string& prompt, const host::ItemIds* ids,
                                                            const std::string& variable) {
  Record("GetDeviceVariableValue(\"" + prompt + "\"," + Ids(ids) + "," + variable + ")");
  TakeLocals(ids);
  const Answer answer = Prompted();
  if (answer.kind == Answer::Kind::Value) host_.script.variables[variable] = answer.value;
  return 0;
}

inline void ScriptedContext::GetLocalVariableValue(const std::string& prompt, const host::ItemIds* ids,
                                                   std::int32_t& local, std::int32_t& status) {
  Record("GetLocalVariableValue(\"" + prompt + "\"," + Ids(ids) + "," + std::to_string(local) + ")");
  // The local prompted for is one of the locals handed for this prompt.
  bool found = false;
  if (locals_) {
    for (std::int32_t i = 0; i < locals_->Count(); ++i) {
      const auto* held = std::get_if<std::int32_t*>(&locals_->ItemAt(i));
      found = found || (held != nullptr && *held == &local);
    }
  }
  EXPECT_TRUE(found) << "the local prompted for is not among the locals";
  TakeLocals(ids);
  const Answer answer = Prompted();
  status = answer.kind == Answer::Kind::Value ? 0 : 1;
  if (answer.kind == Answer::Kind::Value) local = answer.value;
}

inline bool ScriptedContext::AssignInteger(const std::string& variable, std::int16_t value) {
  Record("AssignInteger(" + variable + "," + std::to_string(value) + ")");
  host_.script.variables[variable] = value;
  return true;
}

inline std::int16_t ScriptedContext::IntegerValue(const std::string& variable) {
  Record("IntegerValue(" + variable + ")");
  return static_cast<std::int16_t>(host_.script.variables.at(variable));
}

inline std::int16_t ScriptedContext::IntegerVariableValue(const std::string& variable) {
  Record("IntegerVariableValue(" + variable + ")");
  return static_cast<std::int16_t>(host_.script.variables.at(variable));
}

inline std::int32_t ScriptedContext::LongVariableValue(const std::string& variable) {
  Record("LongVariableValue(" + variable + ")");
  return static_cast<std::int32_t>(host_.script.variables.at(variable));
}

inline std::int32_t ScriptedContext::SelectFromList(const std::string& prompt, const host::ItemIds* ids,
                                                    const std::string& options) {
  Record("SelectFromList(\"" + prompt + "\"," + Ids(ids) + ",\"" + options + "\")");
  TakeLocals(ids);
  const Answer answer = Prompted();
  return answer.kind == Answer::Kind::Value ? answer.value : 0;
}

inline std::uint8_t ScriptedContext::Exchange(std::int16_t command) {
  host_.sent.push_back({command, host_.script.variables});
  auto& codes = host_.script.response_codes[command];
  std::uint8_t code = 0;
  if (!codes.empty()) {
    code = codes.front();
    codes.pop_front();
  }
  return code;
}

inline std::int32_t ScriptedContext::Send(std::int16_t command, const host::ByteArrayPtr& status) {
  Record("Send(" + std::to_string(command) + ")");
  EXPECT_EQ(status->Size(), 3);
  status->Item(0, Exchange(command));
  status->Item(1, 0);
  status->Item(2, 0);
  return 0;
}

inline std::int32_t ScriptedContext::SendCommand(std::int16_t command) {
  Record("SendCommand(" + std::to_string(command) + ")");
  Exchange(command);
  return 0;
}

inline std::int16_t ScriptedContext::ItemId(const std::string& variable) {
  Record("ItemId(" + variable + ")");
  // Identifiers 101, 102 ... in the order variables are first asked for.
  const auto next = static_cast<std::int16_t>(101 + host_.item_ids.size());
  return host_.item_ids.try_emplace(variable, next).first->second;
}

inline bool ScriptedContext::AssignVariable(const std::string& destination, const std::string& source) {
  Record("AssignVariable(" + destination + "," + source + ")");
  host_.script.variables[destination] = host_.script.variables.at(source);
  return true;
}

inline void ScriptedContext::Locals(const host::LocalsListPtr& locals) {
  std::string keys;
  for (std::int32_t i = 0; i < locals->Count(); ++i) {
    keys += (i ? "," : "") + locals->KeyAt(i);
    // "status" is the run's status bytes, "ids" and "varid" identifier arrays, the rest 32-bit locals.
    const host::LocalRef& held = locals->ItemAt(i);
    const std::string& key = locals->KeyAt(i);
    if (key == "status")
      EXPECT_TRUE(std::holds_alternative<host::ByteArrayPtr>(held) && std::get<host::ByteArrayPtr>(held));
    else if (key == "ids" || key == "varid")
      EXPECT_TRUE(std::holds_alternative<host::ItemIds*>(held)) << key;
    else
      EXPECT_TRUE(std::holds_alternative<std::int32_t*>(held)) << key;
  }
  Record("Locals(" + keys + ")");
  locals_ = locals;
}

inline host::MethodItemPtr ScriptedKernel::Method(const host::ItemRefPtr& reference) {
  host_.Record("Kernel.Method(" + reference->Name() + ")");
  return nullptr;
}

inline host::ObjectPtr ScriptedModel::CreateMethodContext(const host::ObjectPtr& execution,
                                                          const std::string& method) {
  host_.Record("CreateMethodContext(" + method + ")");
  EXPECT_EQ(execution.get(), host_.execution_.get()) << "nested runs share the run's handle";
  return std::make_shared<ScriptedContext>(host_, host_.script.abort_methods);
}

}  // namespace methods_test
