/*
 * Simulates a HART field device that takes request frames as bytes and gives back reply frames,
 * and burst frames on demand. Answer checks type and address, has Measure renew the process
 * values, and passes the command to Execute, which looks up its row in kCommands. Tables name the
 * slots a command carries; Commands walks them, and Number, SetNumber, Text and SetText tie the
 * slots to the state. The universal commands and the process model share the matrix parameters, so
 * a write through one command shows in others. The process drifts with the count of frames sent,
 * not with time.
 */
#include "sim/transmitter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace sim {

// Every value a command's fields carry.
enum class Transmitter::Slot : std::uint8_t {
  // command 0
  Expansion, ManufacturerId, DeviceType, RequestPreambles, UniversalRevision, DeviceRevision,
  SoftwareRevision, HardwareAndSignaling, DeviceFlags, DeviceId,
  // identification
  PollingAddress, Tag, Descriptor, Date, Message, FinalAssemblyNumber,
  // dynamic variables
  PvUnit, Pv, LoopCurrent, Percent, SvUnit, Sv, TvUnit, Tv,
  // sensor and output
  SensorSerialNumber, SensorUnit, SensorUpperLimit, SensorLowerLimit, SensorMinimumSpan,
  // RangeUnit reads the same matrix parameter as PvUnit and SensorUnit, and the two range values
  // are parameters 6 and 5, so a matrix write changes them too.
  AlarmSelection, TransferFunction, RangeUnit, UpperRangeValue, LowerRangeValue, Damping,
  WriteProtect, PrivateLabel,
  // status and link
  Status0, Status1, ResponsePreambles, BurstCommand, BurstMode,
  // local display
  FormatIndex, Format,
};

