#include "hart/hartip.h"

#include <algorithm>

namespace hart::ip {
namespace {

constexpr std::size_t kSessionInitiateSize = 5;

bool KnownType(std::uint8_t type) {
  switch (static_cast<MessageType>(type)) {
    case MessageType::Request: case MessageType::Response: case MessageType::Notification:
    case MessageType::Error: case MessageType::Nak:
      return true;
  }
  return false;
}

std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

void PutWord(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// The fault of the header at the front of `bytes` (at least 8 of them), if
// any.
std::optional<IpFault> HeaderFault(std::span<const std::uint8_t> bytes, std::uint8_t version) {
  if (bytes[0] != version) return IpFault::BadVersion;
  if (!KnownType(bytes[1])) return IpFault::UnknownMessageType;
  if (Word(bytes, 6) < kHeaderSize) return IpFault::BadByteCount;
  return std::nullopt;
}

}  // namespace

const char* FaultName(IpFault fault) {
  switch (fault) {
    case IpFault::TooShort: return "too short";
    case IpFault::BadVersion: return "bad version";
    case IpFault::UnknownMessageType: return "unknown message type";
    case IpFault::BadByteCount: return "bad byte count";
    case IpFault::Truncated: return "truncated";
    case IpFault::TrailingBytes: return "trailing bytes";
    case IpFault::BodyTooLong: return "body too long";
    case IpFault::BadBody: return "bad body";
  }
  return "?";
}

IpError::IpError(IpFault fault, const std::string& detail)
    : std::runtime_error(std::string("HART-IP: ") + FaultName(fault) + ": " + detail), fault_(fault) {}

std::vector<std::uint8_t> Encode(const Message& message) {
  const std::size_t total = kHeaderSize + message.body.size();
  if (total > 0xFFFF) throw IpError(IpFault::BodyTooLong, std::to_string(total) + " bytes");
  const Header& header = message.header;
  std::vector<std::uint8_t> out{header.version, static_cast<std::uint8_t>(header.type),
                                static_cast<std::uint8_t>(header.id), header.status};
  PutWord(out, header.sequence);
  PutWord(out, static_cast<std::uint16_t>(total));
  out.insert(out.end(), message.body.begin(), message.body.end());
  return out;
}

Header DecodeHeader(std::span<const std::uint8_t> bytes, std::uint8_t version) {
  if (bytes.size() < kHeaderSize)
    throw IpError(IpFault::TooShort, std::to_string(bytes.size()) + " bytes, the header has 8");
  if (const auto fault = HeaderFault(bytes, version)) {
    const std::string detail = *fault == IpFault::BadVersion           ? "version " + std::to_string(bytes[0])
                               : *fault == IpFault::UnknownMessageType ? "message type " + std::to_string(bytes[1])
                                                                       : "byte count " + std::to_string(Word(bytes, 6));
    throw IpError(*fault, detail);
  }
  return {bytes[0], static_cast<MessageType>(bytes[1]), static_cast<MessageId>(bytes[2]), bytes[3],
          Word(bytes, 4), Word(bytes, 6)};
}

Message Decode(std::span<const std::uint8_t> bytes, std::uint8_t version) {
  Message message;
  message.header = DecodeHeader(bytes, version);
  const std::size_t count = message.header.byte_count;
  if (bytes.size() < count)
    throw IpError(IpFault::Truncated,
                  "byte count " + std::to_string(count) + ", " + std::to_string(bytes.size()) + " bytes arrived");
  if (bytes.size() > count)
    throw IpError(IpFault::TrailingBytes, std::to_string(bytes.size() - count) + " bytes after byte count " +
                                              std::to_string(count));
  message.body.assign(bytes.begin() + kHeaderSize, bytes.end());
  return message;
}

Message Pdu(MessageType type, std::uint16_t sequence, const Frame& frame) {
  Message message;
  message.header.type = type;
  message.header.id = MessageId::TokenPassingPdu;
  message.header.sequence = sequence;
  message.body = hart::Encode(frame, 0);
  message.header.byte_count = static_cast<std::uint16_t>(kHeaderSize + message.body.size());
  return message;
}

Frame PduFrame(const Message& message) { return hart::Decode(message.body); }

std::vector<std::uint8_t> EncodeSessionInitiate(const SessionInitiate& body) {
  const std::uint32_t ms = body.inactivity_close_ms;
  return {body.master_type, static_cast<std::uint8_t>(ms >> 24), static_cast<std::uint8_t>(ms >> 16),
          static_cast<std::uint8_t>(ms >> 8), static_cast<std::uint8_t>(ms)};
}

SessionInitiate DecodeSessionInitiate(std::span<const std::uint8_t> body) {
  if (body.size() != kSessionInitiateSize)
    throw IpError(IpFault::BadBody, "a session initiate body of " + std::to_string(body.size()) + " bytes, not 5");
  return {body[0], (std::uint32_t{body[1]} << 24) | (std::uint32_t{body[2]} << 16) |
                       (std::uint32_t{body[3]} << 8) | body[4]};
}

void StreamReassembler::Feed(std::span<const std::uint8_t> bytes) {
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
  start_ = 0;
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<std::variant<Message, Garbage>> StreamReassembler::Next() {
  const std::span<const std::uint8_t> pending = std::span<const std::uint8_t>(buffer_).subspan(start_);
  if (pending.size() < kHeaderSize) {
    // A stray byte that cannot even begin a header is garbage already.
    if (pending.empty() || pending[0] == version_) return std::nullopt;
  }
  std::optional<IpFault> fault =
      pending.size() >= kHeaderSize ? HeaderFault(pending, version_) : std::optional<IpFault>(IpFault::BadVersion);
  if (!fault) {
    const std::size_t count = Word(pending, 6);
    if (pending.size() < count) return std::nullopt;
    Message message;
    message.header = DecodeHeader(pending, version_);
    message.body.assign(pending.begin() + kHeaderSize, pending.begin() + static_cast<std::ptrdiff_t>(count));
    start_ += count;
    return message;
  }
  // Drop up to the next byte that could be a version byte; a header that
  // starts there is checked on the next call.
  const auto next = std::find(pending.begin() + 1, pending.end(), version_);
  Garbage garbage{std::vector<std::uint8_t>(pending.begin(), next), *fault};
  start_ += garbage.bytes.size();
  return garbage;
}

std::vector<std::uint8_t> StreamReassembler::TakePending() {
  std::vector<std::uint8_t> pending(buffer_.begin() + static_cast<std::ptrdiff_t>(start_), buffer_.end());
  buffer_.clear();
  start_ = 0;
  return pending;
}

std::optional<Header> StreamReassembler::FrontHeader() const {
  const std::span<const std::uint8_t> pending = std::span<const std::uint8_t>(buffer_).subspan(start_);
  if (pending.size() < kHeaderSize || pending[0] == 0 || !KnownType(pending[1]) || Word(pending, 6) < kHeaderSize)
    return std::nullopt;
  return Header{pending[0], static_cast<MessageType>(pending[1]), static_cast<MessageId>(pending[2]), pending[3],
                Word(pending, 4), Word(pending, 6)};
}

Frame WriteSubscriptionRequest(const Address& to, const Subscription& subscription) {
  const UniqueId& id = subscription.device;
  return Frame{FrameType::MasterToSlave, to, kExpandedCommand,
               {static_cast<std::uint8_t>(kWriteSubscription >> 8), static_cast<std::uint8_t>(kWriteSubscription & 0xFF),
                id[0], id[1], id[2], id[3], id[4], static_cast<std::uint8_t>(subscription.flags >> 8),
                static_cast<std::uint8_t>(subscription.flags & 0xFF)}};
}

Frame ReadSubscriptionRequest(const Address& to, const UniqueId& id) {
  return Frame{FrameType::MasterToSlave, to, kExpandedCommand,
               {static_cast<std::uint8_t>(kReadSubscription >> 8), static_cast<std::uint8_t>(kReadSubscription & 0xFF),
                id[0], id[1], id[2], id[3], id[4]}};
}

Subscription SubscriptionFromReply(const Frame& reply) {
  const std::span<const std::uint8_t> data = reply.Payload();  // after the status bytes
  constexpr std::size_t kSize = 2 + 5 + 2;                       // command number, device, flags
  if (data.size() < kSize)
    throw FrameError(FrameFault::TooShort, "a subscription reply holds " + std::to_string(data.size()) +
                                               " bytes after the status, not " + std::to_string(kSize));
  Subscription subscription;
  std::copy(data.begin() + 2, data.begin() + 7, subscription.device.begin());
  subscription.flags = Word(data, 7);
  return subscription;
}

std::uint16_t CommandNumber(const Frame& frame) {
  const std::span<const std::uint8_t> data = frame.HasStatus() && frame.data.size() >= 2 ? frame.Payload()
                                                                                         : std::span<const std::uint8_t>(frame.data);
  if (frame.command != kExpandedCommand || data.size() < 2) return frame.command;
  return Word(data, 0);
}

}  // namespace hart::ip
