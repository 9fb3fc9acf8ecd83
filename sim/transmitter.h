// The capacitive level transmitter on the wire: it answers HART request frames
// with reply frames, from byte layouts of its own, not
// from the plug-in's descriptions of the commands. Host and device so check
// each other. The command table is at the top of transmitter.cpp.
//
//   auto device = std::make_shared<sim::Transmitter>();
//   std::vector<std::uint8_t> reply = device->Answer(request_frame);   // empty: silent
//   std::vector<std::uint8_t> burst = device->Burst();   // empty unless in burst mode
//
// The device answers command 0 at its polling address (short frame) and every
// command it knows at its long address (long frame, from its identity);
// command 11 also at the broadcast address 0 when the tag matches. Frames
// addressed elsewhere, bytes that are no frame and other commands in short
// frames get no answer. An unknown command answers 64.
//
// Its state:
// - the parameter matrix of commands 144/145: index -> value (float, 1, 2 or
//   3-byte number) and unit; 145 answers 2 for an index that selects no
//   parameter, 5 for too few data bytes, 3/4 for a value above/below the
//   parameter's range, 9 for a code outside its choices, 16 for a parameter
//   that cannot be written;
// - process values that move a little with every frame answered or burst (a
//   function of the count, so runs repeat): level, percent of range, loop current,
//   capacitance, temperature; the temperature extremes follow the
//   temperature;
// - simulation (parameter 150): the measured value is the simulated level
//   (151, or volume 152 with a linearisation chosen), the current the
//   simulated current (153), the percent of range follows the simulated value
//   over the display range (5 .. 6);
// - the configuration-changed flag (device status 0x40), set by every write
//   that succeeds, cleared by command 38;
// - the hardware write-protect switch: writes, 38 and 40 answer 7;
// - fixed current mode (command 40; 0 leaves it; device status 0x08), refused
//   with 11 at a polling address other than 0;
// - the diagnostics of parameters 144 (present) and 145 (last).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hart/fields.h"
#include "hart/frame.h"
#include "hart/transport.h"

namespace sim {

// Response codes the device answers.
namespace code {
constexpr std::uint8_t kSuccess = 0;
constexpr std::uint8_t kInvalidSelection = 2;
constexpr std::uint8_t kTooHigh = 3;
constexpr std::uint8_t kTooLow = 4;
constexpr std::uint8_t kTooFewDataBytes = 5;
constexpr std::uint8_t kWriteProtected = 7;
constexpr std::uint8_t kInvalidValueSelection = 9;
constexpr std::uint8_t kInMultidropMode = 11;
constexpr std::uint8_t kAccessRestricted = 16;
constexpr std::uint8_t kNotImplemented = 64;
}  // namespace code

// Device status bits the device sets.
namespace status {
constexpr std::uint8_t kCurrentFixed = 0x08;
constexpr std::uint8_t kMoreStatusAvailable = 0x10;
constexpr std::uint8_t kConfigurationChanged = 0x40;
}  // namespace status

// What command 0 tells about the device.
struct Identity {
  std::uint8_t manufacturer_id = 94;
  std::uint8_t device_type = 8;
  std::uint8_t request_preambles = 5;
  std::uint8_t universal_revision = 5;
  std::uint8_t device_revision = 1;
  std::uint8_t software_revision = 2;
  std::uint8_t hardware_revision = 1;  // five bits
  std::uint8_t physical_signaling = 0;  // three bits: Bell 202 current
  std::uint8_t flags = 0;
  std::uint32_t device_id = 0x0A3F17;  // three bytes
};

// The process as last measured (at the last frame answered).
struct Process {
  float measured = 0;     // the primary value: level, or the simulated value
  float percent = 0;      // of the display range
  float current = 0;      // loop current, mA
  float capacitance = 0;  // pF
  float temperature = 0;  // in the temperature unit
};

class Transmitter final : public hart::Responder {
 public:
  // Plausible values (those of the variable-level simulation): empty and
  // full calibration 0 and 100 %, 4 to 20 mA over 0 to 100 %, level about
  // 42 %, 23.4 deg C (extremes 18.5 and 41.0), simulation off, linear, not
  // locked, not write protected, no diagnostic, tag "LT-101".
  explicit Transmitter(Identity identity = {});

  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request) override;

