#include "hart/command_codec.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "refhost/items.h"

namespace hart {
namespace {

constexpr std::size_t kStatusBytes = 2;

// One data item as the wire sees it.
struct Slot {
  std::size_t item = 0;   // position in the list
  std::string variable;   // empty for a constant
  host::Variant constant;
  VariableKind kind = VariableKind::Unsigned;
  std::size_t type_size = 1;  // the type's size: bytes, characters for packed ASCII
  std::size_t bytes = 1;      // bytes on the wire (of the shared word when masked)
  std::uint32_t mask = 0;
  bool info = false;
};

bool IsInteger(VariableKind kind) {
  return kind == VariableKind::Unsigned || kind == VariableKind::Enumerated ||
         kind == VariableKind::BitEnumerated || kind == VariableKind::Index;
}

CodecError Error(const Slot& slot, CodecFault fault, const std::string& detail) {
  return CodecError(fault, slot.item, slot.variable, detail);
}

// The wire size of a variable of `kind` whose type has `size`, or nothing
// when the kind has no field encoding.
std::optional<std::size_t> WireBytes(VariableKind kind, std::size_t size) {
  switch (kind) {
    case VariableKind::Float: return 4;
    case VariableKind::Unsigned: if (size >= 1 && size <= 4) return size; break;
    case VariableKind::Enumerated: if (size == 1 || size == 2) return size; break;
    case VariableKind::BitEnumerated:
    case VariableKind::Index: if (size == 1) return size; break;
    case VariableKind::Ascii: if (size >= 1) return size; break;
    case VariableKind::PackedAscii: if (size > 0 && size % 4 == 0) return size / 4 * 3; break;
    case VariableKind::Date: return 3;
  }
  return std::nullopt;
}

Slot Describe(refhost::Host& host, const host::DataItemListPtr& list, std::int32_t i) {
  Slot slot;
  slot.item = static_cast<std::size_t>(i);
  const auto item = std::dynamic_pointer_cast<refhost::DataItem>(list->Item(i));
  if (!item) throw Error(slot, CodecFault::NotADataItem, "the list holds no data item here");
  slot.mask = static_cast<std::uint32_t>(item->mask.value_or(0));
  slot.info = item->is_info.value_or(false);
  if (item->type.value_or(host::DataItemType::Reference) == host::DataItemType::Constant) {
    // A constant fills one byte.
    if (item->constant_value) slot.constant = *item->constant_value;
    slot.kind = VariableKind::Unsigned;
  } else {
    if (!item->reference || refhost::ItemRef::IsEmpty(*item->reference))
      throw Error(slot, CodecFault::EmptyReference, "the item refers to nothing");
    slot.variable = (*item->reference)->Name();
    if ((*item->reference)->Kind() != host::ItemKind::Variable)
      throw Error(slot, CodecFault::NotAVariable, "\"" + slot.variable + "\" is no variable");
    const auto variable = std::dynamic_pointer_cast<refhost::VariableItem>(
        host.Compute(slot.variable, host::ItemKind::Variable));
    const auto* type = variable ? dynamic_cast<const refhost::VariableType*>(variable->type.get()) : nullptr;
    if (!type || !type->kind) throw Error(slot, CodecFault::UnsupportedType, "the variable has no type kind");
    slot.kind = static_cast<VariableKind>(*type->kind);
    slot.type_size = static_cast<std::size_t>(std::max<std::int16_t>(type->size.value_or(0), 0));
  }
  const auto bytes = WireBytes(slot.kind, slot.type_size);
  if (!bytes)
    throw Error(slot, CodecFault::UnsupportedType, "type kind " + std::to_string(static_cast<int>(slot.kind)) +
                                                       " of size " + std::to_string(slot.type_size));
  slot.bytes = *bytes;
  if (slot.mask != 0) {
    if (!IsInteger(slot.kind))
      throw Error(slot, CodecFault::UnsupportedType, "a mask over a field that is no integer");
    slot.bytes = MaskedBytes(slot.mask);
  }
  return slot;
}

std::vector<Slot> Layout(refhost::Host& host, const host::DataItemListPtr& list) {
  std::vector<Slot> slots;
  if (!list) return slots;
  for (std::int32_t i = 0; i < list->Count(); ++i) slots.push_back(Describe(host, list, i));
  return slots;
}

// A run of masked items sharing bytes.
struct SharedWord {
  bool open = false;
  std::size_t bytes = 0;
  std::uint32_t used = 0;  // the masks merged so far
  std::uint32_t word = 0;

