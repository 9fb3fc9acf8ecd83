#include "methods/run.h"

#include "frame/model_operations.h"

namespace methods {

using host::Require;

MethodRun::MethodRun(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& name,
                     host::ObjectPtr& execution, std::int16_t& in_abort, const Prologue& prologue)
    : kernel_(kernel), model_(Require(model, "ComponentModel")), execution_(execution), in_abort_(in_abort) {
  if (prologue.status_bytes) {
    status_ = Require(model_->Factory().CreateByteArray(), "ByteArray");
    status_->Size(3);
  }
  const host::ObjectPtr context = model_->CreateMethodContext(execution_, name);
  context_ = host::Query<host::MethodContext>(context, "MethodContext");
  host::Query<host::MethodContextEx>(context, "MethodContextEx");
  if (prologue.response_reaction) context_->ResponseCodeReaction(0);
}

void MethodRun::HandLocals() {
  if (!hands_locals_) return;
  auto list = std::make_shared<host::LocalsList>();
  for (const auto& [key, reference] : locals_) list->Add(key, reference);
  context_->Locals(list);
}

void MethodRun::AbortDiscipline() {
  if (!context_->AbortRequested() || in_abort_ != 0) return;
  const host::ItemRefListPtr first = Require(context_->AbortMethods(), "MethodContext.AbortMethods");
  const host::ItemCollectionPtr items = Require(model_->Items(), "ComponentModel.Items");
  for (std::int32_t i = 0; i < first->Count(); ++i) {
    const host::ItemRefPtr reference = Require(first->Item(i), "AbortMethods.Item");
    Require(items->Item(reference), "ItemCollection.Item")->AsMethod();
    RunNested(kernel_, model_, reference->Name(), execution_);
  }
  const host::ItemRefListPtr second = Require(context_->AbortMethods(), "MethodContext.AbortMethods");
  for (std::int32_t i = 0; i < second->Count(); ++i) Require(kernel_, "Kernel")->Method(second->Item(i));
  throw Ended{};
}

std::int32_t MethodRun::Send(std::int16_t command) {
  const std::int32_t result = context_->Send(command, Require(status_, "status bytes"));
  AbortDiscipline();
  return result;
}

std::int32_t MethodRun::SendCommand(std::int16_t command) {
  const std::int32_t result = context_->SendCommand(command);
  AbortDiscipline();
  return result;
}

void MethodRun::DisplayResponseStatus(std::int16_t command, std::uint8_t code) {
  context_->DisplayResponseStatus(command, code);
  AbortDiscipline();
}

void MethodRun::ProcessAbort() {
  context_->ProcessAbort();
  AbortDiscipline();
}

std::int32_t MethodRun::Acknowledge(const std::string& prompt, const host::ItemIds* ids) {
  HandLocals();
  const std::int32_t result = context_->Acknowledge(prompt, ids);
  AbortDiscipline();
  return result;
}

std::int32_t MethodRun::SelectFromList(const std::string& prompt, const host::ItemIds* ids,
                                       const std::string& options) {
  HandLocals();
  const std::int32_t choice = context_->SelectFromList(prompt, ids, options);
  AbortDiscipline();
  return choice;
}

std::int32_t MethodRun::GetDeviceVariableValue(const std::string& prompt, const host::ItemIds* ids,
                                               const std::string& variable) {
  HandLocals();
  const std::int32_t result = context_->GetDeviceVariableValue(prompt, ids, variable);
  AbortDiscipline();
  return result;
}

void MethodRun::GetLocalVariableValue(const std::string& prompt, const host::ItemIds* ids, std::int32_t& local,
                                      std::int32_t& status) {
  HandLocals();
  context_->GetLocalVariableValue(prompt, ids, local, status);
  AbortDiscipline();
}

void MethodRun::Delay(std::int32_t seconds, const std::string& prompt, const host::ItemIds* ids) {
  HandLocals();
  context_->Delay(seconds, prompt, ids);
  AbortDiscipline();
}

std::int16_t MethodRun::ItemId(const std::string& variable) {
  const std::int16_t id = context_->ItemId(variable);
  AbortDiscipline();
  return id;
}

std::uint8_t MethodRun::ResponseCode() const { return Require(status_, "status bytes")->Item(0); }

std::uint8_t MethodRun::SendStep(std::int16_t command, OnError on_error) {
  Send(command);
  const std::uint8_t code = ResponseCode();
  if (code != 0) {
    DisplayResponseStatus(command, code);
    if (on_error == OnError::Abort) ProcessAbort();
  }
  return code;
}

void RunNested(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& name,
               host::ObjectPtr& execution) {
  std::int16_t in_abort = -1;  // True, as a 16-bit Boolean
  frame::ExecuteMethodBody(kernel, model, name, execution, in_abort);
}

}  // namespace methods