namespace {

using Slot = Transmitter::Slot;

// How a field travels.
enum class Wire : std::uint8_t { F32, U8, U16, U24, Packed8, Packed16, Packed32, Date };

// Bytes the field takes on the wire. Packed text uses six bits a character: 8 characters are 48
// bits, 6 bytes.
constexpr std::size_t Size(Wire wire) {
  switch (wire) {
    case Wire::F32: return 4;
    case Wire::U8: return 1;
    case Wire::U16: return 2;
    case Wire::U24: return 3;
    case Wire::Packed8: return 6;
    case Wire::Packed16: return 12;
    case Wire::Packed32: return 24;
    case Wire::Date: return 3;
  }
  return 0;
}

// Three packed bytes hold four characters, so 12 bytes give 16. Meaningful for the text wires
// alone, whose sizes are multiples of three.
constexpr std::size_t Characters(Wire wire) { return Size(wire) / 3 * 4; }
constexpr bool IsText(Wire wire) { return wire == Wire::Packed8 || wire == Wire::Packed16 || wire == Wire::Packed32; }

// The order of fields in an array is their order on the wire; offsets are not stored but summed
// from the sizes.
struct Field {
  Slot slot;
  Wire wire;
};

// What a written value may be: outside [low, high] answers 3 (above) or 4
// (below); with choices, any other value answers `other`.
struct Limit {
  // An infinite bound refuses nothing, so a default Limit accepts whatever the field can hold, NaN
  // included.
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  std::span<const std::uint8_t> choices{};
  std::uint8_t other = code::kInvalidSelection;
};

constexpr Limit Range(double low, double high) { return Limit{.low = low, .high = high}; }
constexpr Limit OneOf(std::span<const std::uint8_t> choices, std::uint8_t other) {
  return Limit{.choices = choices, .other = other};
}

// ---- unit codes ----

constexpr std::uint8_t kNoUnit = 250;
constexpr std::uint8_t kMilliampere = 39;
constexpr std::uint8_t kPicofarad = 153;
constexpr std::uint8_t kDegreesCelsius = 32;
constexpr std::uint8_t kPercent = 57;

// Level units (length, volume, percent) the display and PV can show.
constexpr std::uint8_t kLevelUnits[] = {57, 48, 240, 45, 47, 44, 41, 236, 241, 242, 43, 112, 40, 42, 64, 61, 62, 63};
constexpr std::uint8_t kTemperatureUnits[] = {32, 33, 35};
constexpr std::uint8_t kOffOn[] = {0, 1};
constexpr std::uint8_t kAlarmSelections[] = {0, 2};        // MAX (110 %), continue
constexpr std::uint8_t kLinearisations[] = {0, 240};       // linear, horizontal cylinder
// Each of these is a read that needs no request bytes, which Burst relies on when it runs them
// with an empty request.
constexpr std::uint8_t kBurstCommands[] = {1, 2, 3};
// Address 0 is the one at which the loop current can follow the process; any other holds it at 4
// mA.
constexpr std::uint8_t kPollingAddresses[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// ---- the parameter matrix of commands 144 and 145 ----

enum class UnitOf : std::uint8_t { None, Level, Current, Temperature, Capacitance };

constexpr std::uint8_t kDisplayedUnitParameter = 165;
constexpr std::uint8_t kTemperatureUnitParameter = 35;

// One parameter: its width on the wire, the unit sent with it, and its rules. Indices must be
// unique and stay in step with the constants below, because lookups take the first match and
// Parameter throws for an index no row has.
struct ParameterRow {
  std::uint8_t index;
  const char* name;
  Wire wire;
  UnitOf unit;
  bool writable;
  // Applied to writes that come in by command 145; SetParameter checks the wire type instead.
  Limit limit;
  double initial;
};

// Whole and small enough to be exact as a float, so a written 9999 passes and is not rounded past
// the bound.
constexpr double kOpen = 9999;
// index name                      wire       unit                  writable limit                                   initial
constexpr ParameterRow kMatrix[] = {
    {  1, "empty calibration",     Wire::F32, UnitOf::Level,        true,  Range(-kOpen, kOpen),                        0.0},
    {  2, "full calibration",      Wire::F32, UnitOf::Level,        true,  Range(-kOpen, kOpen),                      100.0},
    {  3, "current low limit",     Wire::U8,  UnitOf::None,         true,  OneOf(kOffOn, code::kInvalidValueSelection), 0},
    {  5, "value at 4 mA",         Wire::F32, UnitOf::Level,        true,  Range(-kOpen, kOpen),                        0.0},
    {  6, "value at 20 mA",        Wire::F32, UnitOf::Level,        true,  Range(-kOpen, kOpen),                      100.0},
    {  7, "alarm selection",       Wire::U8,  UnitOf::None,         true,  OneOf(kAlarmSelections, code::kInvalidValueSelection), 0},
    { 32, "linearisation",         Wire::U8,  UnitOf::None,         true,  OneOf(kLinearisations, code::kInvalidValueSelection), 0},
    { 33, "vessel offset",         Wire::F32, UnitOf::None,         true,  Range(-kOpen, 367.5),                        0.0},
    { 34, "vessel sense",          Wire::F32, UnitOf::None,         true,  Range(0, kOpen),                             1.0},
    { 35, "temperature unit",      Wire::U8,  UnitOf::None,         true,  OneOf(kTemperatureUnits, code::kInvalidValueSelection), kDegreesCelsius},
    { 37, "temperature minimum",   Wire::F32, UnitOf::Temperature,  true,  {},                                         18.5},
    { 38, "temperature maximum",   Wire::F32, UnitOf::Temperature,  true,  {},                                         41.0},
    { 41, "security locking",      Wire::U16, UnitOf::None,         true,  Range(0, 9998),                              0},
    {144, "diagnostic",            Wire::U16, UnitOf::None,         false, {},                                          0},
    {145, "last diagnostic",       Wire::U16, UnitOf::None,         true,  {},                                          0},
    {147, "instrument and software", Wire::U16, UnitOf::None,       false, {},                                       1201},
    {149, "default values",        Wire::U16, UnitOf::None,         true,  Range(0, kOpen),                             0},
    {150, "simulation switch",     Wire::U8,  UnitOf::None,         true,  OneOf(kOffOn, code::kInvalidValueSelection), 0},
    {151, "simulated level",       Wire::F32, UnitOf::Level,        true,  Range(-kOpen, kOpen),                        0.0},
    {152, "simulated volume",      Wire::F32, UnitOf::Level,        true,  Range(-kOpen, kOpen),                        0.0},
    {153, "simulated current",     Wire::F32, UnitOf::Current,      true,  Range(3.8, 22),                              4.0},
    {161, "serial number",         Wire::U24, UnitOf::None,         false, {},                                     104729},
    {162, "measuring range",       Wire::F32, UnitOf::Capacitance,  false, {},                                        250.0},
    {163, "C at empty",            Wire::F32, UnitOf::Capacitance,  false, {},                                         12.5},
    {164, "C at full",             Wire::F32, UnitOf::Capacitance,  false, {},                                        212.5},
    {165, "displayed unit",        Wire::U8,  UnitOf::None,         true,  OneOf(kLevelUnits, code::kInvalidValueSelection), kPercent},
    {166, "device offset",         Wire::F32, UnitOf::None,         false, {},                                          0.0},
    {167, "device sense",          Wire::F32, UnitOf::None,         false, {},                                          1.0},
};

// Null for an index with no row, such as 4; the command handlers answer that with a code, the
// public accessors throw.
const ParameterRow* FindParameter(std::uint8_t index) {
  for (const ParameterRow& row : kMatrix)
    if (row.index == index) return &row;
  return nullptr;
}

// Parameters the process and the commands read.
enum : std::uint8_t {
  kEmptyCalibration = 1, kFullCalibration = 2, kCurrentLowLimit = 3, kValueAt4mA = 5, kValueAt20mA = 6,
  kAlarmSelection = 7, kLinearisation = 32, kTemperatureMinimum = 37, kTemperatureMaximum = 38,
  kDiagnostic = 144, kLastDiagnostic = 145, kSimulationSwitch = 150, kSimulatedLevel = 151,
  kSimulatedVolume = 152, kSimulatedCurrent = 153, kSerialNumber = 161, kCAtEmpty = 163, kCAtFull = 164,
};

// ---- limits of the values the universal and common-practice writes carry ----

struct SlotLimit {
  Slot slot;
  Limit limit;
};
// Slots left out here, such as the final assembly number, take any value their field can carry.
constexpr SlotLimit kSlotLimits[] = {
    {Slot::PollingAddress,    OneOf(kPollingAddresses, code::kInvalidSelection)},
    {Slot::PvUnit,            OneOf(kLevelUnits, code::kInvalidSelection)},
    {Slot::Damping,           Range(0, 40)},
    {Slot::ResponsePreambles, Range(5, 20)},
    {Slot::BurstCommand,      OneOf(kBurstCommands, code::kInvalidSelection)},
    {Slot::BurstMode,         OneOf(kOffOn, code::kInvalidSelection)},
};

Limit LimitOf(Slot slot) {
  for (const SlotLimit& row : kSlotLimits)
    if (row.slot == slot) return row.limit;
  return {};
}

// 0 when `value` keeps to `limit`, else the code that refuses it.
std::uint8_t Check(const Limit& limit, Wire wire, double value) {
  // Choices come first and the bounds are then ignored. For the PV unit, 57 is listed and gives
  // success, while 58 gives the limit's `other` code.
  if (!limit.choices.empty()) {
    const bool listed = std::any_of(limit.choices.begin(), limit.choices.end(),
                                    [&](std::uint8_t choice) { return choice == value; });
    return listed ? code::kSuccess : limit.other;
  }
  // NaN is neither above nor below a bound and would pass the comparisons below, so it is refused
  // here wherever either bound is finite.
  if (std::isnan(value)) return std::isinf(limit.low) && std::isinf(limit.high) ? code::kSuccess : code::kInvalidValueSelection;
  // A float is compared as the float it travels as: 3.8 arrives as 3.7999999.
  const auto as_wire = [&](double number) { return wire == Wire::F32 ? static_cast<double>(static_cast<float>(number)) : number; };
  // A value equal to a bound passes: with 0 to 40, 40 succeeds, 41 is too high and -1 too low.
  if (value > as_wire(limit.high)) return code::kTooHigh;
  if (value < as_wire(limit.low)) return code::kTooLow;
  return code::kSuccess;
}

// ---- the commands ----

// Read: the reply fields from the state. Write: every request field checked,
// then stored (sets the configuration-changed flag; refused with 7 while
// write protected), the reply fields from the state. Other commands have a
// handler of their own.
enum class Kind : std::uint8_t { Read, Write, Own };

// Twelve data bytes: nine single ones and the three of the device id. Commands 0 and 11 both
// answer with this list.
constexpr Field kIdentityReply[] = {
    {Slot::Expansion, Wire::U8},         {Slot::ManufacturerId, Wire::U8},    {Slot::DeviceType, Wire::U8},
    {Slot::RequestPreambles, Wire::U8},  {Slot::UniversalRevision, Wire::U8}, {Slot::DeviceRevision, Wire::U8},
    {Slot::SoftwareRevision, Wire::U8},  {Slot::HardwareAndSignaling, Wire::U8}, {Slot::DeviceFlags, Wire::U8},
    {Slot::DeviceId, Wire::U24},
};
constexpr Field kPv[] = {{Slot::PvUnit, Wire::U8}, {Slot::Pv, Wire::F32}};
constexpr Field kCurrentAndPercent[] = {{Slot::LoopCurrent, Wire::F32}, {Slot::Percent, Wire::F32}};
constexpr Field kDynamicVariables[] = {
    {Slot::LoopCurrent, Wire::F32}, {Slot::PvUnit, Wire::U8}, {Slot::Pv, Wire::F32}, {Slot::SvUnit, Wire::U8},
    {Slot::Sv, Wire::F32},          {Slot::TvUnit, Wire::U8}, {Slot::Tv, Wire::F32},
};
constexpr Field kPollingAddress[] = {{Slot::PollingAddress, Wire::U8}};
constexpr Field kTagOnly[] = {{Slot::Tag, Wire::Packed8}};
constexpr Field kMessage[] = {{Slot::Message, Wire::Packed32}};
constexpr Field kTagDescriptorDate[] = {
    {Slot::Tag, Wire::Packed8}, {Slot::Descriptor, Wire::Packed16}, {Slot::Date, Wire::Date}};
constexpr Field kSensorInfo[] = {
    {Slot::SensorSerialNumber, Wire::U24}, {Slot::SensorUnit, Wire::U8}, {Slot::SensorUpperLimit, Wire::F32},
    {Slot::SensorLowerLimit, Wire::F32},   {Slot::SensorMinimumSpan, Wire::F32},
};
constexpr Field kOutputInfo[] = {
    {Slot::AlarmSelection, Wire::U8},   {Slot::TransferFunction, Wire::U8}, {Slot::RangeUnit, Wire::U8},
    {Slot::UpperRangeValue, Wire::F32}, {Slot::LowerRangeValue, Wire::F32}, {Slot::Damping, Wire::F32},
    {Slot::WriteProtect, Wire::U8},     {Slot::PrivateLabel, Wire::U8},
};
constexpr Field kFinalAssemblyNumber[] = {{Slot::FinalAssemblyNumber, Wire::U24}};
constexpr Field kDamping[] = {{Slot::Damping, Wire::F32}};
constexpr Field kLoopCurrent[] = {{Slot::LoopCurrent, Wire::F32}};
constexpr Field kPvUnit[] = {{Slot::PvUnit, Wire::U8}};
constexpr Field kAdditionalStatus[] = {{Slot::Status0, Wire::U8}, {Slot::Status1, Wire::U8}};
constexpr Field kResponsePreambles[] = {{Slot::ResponsePreambles, Wire::U8}};
constexpr Field kBurstCommand[] = {{Slot::BurstCommand, Wire::U8}};
constexpr Field kBurstMode[] = {{Slot::BurstMode, Wire::U8}};
constexpr Field kFormatIndex[] = {{Slot::FormatIndex, Wire::U8}};
constexpr Field kDisplayFormat[] = {{Slot::FormatIndex, Wire::U8}, {Slot::Format, Wire::U8}};

// For Read and Write rows the spans drive the encoding and decoding. For Own rows Execute uses
// just the number, and the handlers name their field lists themselves.
struct CommandRow {
  std::uint8_t number;
  Kind kind;
  std::span<const Field> request;
  std::span<const Field> reply;
};

// command                     kind         request               reply
constexpr CommandRow kCommands[] = {
    {  0, Kind::Read,  {},                   kIdentityReply},
    {  1, Kind::Read,  {},                   kPv},
    {  2, Kind::Read,  {},                   kCurrentAndPercent},
    {  3, Kind::Read,  {},                   kDynamicVariables},
    {  6, Kind::Write, kPollingAddress,      kPollingAddress},
    { 11, Kind::Own,   kTagOnly,             kIdentityReply},
    { 12, Kind::Read,  {},                   kMessage},
    { 13, Kind::Read,  {},                   kTagDescriptorDate},
    { 14, Kind::Read,  {},                   kSensorInfo},
    { 15, Kind::Read,  {},                   kOutputInfo},
    { 16, Kind::Read,  {},                   kFinalAssemblyNumber},
    { 17, Kind::Write, kMessage,             kMessage},
    { 18, Kind::Write, kTagDescriptorDate,   kTagDescriptorDate},
    { 19, Kind::Write, kFinalAssemblyNumber, kFinalAssemblyNumber},
    { 34, Kind::Write, kDamping,             kDamping},
    { 38, Kind::Own,   {},                   {}},
    { 40, Kind::Own,   kLoopCurrent,         kLoopCurrent},
    { 42, Kind::Own,   {},                   {}},
    { 44, Kind::Write, kPvUnit,              kPvUnit},
    { 48, Kind::Read,  {},                   kAdditionalStatus},
    { 59, Kind::Write, kResponsePreambles,   kResponsePreambles},
    {108, Kind::Write, kBurstCommand,        kBurstCommand},
    {109, Kind::Write, kBurstMode,           kBurstMode},
    {142, Kind::Own,   kFormatIndex,         kDisplayFormat},
    {144, Kind::Own,   kFormatIndex,         {}},  // index byte; the reply's width follows the parameter
    {145, Kind::Own,   {},                   {}},  // index, unit, value of the parameter's width
};

const CommandRow* FindCommand(std::uint8_t number) {
  for (const CommandRow& row : kCommands)
    if (row.number == number) return &row;
  return nullptr;
}

std::size_t Size(std::span<const Field> fields) {
  std::size_t size = 0;
  for (const Field& field : fields) size += Size(field.wire);
  return size;
}

std::uint32_t Whole(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<std::uint32_t>(std::llround(std::clamp(value, 0.0, 4294967295.0)));
}

// Whether a field of `wire` carries `value` unchanged: a whole number in the
// field's range, or for a float any value a float holds (NaN and the
// infinities too).
bool Carries(Wire wire, double value) {
  switch (wire) {
    // The bound lies halfway between the largest float and 2 to the 128th; from there on the
    // conversion rounds to infinity, so the comparison is strict.
    case Wire::F32: return !std::isfinite(value) || std::fabs(value) < 0x1.ffffffp+127;  // rounds to a finite float
    case Wire::U8:
    case Wire::U16:
    case Wire::U24:
      // For U8 the bound is 2 to the 8th, 256: 255 passes, 256 and 12.5 do not. NaN fails the
      // first comparison.
      return value >= 0 && value < std::ldexp(1.0, 8 * static_cast<int>(Size(wire))) && value == std::trunc(value);
    default: return false;
  }
}

hart::Bytes EncodeNumber(Wire wire, double value) {
  if (wire == Wire::F32) return hart::EncodeFloat(static_cast<float>(value));
  return hart::EncodeUnsigned(Whole(value), Size(wire));
}

double DecodeNumber(Wire wire, hart::ByteView bytes) {
  if (wire == Wire::F32) return hart::DecodeFloat(bytes);
  return hart::DecodeUnsigned(bytes, Size(wire));
}

// A repeating ramp from -4 to 4 and back, 16 steps long, 0 at step 0: the
// drift of a process value with the count of frames answered.
double Drift(std::uint64_t step) {
  // Step 0 has phase 4 and gives 0; step 4 has phase 8 and gives -4, step 12 has phase 0 and gives
  // 4, and step 16 is back at 0.
  const auto phase = static_cast<double>((step + 4) % 16);
  return std::abs(phase - 8) - 4;
}

}  // namespace

// The walkers and the handlers of the commands with behaviour of their own.
struct Commands {
  using Reply = Transmitter::Reply;