  // True when `slot` starts a new shared word rather than joining this one.
  bool StartsNew(const Slot& slot) const {
    return !open || slot.bytes != bytes || (used & slot.mask) != 0;
  }
};

// ---- request ----

std::uint32_t WholeNumber(const Slot& slot, const host::Variant& value) {
  if (!value.IsNumeric()) throw Error(slot, CodecFault::BadValue, "a number is needed");
  const double number = value.ToNumber();
  if (number != std::floor(number) || number < 0 || number > std::numeric_limits<std::uint32_t>::max())
    throw Error(slot, CodecFault::BadValue, std::to_string(number) + " is no unsigned whole number");
  return static_cast<std::uint32_t>(number);
}

std::string Text(const Slot& slot, const host::Variant& value) {
  if (value.IsEmpty()) return std::string();
  if (value.GetType() != host::Variant::Type::String) throw Error(slot, CodecFault::BadValue, "a text is needed");
  return value.AsString();
}

Bytes EncodeSlot(const Slot& slot, const host::Variant& value) {
  switch (slot.kind) {
    case VariableKind::Float:
      if (!value.IsNumeric()) throw Error(slot, CodecFault::BadValue, "a number is needed");
      return EncodeFloat(static_cast<float>(value.ToNumber()));
    case VariableKind::Unsigned: return EncodeUnsigned(WholeNumber(slot, value), slot.bytes);
    case VariableKind::Enumerated: return EncodeEnumerated(WholeNumber(slot, value), slot.bytes);
    case VariableKind::BitEnumerated: return EncodeBitEnumerated(WholeNumber(slot, value));
    case VariableKind::Index: return EncodeIndex(WholeNumber(slot, value));
    case VariableKind::Ascii: return EncodeAscii(Text(slot, value), slot.bytes);
    case VariableKind::PackedAscii: return EncodePackedAscii(Text(slot, value), slot.type_size);
    case VariableKind::Date: return EncodeDate(ParseDate(Text(slot, value)));
  }
  return {};
}

// ---- reply ----

// A one-byte variable's value is an Integer, a wider one's a Long; a mask
// wider than the variable can bring a value that neither holds.
host::Variant IntegerVariant(const Slot& slot, std::uint32_t value) {
  if (slot.type_size <= 1) {
    if (value > static_cast<std::uint32_t>(std::numeric_limits<std::int16_t>::max()))
      throw Error(slot, CodecFault::Field, std::to_string(value) + " does not fit the host's Integer");
    return host::Variant::Integer(static_cast<std::int16_t>(value));
  }
  if (value > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
    throw Error(slot, CodecFault::Field, std::to_string(value) + " does not fit the host's Long");
  return host::Variant::Long(static_cast<std::int32_t>(value));
}

host::Variant DecodeSlot(const Slot& slot, ByteView bytes) {
  switch (slot.kind) {
    case VariableKind::Float: return host::Variant::Single(DecodeFloat(bytes));
    case VariableKind::Unsigned: return IntegerVariant(slot, DecodeUnsigned(bytes, slot.bytes));
    case VariableKind::Enumerated: return IntegerVariant(slot, DecodeEnumerated(bytes, slot.bytes));
    case VariableKind::BitEnumerated: return IntegerVariant(slot, DecodeBitEnumerated(bytes));
    case VariableKind::Index: return IntegerVariant(slot, DecodeIndex(bytes));
    case VariableKind::Ascii: return host::Variant::String(DecodeAscii(bytes, slot.bytes));
    case VariableKind::PackedAscii: return host::Variant::String(DecodePackedAscii(bytes, slot.type_size));
    case VariableKind::Date: return host::Variant::String(DateText(DecodeDate(bytes)));
  }
  return {};
}

void CheckConstant(const Slot& slot, std::uint32_t received) {
  if (!slot.constant.IsNumeric() || slot.constant.ToNumber() != received)
    throw Error(slot, CodecFault::ConstantMismatch, "received " + std::to_string(received));
}

// Runs `step` and turns a field encoding's refusal into the item's error.
template <class Step>
auto ForItem(const Slot& slot, Step&& step) {
  try {
    return step();
  } catch (const FieldError& error) {
    throw CodecError(CodecFault::Field, slot.item, slot.variable, error.what(), error.Fault());
  }
}

}  // namespace

const char* FaultName(CodecFault fault) {
  switch (fault) {
    case CodecFault::NotADataItem: return "not a data item";
    case CodecFault::EmptyReference: return "empty reference";
    case CodecFault::NotAVariable: return "not a variable";
    case CodecFault::UnsupportedType: return "unsupported type";
    case CodecFault::BadValue: return "bad value";
    case CodecFault::ConstantMismatch: return "constant mismatch";
    case CodecFault::Field: return "field";
  }
  return "?";
}

CodecError::CodecError(CodecFault fault, std::size_t item, const std::string& variable, const std::string& detail,
                       std::optional<hart::FieldFault> field)
    : std::runtime_error("HART command data: item " + std::to_string(item) +
                         (variable.empty() ? std::string(" (constant)") : " (" + variable + ")") + ": " +
                         FaultName(fault) + ": " + detail),
      fault_(fault),
      field_(field),
      item_(item),
      variable_(variable) {}

refhost::DeviceSide::Exchange ComputeExchange(refhost::Host& host, std::int16_t number) {
  refhost::CommandItem& command = host.ComputeCommand(number);
  refhost::DeviceSide::Exchange exchange{number, &command, nullptr, nullptr};
  if (!command.transactions->Items().empty()) {
    if (const auto transaction =
            std::dynamic_pointer_cast<refhost::Transaction>(command.transactions->Items().back())) {
      exchange.request = transaction->request_items.value_or(nullptr);
      exchange.reply = transaction->reply_items.value_or(nullptr);
    }
  }
  return exchange;
}

Bytes EncodeRequest(refhost::Host& host, const host::DataItemListPtr& request) {
  Bytes out;
  SharedWord shared;
  const auto flush = [&] {
    if (!shared.open) return;
    const Bytes word = EncodeUnsigned(shared.word, shared.bytes);
    out.insert(out.end(), word.begin(), word.end());
    shared = SharedWord{};
  };
  for (const Slot& slot : Layout(host, request)) {
    const host::Variant value = slot.variable.empty() ? slot.constant : host.Value(slot.variable);
    if (slot.mask != 0) {
      if (shared.StartsNew(slot)) {
        flush();
        shared = SharedWord{true, slot.bytes, 0, 0};
      }
      shared.word = ForItem(slot, [&] { return MergeMasked(shared.word, slot.mask, WholeNumber(slot, value)); });
      shared.used |= slot.mask;
      continue;
    }
    flush();
    const Bytes field = ForItem(slot, [&] { return EncodeSlot(slot, value); });
    out.insert(out.end(), field.begin(), field.end());
  }
  flush();
  return out;
}

DecodedReply DecodeReply(refhost::Host& host, const host::DataItemListPtr& reply, ByteView data) {
  if (data.size() < kStatusBytes)
    throw CodecError(CodecFault::Field, 0, std::string(),
                     "a reply of " + std::to_string(data.size()) + " bytes has no status bytes", FieldFault::ShortData);
  DecodedReply decoded;
  decoded.response_code = data[0];
  decoded.device_status = data[1];
  const bool status_only = data.size() == kStatusBytes && decoded.response_code != 0;

  std::size_t offset = 0;
  SharedWord shared;
  // Item by item: an error answer ends before items that may refer to
  // nothing (the parameter its index failed to select).
  const std::int32_t count = reply ? reply->Count() : 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (status_only && offset == data.size() && !shared.open) break;
    const Slot slot = Describe(host, reply, i);
    const bool new_word = slot.mask == 0 || shared.StartsNew(slot);
    if (new_word && status_only && offset == data.size()) break;
    std::uint32_t number = 0;
    host::Variant value;
    if (slot.mask != 0) {
      if (new_word) {
        shared = SharedWord{true, slot.bytes, 0,
                            ForItem(slot, [&] { return DecodeUnsigned(data.subspan(offset), slot.bytes); })};
        offset += slot.bytes;
      }
      shared.used |= slot.mask;
      number = ExtractMasked(shared.word, slot.mask);
      if (!slot.variable.empty()) value = IntegerVariant(slot, number);
    } else {
      shared = SharedWord{};
      const ByteView field = data.subspan(offset);
      if (slot.variable.empty())
        number = ForItem(slot, [&] { return DecodeUnsigned(field, 1); });
      else
        value = ForItem(slot, [&] { return DecodeSlot(slot, field); });
      offset += slot.bytes;
    }
    if (slot.variable.empty())
      CheckConstant(slot, number);
    else
      decoded.values.push_back({slot.variable, std::move(value), slot.info});
  }
  return decoded;
}

void StoreReply(refhost::Host& host, const DecodedReply& reply) {
  for (const ReplyValue& value : reply.values) host.SetValue(value.variable, value.value);
}

}  // namespace hart
