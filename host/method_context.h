// Method services of the host: one context per method run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "host/items.h"
#include "host/runtime.h"
#include "host/types.h"

namespace host {

// Status bytes of a sent command; byte 0 is the response code.
class ByteArray : public virtual Object {
 public:
  virtual void Size(std::int32_t size) = 0;
  virtual std::int32_t Size() const = 0;
  virtual std::uint8_t Item(std::int32_t index) const = 0;
  virtual void Item(std::int32_t index, std::uint8_t value) = 0;
};
using ByteArrayPtr = std::shared_ptr<ByteArray>;

// Identifiers of the variables whose values fill the placeholders "%{n}" of a
// prompt; element n fills "%{n}". A null pointer stands for "no identifiers".
using ItemIds = std::vector<std::int32_t>;

// A body-local variable handed to the host by reference for the next prompt.
// The pointers point into the locals of the method body that is running; they
// are valid only while that body runs. A host may read or write through a
// list handed to MethodContext::Locals only during the next prompting call of
// that context (Acknowledge, Delay, GetDeviceVariableValue,
// GetLocalVariableValue, SelectFromList) and must drop the list when that
// call returns.
using LocalRef = std::variant<std::int32_t*, ItemIds*, ByteArrayPtr>;
using LocalsList = KeyedCollection<LocalRef>;
using LocalsListPtr = std::shared_ptr<LocalsList>;

class MethodContext : public virtual Object {
 public:
  virtual bool AbortRequested() = 0;
  virtual ItemRefListPtr AbortMethods() = 0;
  virtual void CommStatusReaction(std::uint8_t mask, std::int32_t reaction) = 0;
  virtual void ResponseCodeReaction(std::int32_t reaction) = 0;
  virtual void DeviceStatusReaction(std::uint8_t mask, std::int32_t reaction) = 0;
  virtual void NoDeviceReaction(std::int32_t reaction) = 0;
  virtual std::int32_t Acknowledge(const std::string& prompt, const ItemIds* ids) = 0;
  virtual bool AddAbortMethod(const std::string& method) = 0;
  virtual void Delay(std::int32_t seconds, const std::string& prompt, const ItemIds* ids) = 0;
  virtual void DisplayResponseStatus(std::int16_t command, std::uint8_t response_code) = 0;
  virtual bool AssignFloat(const std::string& variable, float value) = 0;
  virtual float FloatVariableValue(const std::string& variable) = 0;
  virtual std::int32_t GetDeviceVariableValue(const std::string& prompt, const ItemIds* ids,
                                              const std::string& variable) = 0;
  virtual void GetLocalVariableValue(const std::string& prompt, const ItemIds* ids,
                                     std::int32_t& local, std::int32_t& status) = 0;
  virtual bool AssignInteger(const std::string& variable, std::int16_t value) = 0;
  virtual std::int16_t IntegerValue(const std::string& variable) = 0;
  virtual std::int16_t IntegerVariableValue(const std::string& variable) = 0;
  virtual std::int32_t LongVariableValue(const std::string& variable) = 0;
  virtual void ProcessAbort() = 0;
  virtual bool RemoveAbortMethod(const std::string& method) = 0;
  virtual std::int32_t SaveValues() = 0;
  virtual std::int32_t SelectFromList(const std::string& prompt, const ItemIds* ids,
                                      const std::string& options) = 0;
  virtual std::int32_t Send(std::int16_t command, const ByteArrayPtr& status) = 0;
  virtual std::int32_t SendCommand(std::int16_t command) = 0;
  virtual std::int16_t ItemId(const std::string& variable) = 0;
  virtual bool AssignVariable(const std::string& destination, const std::string& source) = 0;
  // The locals the next prompting call may use; see LocalRef.
  virtual void Locals(const LocalsListPtr& locals) = 0;
};
using MethodContextPtr = std::shared_ptr<MethodContext>;

// Second interface of every method context; the component only checks that
// the context offers it.
class MethodContextEx : public virtual Object {};

}  // namespace host