  // A refusal carries no data, so its frame holds just the code and the device status.
  static Reply Fail(std::uint8_t code) { return Reply{code, {}}; }

  static hart::Bytes Encode(const Transmitter& device, std::span<const Field> fields) {
    hart::Bytes out;
    for (const Field& field : fields) {
      hart::Bytes bytes;
      if (IsText(field.wire))
        bytes = hart::EncodePackedAscii(device.Text(field.slot), Characters(field.wire));
      else if (field.wire == Wire::Date)
        bytes = hart::EncodeDate(device.date_);
      else
        bytes = EncodeNumber(field.wire, device.Number(field.slot));
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
  }

  // Process values are those of the last Measure call, which Answer and Burst make before they
  // execute a command.
  static Reply Read(const Transmitter& device, const CommandRow& row) { return Reply{code::kSuccess, Encode(device, row.reply)}; }

  // Checks in a fixed order: length, write protection, then each field, and the first failure
  // decides the code. Bytes beyond the listed fields are ignored.
  static Reply Write(Transmitter& device, const CommandRow& row, hart::ByteView request) {
    if (request.size() < Size(row.request)) return Fail(code::kTooFewDataBytes);
    if (device.write_protect_) return Fail(code::kWriteProtected);
    // Decoded and checked in full before anything is stored.
    struct Decoded {
      const Field* field = nullptr;
      double number = 0;
      std::string text;
      hart::Date date;
    };
    // Because the values wait here, command 18 with a bad date changes neither the tag nor the
    // descriptor that came before it.
    std::vector<Decoded> values;
    std::size_t offset = 0;
    for (const Field& field : row.request) {
      const hart::ByteView bytes = request.subspan(offset);
      Decoded value;
      value.field = &field;
      if (IsText(field.wire)) {
        value.text = hart::DecodePackedAscii(bytes, Characters(field.wire));
      } else if (field.wire == Wire::Date) {
        value.date = hart::DecodeDate(bytes);
        if (value.date.day < 1 || value.date.day > 31 || value.date.month < 1 || value.date.month > 12)
          return Fail(code::kInvalidSelection);
      } else {
        value.number = DecodeNumber(field.wire, bytes);
        if (const std::uint8_t refused = Check(LimitOf(field.slot), field.wire, value.number)) return Fail(refused);
      }
      values.push_back(value);
      offset += Size(field.wire);
    }
    for (const Decoded& value : values) {
      if (IsText(value.field->wire))
        device.SetText(value.field->slot, value.text);
      else if (value.field->wire == Wire::Date)
        device.date_ = value.date;
      else
        device.SetNumber(value.field->slot, value.number);
    }
    device.configuration_changed_ = true;
    // The reply is read back from the state, so it shows what was stored, not an echo of the
    // request.
    return Read(device, row);
  }

  // 11: command 0's reply to the device whose tag matches; others keep silent.
  static std::optional<Reply> IdentifyByTag(Transmitter& device, hart::ByteView request) {
    if (request.size() < Size(kTagOnly)) return Fail(code::kTooFewDataBytes);
    const std::string asked = hart::DecodePackedAscii(request, Characters(Wire::Packed8));
    // The device's tag goes through the same packing and unpacking as the one asked for, so
    // padding and character mapping cannot make equal tags differ. No match gives no reply at all,
    // not a refusal.
    if (asked != hart::DecodePackedAscii(hart::EncodePackedAscii(device.tag_, 8), 8)) return std::nullopt;
    return Reply{code::kSuccess, Encode(device, kIdentityReply)};
  }

  // The flag is cleared before Answer builds the status byte, so the reply to this command already
  // shows it as cleared.
  static Reply ResetConfigurationChanged(Transmitter& device) {
    if (device.write_protect_) return Fail(code::kWriteProtected);
    device.configuration_changed_ = false;
    return Reply{};
  }

  // 40: a current to hold the loop at, 0 to let it follow the process again.
  static Reply FixCurrent(Transmitter& device, hart::ByteView request) {
    if (request.size() < Size(kLoopCurrent)) return Fail(code::kTooFewDataBytes);
    if (device.write_protect_) return Fail(code::kWriteProtected);
    // At a polling address other than 0 Measure holds the loop at 4 mA, so a fixed current would
    // have no effect.
    if (device.polling_address_ != 0) return Fail(code::kInMultidropMode);
    const float current = hart::DecodeFloat(request);
    // Tested before the range, since 0 lies below 3.8 and would be refused as too low.
    if (current == 0) {
      device.fixed_current_.reset();
    } else {
      if (const std::uint8_t refused = Check(Range(3.8, 22), Wire::F32, current)) return Fail(refused);
      device.fixed_current_ = current;
    }
    // Answer measured before this command ran, so the current is worked out again for the reply.
    // The frame count is unchanged, so the other process values stay the same.
    device.Measure();
    return Reply{code::kSuccess, hart::EncodeFloat(device.process_.current)};
  }

  // Ends a fixed current and nothing else: parameters, texts, the burst setting and the
  // configuration-changed flag stay. The loop follows again from the next Measure.
  static Reply MasterReset(Transmitter& device) {
    device.fixed_current_.reset();
    return Reply{};
  }

  static Reply ReadDisplayFormat(Transmitter& device, hart::ByteView request) {
    if (request.empty()) return Fail(code::kTooFewDataBytes);
    if (request[0] != 0) return Fail(code::kInvalidSelection);
    return Reply{code::kSuccess, Encode(device, kDisplayFormat)};
  }

  // Shared by commands 144 and 145, so both answer alike. The temperature unit at its initial
  // value gives the bytes 35, 250, 32; a float parameter gives six bytes.
  static hart::Bytes ParameterData(const Transmitter& device, const ParameterRow& row) {
    hart::Bytes out{row.index, device.UnitCode(row.index)};
    const hart::Bytes value = EncodeNumber(row.wire, device.parameters_.at(row.index));
    out.insert(out.end(), value.begin(), value.end());
    return out;
  }

  static Reply ReadParameter(const Transmitter& device, hart::ByteView request) {
    if (request.empty()) return Fail(code::kTooFewDataBytes);
    const ParameterRow* row = FindParameter(request[0]);
    if (!row) return Fail(code::kInvalidSelection);
    return Reply{code::kSuccess, ParameterData(device, *row)};
  }

  // 145: index, unit (not written: the unit follows its own parameter), value.
  static Reply WriteParameter(Transmitter& device, hart::ByteView request) {
    if (request.empty()) return Fail(code::kTooFewDataBytes);
    const ParameterRow* row = FindParameter(request[0]);
    if (!row) return Fail(code::kInvalidSelection);
    if (device.write_protect_) return Fail(code::kWriteProtected);
    // The length can be checked in full only once the row is known: a U8 needs 3 bytes, a U16 4
    // and a float 6.
    if (request.size() < 2 + Size(row->wire)) return Fail(code::kTooFewDataBytes);
    if (!row->writable) return Fail(code::kAccessRestricted);
    const double value = DecodeNumber(row->wire, request.subspan(2));
    if (const std::uint8_t refused = Check(row->limit, row->wire, value)) return Fail(refused);
    // The process values follow at the next Measure, so this reply shows the new parameter and the
    // next one its effect.
    device.parameters_[row->index] = value;
    device.configuration_changed_ = true;
    return Reply{code::kSuccess, ParameterData(device, *row)};
  }
};

Transmitter::Transmitter(Identity identity) : identity_(identity) {
  // Parameters come first, because Measure looks them up by index and throws for one that is
  // absent.
  for (const ParameterRow& row : kMatrix) parameters_[row.index] = row.initial;
  Measure();
}

// The first byte keeps six bits of the manufacturer id, as the two top bits of a long address mark
// the master and burst mode. The device id follows high byte first: 0x123456 gives 0x12, 0x34,
// 0x56, and bits above the 24th are dropped.
hart::Address Transmitter::LongAddress() const {
  const std::uint32_t id = identity_.device_id;
  return hart::Address::Long({static_cast<std::uint8_t>(identity_.manufacturer_id & 0x3F), identity_.device_type,
                              static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 8),
                              static_cast<std::uint8_t>(id)});
}

std::vector<std::uint8_t> Transmitter::ParameterIndices() {
  std::vector<std::uint8_t> indices;
  for (const ParameterRow& row : kMatrix) indices.push_back(row.index);
  return indices;
}

double Transmitter::Parameter(std::uint8_t index) const { return parameters_.at(index); }

// The way in for the program, not the bus: limits, read-only rows and write protection do not
// apply, and the configuration-changed flag stays as it is. Besides an unknown index, it refuses
// just what the wire type cannot carry, such as 300 in a U8.
void Transmitter::SetParameter(std::uint8_t index, double value) {
  const ParameterRow* row = FindParameter(index);
  if (!row) throw std::out_of_range("no parameter has the index " + std::to_string(index));
  if (!Carries(row->wire, value)) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.9g", value);
    throw std::out_of_range(std::string("the ") + row->name + " parameter (" + std::to_string(index) +
                            ") cannot hold " + shown);
  }
  parameters_[index] = value;
}

