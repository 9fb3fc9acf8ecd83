// The constant description of a HART command as the device understands it:
// number, operation, request and reply fields in wire order, response codes.
// One generic procedure (ComputeCommand) walks a description and makes the
// host calls.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frame/tables.h"
#include "host/framework.h"
#include "support/references.h"

namespace commands {

using host::CommandOperation;
using host::ResponseCodeType;

// One field of a request or reply frame.
struct Field {
  enum class Kind : std::uint8_t {
    Constant,  // a fixed 16-bit value
    Variable,  // a variable named directly; never looked up
    Member,    // array[element].MEMBER: a member of the collection an element stands for
    Indexed,   // array[index_variable]: the element the variable's current value selects
  };
  Kind kind = Kind::Variable;
  std::string_view name = {};     // the variable, or the array of a path
  std::int16_t element = 0;       // Member: the fixed element index
  std::string_view selector = {}; // Member: the member name; Indexed: the index variable
  std::int16_t constant = 0;      // Constant: the value
  std::int32_t mask = 0;          // bits of a shared byte; 0 for whole bytes
  bool info = false;              // INFO qualifier
  bool index = false;             // INDEX qualifier
  support::Site site = {};        // where a path is written, for its diagnostics

  constexpr Field Info() const {
    Field field = *this;
    field.info = true;
    return field;
  }
  constexpr Field Index() const {
    Field field = *this;
    field.index = true;
    return field;
  }
};

constexpr Field Const(std::int16_t value) { return {.kind = Field::Kind::Constant, .constant = value}; }
constexpr Field Var(std::string_view variable) { return {.kind = Field::Kind::Variable, .name = variable}; }
constexpr Field Masked(std::string_view variable, std::int32_t mask) {
  return {.kind = Field::Kind::Variable, .name = variable, .mask = mask};
}
constexpr Field Member(std::string_view array, std::int16_t element, std::string_view member,
                       const support::Position& position) {
  return {.kind = Field::Kind::Member, .name = array, .element = element, .selector = member,
          .site = support::CommandSite(position)};
}
// A field of the record of dynamic variable n (1 PV, 2 SV, 3 TV).
constexpr Field Dynamic(std::int16_t n, std::string_view member, const support::Position& position) {
  return Member("dynamic_variables", n, member, position);
}
constexpr Field Indexed(std::string_view array, std::string_view index_variable, const support::Position& position) {
  return {.kind = Field::Kind::Indexed, .name = array, .selector = index_variable,
          .site = support::CommandSite(position)};
}

// One response code: value, type and description; the help is always empty.
struct ResponseCodeRow {
  std::int32_t value;
  ResponseCodeType type;
  std::string_view description;
};

struct Command {
  std::string_view name;
  std::int32_t number;
  CommandOperation operation;
  std::span<const Field> request;
  // The reply fields after the two status fields that every reply starts with.
  std::span<const Field> reply;
  std::span<const ResponseCodeRow> response_codes;  // ascending by value
};

// The generic attribute procedure of a command.
host::CommandItemPtr ComputeCommand(const Command& command, const host::KernelPtr& kernel,
                                    const host::ComponentModelPtr& model, host::CommandItemPtr& item);

constexpr frame::CommandRow Row(const Command& command) {
  return {command.name, frame::Computation<host::CommandItemPtr>::Walked<Command, &ComputeCommand>(command)};
}

}  // namespace commands