  // Burst mode (command 109 with 1): the reply to the burst command (108: 1,
  // 2 or 3) in a burst frame from the device's long address with the burst
  // bit set. The master bit alternates from one burst to the next, starting
  // with the primary master, so that both masters get their turn after a
  // burst. The process moves with every burst as with every frame answered.
  bool Bursting() const override { return burst_mode_ == 1; }
  std::vector<std::uint8_t> Burst() override;
  // Burst frames sent so far. Read from any thread while a link's thread
  // bursts.
  std::uint64_t Bursts() const { return bursts_.load(); }
  std::optional<std::array<std::uint8_t, 5>> UniqueIdentity() const override { return LongAddress().unique; }

  const Identity& Id() const { return identity_; }
  // The address long frames reach the device at.
  hart::Address LongAddress() const;

  // ---- the parameter matrix ----
  // The indices that select a parameter, ascending.
  static std::vector<std::uint8_t> ParameterIndices();
  // The parameter's value as the device holds it; std::out_of_range for an
  // index that selects none. Units and the simulation follow a write.
  double Parameter(std::uint8_t index) const;
  // Sets a value as the device itself would, without the checks of 145;
  // std::out_of_range for an index that selects none and for a value the
  // parameter's field cannot carry (a fraction or 300 for a one-byte code).
  void SetParameter(std::uint8_t index, double value);
  // The unit code 144/145 carry for the parameter (250: none).
  std::uint8_t UnitCode(std::uint8_t index) const;
  // The parameter's bytes on the wire (1, 2, 3 or 4 for a float).
  static std::size_t ValueBytes(std::uint8_t index);

  // ---- switches and status ----
  void SetWriteProtect(bool on) { write_protect_ = on; }
  bool WriteProtected() const { return write_protect_; }
  bool Simulating() const;
  std::uint8_t DeviceStatus() const;
  // Command 48's two bytes.
  std::array<std::uint8_t, 2> AdditionalStatus() const;
  // A diagnostic now present (0: none); the last one stays in 145.
  void RaiseDiagnostic(std::uint16_t diagnostic);
  // A temperature measured now, in the temperature unit; the extremes follow.
  void MeasureTemperature(float temperature);

  const Process& Measured() const { return process_; }
  // Frames answered so far: the process moves with this count. Read from
  // any thread while a link's thread answers.
  std::uint64_t Answered() const { return answered_.load(); }

  // ---- the universal data ----
  std::uint8_t PollingAddress() const { return polling_address_; }
  const std::string& Tag() const { return tag_; }
  const std::string& Descriptor() const { return descriptor_; }
  const std::string& Message() const { return message_; }
  const hart::Date& Date() const { return date_; }
  std::uint32_t FinalAssemblyNumber() const { return final_assembly_number_; }
  float Damping() const { return damping_; }
  std::optional<float> FixedCurrent() const { return fixed_current_; }
  std::uint8_t ResponsePreambles() const { return response_preambles_; }
  std::uint8_t BurstCommand() const { return burst_command_; }
  std::uint8_t BurstMode() const { return burst_mode_; }
  std::uint8_t DisplayFormat() const { return format_; }

  // Every value a command's fields carry (defined with the command table).
  enum class Slot : std::uint8_t;

 private:
  friend struct Commands;
  struct Reply {
    std::uint8_t code = 0;
    hart::Bytes data;  // after the status bytes
  };

  // The reply to one command, or nothing when the device stays silent.
  std::optional<Reply> Execute(std::uint8_t command, hart::ByteView request, bool broadcast);
  void Measure();
  double Number(Slot slot) const;
  void SetNumber(Slot slot, double value);
  std::string Text(Slot slot) const;
  void SetText(Slot slot, const std::string& text);

  Identity identity_;
  std::map<std::uint8_t, double> parameters_;
  Process process_;
  std::atomic<std::uint64_t> answered_ = 0;
  std::atomic<std::uint64_t> bursts_ = 0;
  bool burst_to_secondary_ = false;  // the master bit of the next burst
  bool write_protect_ = false;
  bool configuration_changed_ = false;
  std::optional<float> fixed_current_;
  std::uint8_t polling_address_ = 0;
  std::string tag_ = "LT-101";
  std::string descriptor_ = "CAPACITIVE LEVEL";
  std::string message_ = "TANK 4 NORTH";
  hart::Date date_{12, 3, 2024};
  std::uint32_t final_assembly_number_ = 470112;
  float damping_ = 2.0f;
  std::uint8_t response_preambles_ = 5;
  std::uint8_t burst_command_ = 1;
  std::uint8_t burst_mode_ = 0;
  std::uint8_t format_ = 1;  // digits after the point on the local display, read by 142
};

}  // namespace sim