// Level and temperature units are looked up, not stored with the row, so one write to parameter
// 165 or 35 changes the code of all rows of that kind.
std::uint8_t Transmitter::UnitCode(std::uint8_t index) const {
  const ParameterRow* row = FindParameter(index);
  if (!row) throw std::out_of_range("no parameter has the index " + std::to_string(index));
  switch (row->unit) {
    case UnitOf::None: return kNoUnit;
    case UnitOf::Level: return static_cast<std::uint8_t>(Parameter(kDisplayedUnitParameter));
    case UnitOf::Current: return kMilliampere;
    case UnitOf::Temperature: return static_cast<std::uint8_t>(Parameter(kTemperatureUnitParameter));
    case UnitOf::Capacitance: return kPicofarad;
  }
  return kNoUnit;
}

std::size_t Transmitter::ValueBytes(std::uint8_t index) {
  const ParameterRow* row = FindParameter(index);
  if (!row) throw std::out_of_range("no parameter has the index " + std::to_string(index));
  return Size(row->wire);
}

bool Transmitter::Simulating() const { return Parameter(kSimulationSwitch) == 1; }

std::array<std::uint8_t, 2> Transmitter::AdditionalStatus() const {
  constexpr std::uint8_t kSimulationMode = 0x10;  // second byte: operating mode simulation
  return {0, static_cast<std::uint8_t>(Simulating() ? kSimulationMode : 0)};
}

