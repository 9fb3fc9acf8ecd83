// HART frames against bytes computed by hand from the framing rules: the
// delimiter, the address bits, the byte count and the longitudinal parity.
#include <gtest/gtest.h>

#include "hart/frame.h"
#include "hex.h"

namespace hart_test {
namespace {

using hart::Address;
using hart::Frame;
using hart::FrameFault;
using hart::FrameType;

// Each row is checked in both directions, so its wire text has to be exact down to the last byte.
// The parity is the XOR of the bytes from the delimiter on, preambles left out: in the first row
// 02 ^ 80 ^ 00 ^ 00 = 82.
TEST(Frame, EncodesAndDecodesHandComputedFrames) {
  const struct {
    const char* what;
    // The first address byte carries the master bit 0x80 and the burst bit 0x40 above six address
    // bits. Polling address 3 in burst mode for the secondary master gives 0x40 | 0x03 = 43, and
    // 0x39 for the primary master gives b9.
    Frame frame;
    std::size_t preambles;
    const char* wire;
  } kCases[] = {
      {"command 0 to polling address 0, primary master",
       {FrameType::MasterToSlave, Address::Short(0), 0, {}}, 5,
       "ff ff ff ff ff 02 80 00 00 82"},
      {"reply from polling address 3 in burst mode to the secondary master",
       {FrameType::SlaveToMaster, {.primary_master = false, .burst = true, .polling_address = 3}, 38, Hex("00 40")}, 0,
       "06 43 26 02 00 40 21"},
      {"command 1 to a long address",
       {FrameType::MasterToSlave, Address::Long({0x39, 0xfd, 0x00, 0x00, 0x01}), 1, {}}, 0,
       "82 b9 fd 00 00 01 01 00 c6"},
      {"burst frame from a long address, secondary master",
       {FrameType::Burst,
        {.is_long = true, .primary_master = false, .burst = true, .unique = {0x11, 0x22, 0x33, 0x44, 0x55}},
        3, Hex("00 00")},
       2, "ff ff 81 51 22 33 44 55 03 02 00 00 d1"},
      {"request with data: write polling address 5",
       {FrameType::MasterToSlave, Address::Short(63), 6, Hex("05")}, 1,
       "ff 02 bf 06 01 05 bf"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    // Passing the expected text through Hex and ToHex gives both sides the same spelling, so a
    // mismatch prints as readable bytes.
    EXPECT_EQ(ToHex(hart::Encode(test.frame, test.preambles)), ToHex(Hex(test.wire)));
    EXPECT_EQ(hart::Decode(Hex(test.wire)), test.frame);
  }
}

// The byte count 05 covers the two status bytes and three payload bytes: 00 is the response code,
// 93 the device status, and Payload() starts after them. In a request the payload is the whole
// data field.
TEST(Frame, ExposesTheStatusBytesOfRepliesOnly) {
  const Frame reply = hart::Decode(Hex("06 80 01 05 00 93 4b c2 21 b9"));
  EXPECT_EQ(reply.ResponseCode(), 0x00);
  EXPECT_EQ(reply.DeviceStatus(), 0x93);
  EXPECT_EQ(ToHex({reply.Payload().begin(), reply.Payload().end()}), "4b c2 21");

  const Frame request{FrameType::MasterToSlave, Address::Short(0), 6, Hex("05")};
  EXPECT_EQ(request.Payload().size(), 1u);
  // A request has no status bytes, so asking for them is a caller's error and throws
  // std::logic_error rather than a FrameError.
  EXPECT_THROW(request.ResponseCode(), std::logic_error);
}

// Apart from the checksum rows, the complete frames here carry a correct parity, so the fault
// comes from the rule under test. 06 80 00 01 00 87 adds up (06 ^ 80 ^ 01 = 87) and is refused for
// its single status byte alone. The last row would need 45 where it has 44.
TEST(Frame, DecodingRefusesMalformedFramesWithTheirFault) {
  const struct {
    const char* wire;
    FrameFault fault;
  } kCases[] = {
      {"", FrameFault::TooShort},
      {"ff ff ff", FrameFault::TooShort},                    // preambles only
      {"ff 02 80 00", FrameFault::TooShort},                 // no byte count, no parity
      {"82 80 00 00 00 00 00", FrameFault::TooShort},        // a long address needs 9 bytes at least
      {"03 80 00 00 83", FrameFault::BadDelimiter},          // frame type 3
      {"22 80 00 00 a2", FrameFault::BadDelimiter},          // expansion bytes
      {"02 80 00 02 05 87", FrameFault::Truncated},          // byte count 2, one data byte
      {"02 80 00 00 82 00", FrameFault::ByteCountMismatch},  // a byte after the parity byte
      {"06 80 00 01 00 87", FrameFault::ByteCountMismatch},  // a reply with one status byte
      {"02 80 00 00 83", FrameFault::BadChecksum},
      {"86 b9 fd 00 00 01 01 07 00 93 4b c2 21 1a a1 44", FrameFault::BadChecksum},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.wire);
    EXPECT_EQ(FaultOf<hart::FrameError>([&] { hart::Decode(Hex(test.wire)); }), test.fault);
  }
}

// The limits come from the field widths: six bits for a polling address (0 to 63), 38 bits for a
// unique identity because its first byte gives two bits away, and one byte for the byte count (0
// to 255).
TEST(Frame, EncodingRefusesWhatAFrameCannotCarry) {
  const struct {
    const char* what;
    Frame frame;
    FrameFault fault;
  } kCases[] = {
      {"polling address 64", {FrameType::MasterToSlave, Address::Short(64), 0, {}}, FrameFault::BadAddress},
      {"unique identity of 39 bits",
       {FrameType::MasterToSlave, Address::Long({0x40, 0, 0, 0, 1}), 0, {}}, FrameFault::BadAddress},
      {"256 data bytes",
       {FrameType::MasterToSlave, Address::Short(0), 0, std::vector<std::uint8_t>(256)}, FrameFault::DataTooLong},
      {"reply without status", {FrameType::SlaveToMaster, Address::Short(0), 0, Hex("00")},
       FrameFault::ByteCountMismatch},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(FaultOf<hart::FrameError>([&] { hart::Encode(test.frame); }), test.fault);
  }
}

// The address takes bytes 1 and 2 of the identity data and the three device bytes at 9 to 11. For
// the third row e1 & 3f = 21, with the master bit a1, then 0a and 12 34 56.
TEST(Frame, LongAddressFromTheIdentityReply) {
  const struct {
    const char* data;
    bool primary;
    const char* address;  // the five address bytes on the wire
  } kCases[] = {
      // manufacturer 0xf9 keeps its low six bits under the master bit
      {"fe f9 fd 00 05 02 32 4e 00 00 00 01", true, "b9 fd 00 00 01"},
      {"fe f9 fd 00 05 02 32 4e 00 00 00 01", false, "39 fd 00 00 01"},
      // expanded device type 0xe10a of a later revision, with trailing data
      {"fe e1 0a 05 07 01 08 00 00 12 34 56 05 00", true, "a1 0a 12 34 56"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.data);
    const Address address = hart::LongAddressFromIdentity(Hex(test.data), test.primary);
    const auto wire = hart::Encode({FrameType::MasterToSlave, address, 0, {}}, 0);
    // With no preambles the delimiter is byte 0, which puts the five address bytes at 1 to 5.
    EXPECT_EQ(ToHex({wire.begin() + 1, wire.begin() + 6}), test.address);
  }
  // Eleven bytes end inside the device bytes; twelve are the least that will do.
  EXPECT_EQ(FaultOf<hart::FrameError>([] { hart::LongAddressFromIdentity(Hex("fe f9 fd 00 05 02 32 4e 00 00 00")); }),
            FrameFault::TooShort);
  // The length is right here, but the data must begin with fe.
  EXPECT_EQ(FaultOf<hart::FrameError>([] { hart::LongAddressFromIdentity(Hex("00 f9 fd 00 05 02 32 4e 00 00 00 01")); }),
            FrameFault::BadAddress);
}

}  // namespace
}  // namespace hart_test
