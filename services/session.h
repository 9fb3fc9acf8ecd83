// A device session: the reference host over the component with a device
// behind it, the way every front end talks to a device.
//
//   services::SessionOptions options;
//   options.device = "hart-ip://192.168.1.20";
//   options.expected = services::IdentityFromProjectName(library.ProjectName());
//   services::DeviceSession session(library.CreateDataModel(), nullptr, options);
//   session.HostOf().Value("tag");
//
// Opening it builds the model, opens the device (applying the simulation
// settings), and fills the host's variables with the device's values
// (uploaded, or copied from the variable-level simulation), then applies the
// host settings. Every command to a device on a link passes two guards: the
// device must be the one the plug-in describes (command 0 answers first),
// and a request goes out only when the host holds a value for each of its
// variables.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hart/frame.h"
#include "hart/transport.h"
#include "hart/wire_device.h"
#include "host/plugin.h"
#include "refhost/host.h"
#include "refhost/method_services.h"
#include "refhost/recording.h"
#include "refhost/simulated_transmitter.h"
#include "services/links.h"
#include "services/upload.h"
#include "sim/transmitter.h"

namespace services {

// The device a plug-in describes: manufacturer, device type and device
// revision, as its project name encodes them.
struct ExpectedIdentity {
  std::uint16_t manufacturer = 0;
  std::uint16_t device_type = 0;
  std::uint8_t device_revision = 0;
};

// "..._HMMTTRRDD": manufacturer MM, device type TT, device revision RR (and
// the description's revision DD), in hex. nullopt for a name of another form.
std::optional<ExpectedIdentity> IdentityFromProjectName(const std::string& project);

// "manufacturer 94 (0x5E), device type 8 (0x08), device revision 1 (0x01)"
std::string IdentityText(std::uint16_t manufacturer, std::uint16_t device_type, std::uint8_t device_revision);

// HART reserves command numbers below 128 for the universal and
// common-practice commands (31 is the escape to the 16-bit numbers); the
// rest belong to the device.
bool IsUniversalOrCommonPractice(std::int32_t command);

// Raised when the device on the link is not the one the plug-in describes,
// and when --any-device keeps a device-specific command from going out.
struct WrongDevice : host::Error {
  using host::Error::Error;
};

// Raised when a request would carry a variable the host holds no value for;
// nothing has been sent.
struct MissingValues : host::Error {
  MissingValues(const std::string& command, std::vector<std::string> variables);
  std::vector<std::string> variables;
};

// How a method run ended, taken from where its method ended:
//  - Completed: it ran to its end (also after refusals it showed and went
//    on past, asking again or writing another value);
//  - Stopped: the user ended a loop the method leaves no other way (a live
//    display, a device value's entry), its normal end;
//  - Refused: it ended right after showing a response code (the device
//    refused what it asked, or an abort method's write was refused);
//  - Aborted: the user cancelled a question, or the method requested its
//    own abort.
// `reason` says why in words for Refused and Aborted (also for Stopped).
// `note` tells what state the run leaves the device in where the user must
// act on it ("" otherwise).
struct MethodOutcome {
  enum class State { Completed, Stopped, Refused, Aborted };
  State state = State::Completed;
  std::string reason;
  std::string note;
  // The method did not do what it was asked: it was refused or aborted.
  bool Failed() const { return state == State::Refused || state == State::Aborted; }
  // "completed", "stopped: ...", "ended after a refusal: ...", "aborted: ...".
  std::string Described() const;
};
MethodOutcome OutcomeOf(const refhost::MethodExecution& execution);

// The state a method run leaves the device in that the user must end
// himself: the transmitter still simulating. "" when there is none.
std::string DeviceStateNote(refhost::Host& host);

// "NAME=VALUE" for the simulated transmitter on the wire: the write-protect
// switch or a parameter of its matrix, the value read for the variable's
// type. Raises kInvalidArg for anything else.
void ApplySimulationSetting(refhost::Host& host, sim::Transmitter& transmitter, const std::string& setting);

// Told after each read of an upload: `done` of `total` reads.
using UploadProgress = std::function<void(std::size_t done, std::size_t total, const PlannedRead&,
                                          const refhost::DeviceSide::Response&)>;

struct SessionOptions {
  // "sim" (the transmitter on the wire, in process), "sim-variables" (the
  // transmitter at the level of variables), "hart-ip://HOST[:PORT]",
  // "hart-ips://HOST[:PORT]" (with `keys`), "serial:PATH[?rts]".
  std::string device = "sim";
  LinkKeys keys;
  // With "sim": the device on the far end of the in-process wire (a new
  // simulated transmitter when not given).
  std::shared_ptr<hart::Responder> simulated;
  std::vector<std::string> settings;         // NAME=VALUE in the host, after the upload
  std::vector<std::string> device_settings;  // NAME=VALUE in a simulated transmitter
  // Read the upload menu's variables from the device first, as a host does
  // when it connects.
  bool upload = true;
  // Also read every other variable a read command carries, so that what a
  // method sends is held (the fewest reads that carry them all).
  bool upload_everything = false;
  // The device the plug-in describes; nullopt checks nothing.
  std::optional<ExpectedIdentity> expected;
  // Talk to another device all the same, with the universal and
  // common-practice commands only. `warn` is told once when the device
  // turns out to be another.
  bool any_device = false;
  std::function<void(const std::string&)> warn;
  // Told after each read of the upload made when the session opens.
  UploadProgress upload_progress;
  // Told which device this is before anything is asked of it (DeviceText),
  // and again once it answered and the session is open (its tag and device
  // id, see DeviceSession::Identified).
  std::function<void(const std::string&)> named;
};

// Which device `device` names, in a person's words: the URL or path as the
// user gave it; for the simulated transmitters, that they run in this
// process and are no field device.
//   "sim: the simulated transmitter in this process, not a field device"
std::string DeviceText(const std::string& device);

// Raises std::invalid_argument, naming the forms understood, for a device
// name no session can open (a malformed URL, an unknown scheme, a serial
// line without a path); nothing is opened.
void CheckDeviceName(const std::string& device);

// What the upload at the opening brought.
struct UploadOutcome {
  UploadPlan plan;
  // The variable-level simulation: the values were copied, no command sent.
  bool copied = false;
  std::vector<std::pair<PlannedRead, refhost::DeviceSide::Response>> refused;  // nonzero response codes
};

class DeviceSession {
 public:
  DeviceSession(const host::DataModelPtr& component, std::shared_ptr<refhost::Recorder> recorder,
                const SessionOptions& options);
  ~DeviceSession();