// Worked out anew at each call. More status is flagged for simulation and for a present
// diagnostic; the last diagnostic alone does not set it.
std::uint8_t Transmitter::DeviceStatus() const {
  std::uint8_t bits = 0;
  if (configuration_changed_) bits |= status::kConfigurationChanged;
  if (fixed_current_) bits |= status::kCurrentFixed;
  const auto more = AdditionalStatus();
  if (more[0] != 0 || more[1] != 0 || Parameter(kDiagnostic) != 0) bits |= status::kMoreStatusAvailable;
  return bits;
}

void Transmitter::RaiseDiagnostic(std::uint16_t diagnostic) {
  parameters_[kDiagnostic] = diagnostic;
  // Raising 0 clears the present diagnostic and leaves the last one: 17, then 0, gives 0 present
  // and 17 last.
  if (diagnostic != 0) parameters_[kLastDiagnostic] = diagnostic;
}

void Transmitter::MeasureTemperature(float temperature) {
  process_.temperature = temperature;
  // Here the two marks only move outwards, so the initial 18.5 and 41.0 stay until a reading
  // leaves that range.
  if (temperature < Parameter(kTemperatureMinimum)) parameters_[kTemperatureMinimum] = temperature;
  if (temperature > Parameter(kTemperatureMaximum)) parameters_[kTemperatureMaximum] = temperature;
}

