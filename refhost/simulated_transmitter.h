// An in-memory level transmitter at the level of variables: it keeps its own
// value for every device variable and every parameter of its matrix, and
// answers a command through the command's computed description.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "refhost/method_services.h"

namespace refhost {

// Answering a command:
// - a data item whose reference is empty (an index that selects no element,
//   a matrix number that is no parameter) answers response code 2 and
//   changes nothing;
// - a request value outside the range its variable's type gives answers 3
//   (too high) or 4 (too low) and changes nothing;
// - otherwise the request items' values are stored into the transmitter; a
//   write command that stores a value other than its information items sets
//   the configuration-changed flag (device status bit 0x40); command 38
//   clears it;
// - the reply items are copied from the transmitter into the host's
//   variables ("response_code" and "device_status" from the answer); a
//   variable the transmitter keeps no value for is left as it is.
// While "write_protect" is 1 (the write-protect switch is on), a write
// command and command 38 answer 7 and change nothing.
// While "switch_sim" is 1 (simulation on), the measured value is the
// simulated level ("simulation_volume" when a linearisation is chosen), the
// output current the simulated current, and the percent of range follows the
// simulated value over the display range.
// The temperature extremes follow every temperature measured.
class SimulatedTransmitter final : public DeviceSide {
 public:
  static constexpr std::uint8_t kConfigurationChanged = 0x40;
  static constexpr std::uint8_t kWriteProtected = 7;

  // Plausible values: an empty calibration of 0 and a full one of 100 %,
  // 4 to 20 mA over 0 to 100 %, 23.4 deg C measured (extremes 18.5 and
  // 41.0), simulation off, no linearisation, not locked, not write
  // protected, no diagnostic.
  SimulatedTransmitter();

  Response Send(const Exchange& exchange, Host& host) override;

  // The transmitter's own value of a variable; Empty when it keeps none.
  host::Variant Value(const std::string& variable) const;
  void SetValue(const std::string& variable, host::Variant value);
  // Every value the transmitter keeps, by variable name, as a reply would
  // carry it (simulated values in place of measured ones).
  std::map<std::string, host::Variant> Values() const;
  std::uint8_t DeviceStatus() const { return device_status_; }
  // A new temperature in the current temperature unit.
  void MeasureTemperature(float temperature);

 private:
  // The value a reply carries: the kept one, or the simulated one in its
  // place while simulation is on.
  host::Variant Replied(const std::string& variable) const;
  bool Simulating() const;

  std::map<std::string, host::Variant> values_;
  std::uint8_t device_status_ = 0;
};

}  // namespace refhost
