// The data bytes of a command's request and reply as the component describes
// the command: its last transaction's request and reply items, each a
// constant or a variable whose type (kind, size) fixes the field's encoding.
// Consecutive masked items share bytes while their masks do not overlap.
//
//   auto exchange = hart::ComputeExchange(host, 13);
//   hart::Bytes request = hart::EncodeRequest(host, exchange.request);
//   ...
//   hart::DecodedReply reply = hart::DecodeReply(host, exchange.reply, frame.data);
//   hart::StoreReply(host, reply);   // only once everything decoded
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hart/fields.h"
#include "host/items.h"
#include "host/types.h"
#include "refhost/host.h"
#include "refhost/method_services.h"

namespace hart {

// Variable type kinds as the host framework numbers them. Ascii (plain
// text, one byte a character) is not used by this device.
enum class VariableKind : std::int32_t {
  Float = 0,
  Unsigned = 3,
  Enumerated = 4,
  BitEnumerated = 5,
  Index = 6,
  Ascii = 7,
  PackedAscii = 8,
  Date = 11,
};

enum class CodecFault {
  NotADataItem,      // a list entry the reference host did not create
  EmptyReference,    // an item that refers to nothing (an index that selects no element)
  NotAVariable,      // an item that refers to an item of another kind
  UnsupportedType,   // a variable whose type kind has no field encoding, or a mask over it
  BadValue,          // a request value its field cannot carry
  ConstantMismatch,  // a reply byte that differs from the constant the reply describes
  Field,             // the field encoding refused (short data, out of range, ...): see FieldFault()
};

const char* FaultName(CodecFault fault);

class CodecError : public std::runtime_error {
 public:
  CodecError(CodecFault fault, std::size_t item, const std::string& variable, const std::string& detail,
             std::optional<FieldFault> field = std::nullopt);
  CodecFault Fault() const { return fault_; }
  std::optional<hart::FieldFault> FieldFault() const { return field_; }
  std::size_t Item() const { return item_; }  // position in the list, from 0
  const std::string& Variable() const { return variable_; }

 private:
  CodecFault fault_;
  std::optional<hart::FieldFault> field_;
  std::size_t item_;
  std::string variable_;
};

// One decoded reply item. `info` is the item's information flag.
struct ReplyValue {
  std::string variable;
  host::Variant value;
  bool info = false;
};

struct DecodedReply {
  std::uint8_t response_code = 0;  // status byte 0
  std::uint8_t device_status = 0;  // status byte 1
  std::vector<ReplyValue> values;  // in the order of the reply items
};

// The registered command with that number, computed now, with the request
// and reply items of its last transaction. kNotFound when no command has it.
refhost::DeviceSide::Exchange ComputeExchange(refhost::Host& host, std::int16_t number);

// The request's data bytes from the variables' values in `host` (Empty counts
// as 0, or as an empty text). Throws CodecError.
Bytes EncodeRequest(refhost::Host& host, const host::DataItemListPtr& request);

// The reply items' values from a reply frame's data (status bytes first, as
// the reply items describe them), in the subtype each variable's type calls
// for: Single for floats; Integer for one-byte unsigned, enumerated,
// bit-enumerated and index values, Long for wider ones; String for texts and
// dates ("YYYY-MM-DD"). Bytes after the last item are ignored (a device of a
// later revision may send more). A reply of only its status bytes with a
// nonzero response code (an error answer) decodes the items within the
// status bytes and no others. Writes nothing into `host`; throws CodecError.
DecodedReply DecodeReply(refhost::Host& host, const host::DataItemListPtr& reply, ByteView data);

// Stores every decoded value into `host`.
void StoreReply(refhost::Host& host, const DecodedReply& reply);

}  // namespace hart