void Transmitter::Measure() {
  // The count of frames sent stands in for time, so calling Measure twice without a frame or a
  // changed setting between gives the same process values.
  const std::uint64_t step = answered_.load() + bursts_.load();
  const double level = 42.0 + 0.05 * Drift(step);
  const double empty = Parameter(kEmptyCalibration);
  const double full = Parameter(kFullCalibration);
  // Equal calibrations would divide by zero and count as 0 instead. With the initial 0 and 100, a
  // level of 42 gives 0.42 and a capacitance of 12.5 + 200 * 0.42 = 96.5.
  const double fraction = full != empty ? (level - empty) / (full - empty) : 0.0;
  process_.capacitance =
      static_cast<float>(Parameter(kCAtEmpty) + (Parameter(kCAtFull) - Parameter(kCAtEmpty)) * fraction);

  double measured = level;
  // Simulation replaces the measured value after the capacitance is worked out, so the capacitance
  // still follows the level of the process.
  if (Simulating()) measured = Parameter(Parameter(kLinearisation) != 0 ? kSimulatedVolume : kSimulatedLevel);
  const double low = Parameter(kValueAt4mA);
  const double high = Parameter(kValueAt20mA);
  const double percent = high != low ? 100.0 * (measured - low) / (high - low) : 0.0;
  process_.measured = static_cast<float>(measured);
  process_.percent = static_cast<float>(percent);

  const double lowest = Parameter(kCurrentLowLimit) == 1 ? 3.8 : 3.6;
  // 42 % gives 4 + 6.72 = 10.72 mA. The clamp stops 150 %, 28 mA, at 20.5, and -10 %, 2.4 mA, at
  // the low limit.
  double current = std::clamp(4.0 + 16.0 * percent / 100.0, lowest, 20.5);
  // The last assignment wins: multidrop goes before a fixed current, that before a simulated one,
  // and that before the process. These skip the clamp above.
  if (Simulating()) current = Parameter(kSimulatedCurrent);
  if (fixed_current_) current = *fixed_current_;
  if (polling_address_ != 0) current = 4.0;  // multidrop: the loop carries no value
  process_.current = static_cast<float>(current);

  // Whole-number division lets the temperature move once in four frames, between 23.0 and 23.8.
  MeasureTemperature(static_cast<float>(23.4 + 0.1 * Drift(step / 4)));
}

