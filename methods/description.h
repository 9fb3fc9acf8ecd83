// The constant description of a method's attributes: its label, its help and
// the class flags it sets. One generic procedure (ComputeMethod) walks it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frame/tables.h"
#include "host/framework.h"

namespace methods {

// The host's method class flags are numbered 0 to 10.
constexpr std::int32_t kClassFlagCount = 11;

struct Method {
  std::string_view label;                 // not set when data() is null
  std::string_view help = {};             // not set when data() is null
  std::span<const std::int32_t> class_flags = {};  // set after all eleven are cleared; none: flags untouched
};

// The generic attribute procedure of a method: label, help, then the class
// flags, all cleared in ascending order before the method's own are set.
host::MethodItemPtr ComputeMethod(const Method& method, const host::KernelPtr& kernel,
                                  const host::ComponentModelPtr& model, host::MethodItemPtr& item);

using Computation = frame::MethodComputation;

// A method with attributes to walk; every method keeps the validity the host
// gives it.
constexpr frame::MethodRow Row(std::string_view name, const Method& method, frame::MethodBodyProcedure body) {
  return {name, Computation::Walked<Method, &ComputeMethod>(method), Computation::SetsNothing(),
          frame::MethodBody(body)};
}

// A method whose attributes the host keeps as it holds them.
constexpr frame::MethodRow Row(std::string_view name, frame::MethodBodyProcedure body) {
  return {name, Computation::SetsNothing(), Computation::SetsNothing(), frame::MethodBody(body)};
}

}  // namespace methods