  refhost::Host& HostOf() { return host_; }
  // The device as opened and guarded, before anything shows its traffic.
  refhost::DeviceSide& Device() { return *device_; }
  std::shared_ptr<refhost::DeviceSide> DevicePtr() { return device_; }
  // A simulated transmitter's own value of a variable (a matrix parameter
  // or a switch); Empty for a real device or a variable it keeps none of.
  host::Variant DeviceValue(const std::string& variable);
  // The traffic so far, for a device on a link; nullptr otherwise.
  const hart::Traffic* Traffic() const;
  // The upload made when the session opened (or the last one since), if one was.
  const UploadOutcome* Uploaded() const { return uploaded_ ? &*uploaded_ : nullptr; }
  // Reads the upload menu's variables from the device again, as when the
  // session opened (for the variable-level simulation: copies its values).
  // Device errors reach the caller; the outcome before is then kept.
  const UploadOutcome& UploadAgain(const UploadProgress& progress = {});
  // The identity the device answered command 0 with; nullopt for the
  // variable-level simulation.
  std::optional<hart::DeviceIdentity> Identity() const;
  // True once the device answered with another identity (--any-device).
  bool Foreign() const { return *foreign_; }
  const SessionOptions& Options() const { return options_; }
  // The device once it answered: "hart-ip://10.0.0.7: tag LT-101, device id
  // 0A3F17" (the tag when the host holds one).
  std::string Identified();
  // Its tag and device id alone: "tag LT-101, device id 0A3F17".
  std::string IdentityWords();
  // The device in a few words, for the last line of what was done to it:
  // "sim (simulated transmitter)", "hart-ip://10.0.0.7 (tag LT-101, device
  // id 0A3F17)".
  std::string ShortName();

  // Attaches the user and the device side runs see (Device(), or something
  // that passes each command on to it).
  void Attach(std::shared_ptr<refhost::UserSide> user, std::shared_ptr<refhost::DeviceSide> device);
  // Runs a registered method; an unknown name raises kNotFound.
  MethodOutcome Run(const std::string& method);
  // Runs it with another user and device side, then attaches the ones
  // before again.
  MethodOutcome RunWith(const std::string& method, std::shared_ptr<refhost::UserSide> user,
                        std::shared_ptr<refhost::DeviceSide> device);

 private:
  SessionOptions options_;
  refhost::Host host_;
  std::shared_ptr<bool> foreign_ = std::make_shared<bool>(false);
  std::shared_ptr<refhost::SimulatedTransmitter> variables_sim_;
  std::shared_ptr<sim::Transmitter> wire_sim_;
  std::shared_ptr<hart::WireDevice> wire_;
  std::shared_ptr<refhost::DeviceSide> device_;
  std::shared_ptr<refhost::MethodRunner> runner_;
  std::shared_ptr<refhost::UserSide> user_;
  std::shared_ptr<refhost::DeviceSide> attached_device_;
  std::optional<UploadOutcome> uploaded_;
};

}  // namespace services