double Transmitter::Number(Slot slot) const {
  const std::uint32_t id = identity_.device_id;
  switch (slot) {
    case Slot::Expansion: return 254;
    case Slot::ManufacturerId: return identity_.manufacturer_id;
    case Slot::DeviceType: return identity_.device_type;
    case Slot::RequestPreambles: return identity_.request_preambles;
    case Slot::UniversalRevision: return identity_.universal_revision;
    case Slot::DeviceRevision: return identity_.device_revision;
    case Slot::SoftwareRevision: return identity_.software_revision;
    case Slot::HardwareAndSignaling:
      // Five bits of hardware revision above three of signaling: revision 5 with signaling 1 gives
      // 5 * 8 + 1 = 41.
      return ((identity_.hardware_revision & 0x1F) << 3) | (identity_.physical_signaling & 0x07);
    case Slot::DeviceFlags: return identity_.flags;
    case Slot::DeviceId: return id & 0xFFFFFF;
    case Slot::PollingAddress: return polling_address_;
    case Slot::FinalAssemblyNumber: return final_assembly_number_;
    case Slot::PvUnit:
    case Slot::SensorUnit:
    case Slot::RangeUnit: return Parameter(kDisplayedUnitParameter);
    case Slot::Pv: return process_.measured;
    case Slot::LoopCurrent: return process_.current;
    case Slot::Percent: return process_.percent;
    case Slot::SvUnit: return kPicofarad;
    case Slot::Sv: return process_.capacitance;
    case Slot::TvUnit: return Parameter(kTemperatureUnitParameter);
    case Slot::Tv: return process_.temperature;
    case Slot::SensorSerialNumber: return Parameter(kSerialNumber);
    case Slot::SensorUpperLimit: return 100.0;
    case Slot::SensorLowerLimit: return 0.0;
    case Slot::SensorMinimumSpan: return 10.0;
    case Slot::AlarmSelection: return Parameter(kAlarmSelection);
    case Slot::TransferFunction: return 0;  // linear
    case Slot::UpperRangeValue: return Parameter(kValueAt20mA);
    case Slot::LowerRangeValue: return Parameter(kValueAt4mA);
    case Slot::Damping: return damping_;
    case Slot::WriteProtect: return write_protect_ ? 1 : 0;
    case Slot::PrivateLabel: return identity_.manufacturer_id;
    case Slot::Status0: return AdditionalStatus()[0];
    case Slot::Status1: return AdditionalStatus()[1];
    case Slot::ResponsePreambles: return response_preambles_;
    case Slot::BurstCommand: return burst_command_;
    case Slot::BurstMode: return burst_mode_;
    case Slot::FormatIndex: return 0;
    case Slot::Format: return format_;
    case Slot::Tag:
    case Slot::Descriptor:
    case Slot::Date:
    case Slot::Message: break;
  }
  // A wrong table causes this, not a request, so it is a logic_error and Answer does not catch it.
  throw std::logic_error("slot " + std::to_string(static_cast<int>(slot)) + " holds no number");
}

