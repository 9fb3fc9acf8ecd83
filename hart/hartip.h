// HART-IP messages: an 8-byte header (version, message type, message id,
// status, sequence number, byte count of the whole message) and a body. A
// token-passing PDU's body is one HART frame without preambles.
//
//   hart::ip::StreamReassembler stream;
//   stream.Feed(received);
//   while (auto piece = stream.Next())
//     if (auto* message = std::get_if<hart::ip::Message>(&*piece)) ...
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "hart/frame.h"

namespace hart::ip {

constexpr std::uint8_t kVersion = 1;
// Version 2: the session initiate goes in plain, everything after it inside
// TLS with pre-shared keys.
constexpr std::uint8_t kSecureVersion = 2;
constexpr std::size_t kHeaderSize = 8;

enum class MessageType : std::uint8_t {
  Request = 0,
  Response = 1,
  Notification = 2,
  Error = 3,
  Nak = 15,
};

// Message ids other than these pass through as their numbers.
enum class MessageId : std::uint8_t {
  SessionInitiate = 0,
  SessionClose = 1,
  KeepAlive = 2,
  TokenPassingPdu = 3,
};

struct Header {
  std::uint8_t version = kVersion;
  MessageType type = MessageType::Request;
  MessageId id = MessageId::TokenPassingPdu;
  std::uint8_t status = 0;
  std::uint16_t sequence = 0;
  std::uint16_t byte_count = kHeaderSize;  // header included
  friend bool operator==(const Header&, const Header&) = default;
};

struct Message {
  Header header;
  std::vector<std::uint8_t> body;
  friend bool operator==(const Message&, const Message&) = default;
};

enum class IpFault {
  TooShort,            // fewer than the 8 header bytes
  BadVersion,          // a version other than the one expected (1 unless told)
  UnknownMessageType,  // not one of the five message types
  BadByteCount,        // a byte count below the header's 8 bytes
  Truncated,           // the byte count promises more than arrived
  TrailingBytes,       // bytes after the message the byte count ends
  BodyTooLong,         // encoding: more than 65535 bytes in all
  BadBody,             // a session initiate body that is not 5 bytes
};

const char* FaultName(IpFault fault);

class IpError : public std::runtime_error {
 public:
  IpError(IpFault fault, const std::string& detail);
  IpFault Fault() const { return fault_; }

 private:
  IpFault fault_;
};

// The message's bytes; the header's byte count is set from the body.
std::vector<std::uint8_t> Encode(const Message& message);
// The header at the front of `bytes`, checked on its own (`version`, type,
// byte count of at least 8). Throws IpError.
Header DecodeHeader(std::span<const std::uint8_t> bytes, std::uint8_t version = kVersion);
// Exactly one message. Throws IpError.
Message Decode(std::span<const std::uint8_t> bytes, std::uint8_t version = kVersion);

// A token-passing PDU carrying `frame` (without preambles).
Message Pdu(MessageType type, std::uint16_t sequence, const Frame& frame);
// The frame a token-passing PDU carries. Throws FrameError.
Frame PduFrame(const Message& message);

// Publishing. A client subscribes with command 533 and reads its
// subscription with 532, both in a token-passing PDU (as command 31 with the
// 16-bit command number in the first two data bytes), answered by the
// server itself whatever the frame's address. While subscribed, each burst
// frame of a device the subscription covers comes as a notification (message
// type 2) carrying the frame (message id 3), with sequence numbers the server
// counts for the session on their own.
constexpr std::uint8_t kExpandedCommand = 31;
constexpr std::uint16_t kReadSubscription = 532;
constexpr std::uint16_t kWriteSubscription = 533;

// What a subscription asks for (a bit each).
namespace subscribe {
constexpr std::uint16_t kProcessData = 0x0001;  // burst frames
constexpr std::uint16_t kEvents = 0x0002;
constexpr std::uint16_t kDeviceStatus = 0x0004;
constexpr std::uint16_t kConfiguration = 0x0008;
}  // namespace subscribe

// Response codes of 532 and 533 beyond success and too few data bytes (5).
namespace subscription_code {
constexpr std::uint8_t kIndividualNotAllowed = 9;  // the session subscribed to all devices
constexpr std::uint8_t kUnknownDevice = 65;        // no such device, or no such subscription
}  // namespace subscription_code

using UniqueId = std::array<std::uint8_t, 5>;  // a long address without its master and burst bits

struct Subscription {
  UniqueId device{};  // all zeros: every device behind the server
  std::uint16_t flags = 0;
  friend bool operator==(const Subscription&, const Subscription&) = default;
};

// The request frames (to `to`, which the server does not look at).
Frame WriteSubscriptionRequest(const Address& to, const Subscription& subscription);
Frame ReadSubscriptionRequest(const Address& to, const UniqueId& device);
// The subscription a successful 532 or 533 reply carries. Throws FrameError
// (TooShort) for a reply without it.
Subscription SubscriptionFromReply(const Frame& reply);
// The 16-bit command number of an expanded command (31 with at least two
// data bytes); the 8-bit number otherwise.
std::uint16_t CommandNumber(const Frame& frame);

// The body of a session initiate request and of its response.
struct SessionInitiate {
  std::uint8_t master_type = 1;  // 1: primary master, 0: secondary
  std::uint32_t inactivity_close_ms = 0;
  friend bool operator==(const SessionInitiate&, const SessionInitiate&) = default;
};
std::vector<std::uint8_t> EncodeSessionInitiate(const SessionInitiate& body);
SessionInitiate DecodeSessionInitiate(std::span<const std::uint8_t> body);

// Bytes a stream could not read as a message, and why; the reassembler
// dropped them to find the next header.
struct Garbage {
  std::vector<std::uint8_t> bytes;
  IpFault fault;
};

// Cuts a TCP byte stream into messages. Bytes that cannot start a message
// (wrong version, unknown type, byte count below 8) are dropped up to the
// next byte that could start one (a version byte) and reported as garbage;
// a message that starts there is handed out next.
class StreamReassembler {
 public:
  // Reads messages of `version`; other versions are garbage.
  explicit StreamReassembler(std::uint8_t version = kVersion) : version_(version) {}
  std::uint8_t Version() const { return version_; }
  void Feed(std::span<const std::uint8_t> bytes);
  // The next whole message or piece of garbage, or nothing until more bytes
  // arrive.
  std::optional<std::variant<Message, Garbage>> Next();
  // The header the pending bytes begin with, read whatever version it gives.
  // Next() hands a header of another version out as garbage; a side
  // that answers a session initiate of another version (or reads such an
  // answer) looks here first. Nothing until 8 bytes are pending, and nothing
  // when they begin no header of any version (version 0, an unknown message
  // type, a byte count below 8).
  std::optional<Header> FrontHeader() const;
  // Bytes fed and not yet handed out.
  std::size_t Pending() const { return buffer_.size() - start_; }
  // The bytes fed and not yet handed out, handed over whole (to the TLS that
  // follows a version-2 session initiate).
  std::vector<std::uint8_t> TakePending();

 private:
  std::uint8_t version_;
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;
};

}  // namespace hart::ip