// Covers the number fields that Write rows carry; a new one needs a case here, and a row in
// kSlotLimits if it is bounded. Values were checked by Write, and the casts to a byte rely on
// that.
void Transmitter::SetNumber(Slot slot, double value) {
  switch (slot) {
    case Slot::PollingAddress: polling_address_ = static_cast<std::uint8_t>(value); return;
    case Slot::FinalAssemblyNumber: final_assembly_number_ = Whole(value); return;
    // Just the unit code changes; calibration, range and measured values keep their numbers and
    // are not converted.
    case Slot::PvUnit: parameters_[kDisplayedUnitParameter] = value; return;
    case Slot::Damping: damping_ = static_cast<float>(value); return;
    case Slot::ResponsePreambles: response_preambles_ = static_cast<std::uint8_t>(value); return;
    case Slot::BurstCommand: burst_command_ = static_cast<std::uint8_t>(value); return;
    case Slot::BurstMode: burst_mode_ = static_cast<std::uint8_t>(value); return;
    default: break;
  }
  throw std::logic_error("slot " + std::to_string(static_cast<int>(slot)) + " cannot be written");
}

std::string Transmitter::Text(Slot slot) const {
  switch (slot) {
    case Slot::Tag: return tag_;
    case Slot::Descriptor: return descriptor_;
    case Slot::Message: return message_;
    default: break;
  }
  throw std::logic_error("slot " + std::to_string(static_cast<int>(slot)) + " holds no text");
}

// "AB" followed by blanks has its last other character at index 1 and gives "AB". For all blanks
// the search returns npos, which plus 1 wraps to 0 and leaves an empty string.
void Transmitter::SetText(Slot slot, const std::string& text) {
  // Kept without the blanks that fill the field.
  const std::string trimmed = text.substr(0, text.find_last_not_of(' ') + 1);
  switch (slot) {
    case Slot::Tag: tag_ = trimmed; return;
    case Slot::Descriptor: descriptor_ = trimmed; return;
    case Slot::Message: message_ = trimmed; return;
    default: break;
  }
  throw std::logic_error("slot " + std::to_string(static_cast<int>(slot)) + " holds no text");
}

std::optional<Transmitter::Reply> Transmitter::Execute(std::uint8_t command, hart::ByteView request,
                                                       bool broadcast) {
  const CommandRow* row = FindCommand(command);
  // Checked before the row, so an unknown command sent to all devices stays unanswered too.
  // Command 11 may reply because the tag picks out the device.
  if (broadcast && command != 11) return std::nullopt;
  if (!row) return Commands::Fail(code::kNotImplemented);
  switch (row->kind) {
    case Kind::Read: return Commands::Read(*this, *row);
    case Kind::Write: return Commands::Write(*this, *row, request);
    case Kind::Own: break;
  }
  switch (command) {
    case 11: return Commands::IdentifyByTag(*this, request);
    case 38: return Commands::ResetConfigurationChanged(*this);
    case 40: return Commands::FixCurrent(*this, request);
    case 42: return Commands::MasterReset(*this);
    case 142: return Commands::ReadDisplayFormat(*this, request);
    case 144: return Commands::ReadParameter(*this, request);
    case 145: return Commands::WriteParameter(*this, request);
    default: break;
  }
  return Commands::Fail(code::kNotImplemented);
}

// An empty result means silence; a frame addressed to this device whose command cannot be carried
// out still gets a reply with a code.
std::vector<std::uint8_t> Transmitter::Answer(const std::vector<std::uint8_t>& request) {
  hart::Frame frame;
  try {
    frame = hart::Decode(request);
  } catch (const hart::FrameError&) {
    return {};  // no frame: nothing to answer
  }
  if (frame.type != hart::FrameType::MasterToSlave) return {};
  bool broadcast = false;
  if (frame.address.is_long) {
    const hart::Address mine = LongAddress();
    // The all-zero long address is meant for all devices; a different one must match this device's
    // five bytes.
    broadcast = frame.address.unique == std::array<std::uint8_t, 5>{};
    if (!broadcast && frame.address.unique != mine.unique) return {};
  } else if (frame.address.polling_address != polling_address_ || frame.command != 0) {
    return {};  // a short frame asks only for the identity
  }

  // Runs before Execute, so that the reply carries current process values; the count goes up
  // afterwards, so the first request answered sees step 0 if no burst came before.
  Measure();
  const std::optional<Reply> reply = Execute(frame.command, frame.Payload(), broadcast);
  if (!reply) return {};
  // Refusals count as well; frames left unanswered do not move the process on.
  ++answered_;

  hart::Frame answer;
  answer.type = hart::FrameType::SlaveToMaster;
  // The reply goes under the address asked with, even when the command has just changed the
  // device's own.
  answer.address = frame.address;
  answer.address.burst = burst_mode_ == 1;
  answer.command = frame.command;
  // Taken after Execute, so the reply to a write already reports the configuration change.
  answer.data = {reply->code, DeviceStatus()};
  answer.data.insert(answer.data.end(), reply->data.begin(), reply->data.end());
  // After command 59 this already uses the new preamble count.
  return hart::Encode(answer, response_preambles_);
}

std::vector<std::uint8_t> Transmitter::Burst() {
  if (!Bursting()) return {};
  Measure();
  const std::optional<Reply> reply = Execute(burst_command_, {}, false);
  if (!reply) return {};
  // Counted apart from answers, though Measure adds both, so bursts move the process on too.
  ++bursts_;

  hart::Frame burst;
  burst.type = hart::FrameType::Burst;
  burst.address = LongAddress();
  burst.address.burst = true;
  burst.address.primary_master = !burst_to_secondary_;
  // Flipped after each burst so the two masters are addressed in turn; a run that returns early
  // leaves the turn as it is.
  burst_to_secondary_ = !burst_to_secondary_;
  burst.command = burst_command_;
  burst.data = {reply->code, DeviceStatus()};
  burst.data.insert(burst.data.end(), reply->data.begin(), reply->data.end());
  return hart::Encode(burst, response_preambles_);
}

}  // namespace sim
