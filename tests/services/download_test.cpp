// Stored configurations edited without a device and downloaded into one, on
// the real plug-in with the simulated transmitter on the wire (in process and
// over HART-IP): what an offline edit accepts and refuses, and what a
// download writes, in which order, around which hooks, and how it ends when
// the device refuses, keeps another value or falls silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hart/frame.h"
#include "hart/hartip_server.h"
#include "refhost/recording.h"
#include "services/configuration.h"
#include "services/download.h"
#include "services/offline_edit.h"
#include "sim/transmitter.h"
#include "../plugin_under_test.h"

namespace {

using test_support::Library;
using test_support::PlugIn;
using State = services::DownloadedVariable::State;

bool IsWrite(std::uint8_t command) {
  for (const std::uint8_t write : {6, 17, 18, 19, 34, 44, 59, 108, 109, 145})
    if (command == write) return true;
  return false;
}

// The transmitter on the wire with the frames it was sent noted ("145/6" for
// a matrix command at index 6). It can refuse a command with a code, keep
// another value than a matrix write at some index sends, and fall silent
// for good after a number of writes.
class Bench final : public hart::Responder {
 public:
  explicit Bench(sim::Identity identity = {}) : transmitter(std::make_shared<sim::Transmitter>(identity)) {}

  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request) override {
    std::lock_guard lock(mutex_);
    hart::Frame frame = hart::Decode(request);
    std::string seen = std::to_string(frame.command);
    if ((frame.command == 144 || frame.command == 145) && !frame.data.empty()) seen += "/" + std::to_string(frame.data[0]);
    if (silent_after && writes_ >= *silent_after) return {};
    frames.push_back(seen);
    if (IsWrite(frame.command)) ++writes_;
    if (const auto refusal = refused.find(frame.command); refusal != refused.end())
      return hart::Encode(hart::Frame{hart::FrameType::SlaveToMaster, frame.address, frame.command, {refusal->second, 0}});
    if (frame.command == 145 && !frame.data.empty() && altered.count(frame.data[0])) {
      const hart::Bytes other = hart::EncodeFloat(altered[frame.data[0]]);
      std::copy(other.begin(), other.end(), frame.data.begin() + 2);
      return transmitter->Answer(hart::Encode(frame));
    }
    return transmitter->Answer(request);
  }
  std::vector<std::string> Frames() {
    std::lock_guard lock(mutex_);
    return frames;
  }
  std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    for (const std::string& frame : Frames())
      if (IsWrite(static_cast<std::uint8_t>(std::stoi(frame)))) writes.push_back(frame);
    return writes;
  }

  std::shared_ptr<sim::Transmitter> transmitter;
  std::map<std::uint8_t, std::uint8_t> refused;  // command -> response code
  std::map<std::uint8_t, float> altered;         // matrix index -> the value kept
  std::optional<std::size_t> silent_after;       // writes answered before falling silent
  std::vector<std::string> frames;

 private:
  std::mutex mutex_;
  std::size_t writes_ = 0;
};

services::SessionOptions On(const std::shared_ptr<hart::Responder>& device, bool upload) {
  services::SessionOptions options = test_support::Options();
  options.simulated = device;
  options.upload = upload;
  return options;
}

// What an upload from the device stores.
services::Configuration Saved(const std::shared_ptr<hart::Responder>& device) {
  services::DeviceSession session(Library().CreateDataModel(), nullptr, On(device, true));
  return services::Capture(session, PlugIn());
}

services::DownloadReport DownloadInto(const std::shared_ptr<hart::Responder>& device,
                                      const services::Configuration& configuration, bool dry_run = false) {
  services::DeviceSession session(Library().CreateDataModel(), nullptr, On(device, false));
  services::DownloadOptions options;
  options.dry_run = dry_run;
  return services::Download(session, configuration, options);
}

const services::DownloadedVariable& Of(const services::DownloadReport& report, const std::string& name) {
  for (const services::DownloadedVariable& variable : report.variables)
    if (variable.variable == name) return variable;
  throw std::out_of_range(name);
}

host::Variant& Stored(services::Configuration& configuration, const std::string& name) {
  for (auto& [variable, value] : configuration.values)
    if (variable == name) return value;
  throw std::out_of_range(name);
}

services::OfflineEdit Edit(const services::Configuration& stored,
                           const std::vector<std::pair<std::string, std::string>>& edits) {
  return services::EditOffline(Library().CreateDataModel(), stored, "tank.json", edits);
}

// A configuration in which every value a download writes differs from the
// simulated transmitter's own.
services::Configuration EverythingOther(services::Configuration configuration) {
  const std::map<std::string, host::Variant> other = {
      {"tag", host::Variant::String("TANK 9  ")},
      {"descriptor", host::Variant::String("SILO LEVEL      ")},
      {"message", host::Variant::String("SOUTH YARD                      ")},
      {"date", host::Variant::String("2025-06-30")},
      {"displayed_unit_edit", host::Variant::Integer(48)},
      {"temperature_units_edit", host::Variant::Integer(33)},
      {"display_value_at_20_mA", host::Variant::Single(90)},
      {"display_value_at_04_mA", host::Variant::Single(10)},
      {"full_value", host::Variant::Single(95)},
      {"empty_value", host::Variant::Single(5)},
      {"vessel_spec_offset", host::Variant::Single(1.5f)},
      {"vessel_spec_sense", host::Variant::Single(2)},
      {"level_damping", host::Variant::Single(5)},
      {"alarm_selection_code_1", host::Variant::Integer(2)},
      {"current_low_limit", host::Variant::Integer(1)},
      {"linearisation_mode", host::Variant::Integer(240)},
  };
  for (const auto& [name, value] : other) Stored(configuration, name) = value;
  return configuration;
}

// ---- offline edits ----

TEST(OfflineEdit, RefusesWhatTheDescriptionForbidsNamingTheFileAndWhy) {
  const services::Configuration stored = Saved(std::make_shared<Bench>());
  struct Case {
    const char* edit;
    const char* error;
    bool usage;
  };
  const Case cases[] = {
      {"nosuch=1", "tank.json: no variable named \"nosuch\"", true},
      {"simulation_level=3", "tank.json: simulation_level is not valid with the stored values (switch_sim is not stored",
       false},
      {"tag=T1", "tank.json: tag is read-only in the offline menu USER_INFORMATION_OFFLINE", false},
      {"empty_value=3", "tank.json: empty_value is read-only in the offline menu CALIBRATION_OFFLINE", false},
      {"serial_number=5", "tank.json: serial_number cannot be edited: read-only: the device gives it", false},
      {"measured_parameter=5", "tank.json: measured_parameter cannot be edited: a measured value", false},
      {"displayed_unit=48", "tank.json: displayed_unit cannot be edited: the device sets it", false},
      {"security_locking=2", "tank.json: security_locking is not stored in the file", false},
      {"level_damping=41", "tank.json: 41 is above level_damping's maximum 40 s", false},
      {"vessel_spec_sense=-1", "below vessel_spec_sense's minimum", false},
      {"linearisation_mode=7", "tank.json: 7 is not one of linearisation_mode's choices", false},
      {"displayed_unit_edit=mm", "displayed_unit_edit: \"mm\" is none of its choices (57 %, 48 cm,", false},
      {"level_damping=fast", "level_damping: \"fast\" is no number", false},
      {"descriptor=ABCDEFGHIJKLMNOPQ", "descriptor: \"ABCDEFGHIJKLMNOPQ\" is longer than the 16 characters", false},
      {"message=TANK~1", "tank.json: '~' cannot be stored in message: HART packed ASCII holds", false},
      {"message=TANK \u00e9", "tank.json: '\u00e9' cannot be stored in message: HART packed ASCII holds", false},
      {"date=2024-02-30x", "date: \"2024-02-30x\" is no date", false},
      {"date=2024-13-01", "date: \"2024-13-01\" is no date", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    const std::string edit = c.edit;
    const std::size_t at = edit.find('=');
    try {
      // A good edit first: nothing of it is kept when a later one is refused.
      Edit(stored, {{"level_damping", "7"}, {edit.substr(0, at), edit.substr(at + 1)}});
      ADD_FAILURE() << "accepted";
    } catch (const services::EditRefused& refused) {
      EXPECT_NE(refused.Description().find(c.error), std::string::npos) << refused.Description();
      EXPECT_EQ(refused.usage, c.usage);
    }
  }
}

// Values are read for their variable's type (a choice also by its text,
// packed ASCII as the device gives it back); a changed unit says what it is
// the unit of; a changed temperature unit converts the stored temperatures
// as the component's own offline action does.
TEST(OfflineEdit, ChangesValuesAsTheDevicesDescriptionSays) {
  const services::Configuration stored = Saved(std::make_shared<Bench>());
  const services::OfflineEdit edit = Edit(stored, {{"linearisation_mode", "horiz. cyl."},
                                                   {"descriptor", "tank seven"},
                                                   {"displayed_unit_edit", "cm"},
                                                   {"temperature_units_edit", "33"}});
  services::Configuration edited = edit.configuration;
  EXPECT_EQ(Stored(edited, "linearisation_mode").ToNumber(), 240);
  EXPECT_EQ(Stored(edited, "descriptor").AsString(), "TANK SEVEN      ");
  EXPECT_EQ(Stored(edited, "displayed_unit_edit").ToNumber(), 48);
  EXPECT_EQ(Stored(edited, "temperature_units").ToNumber(), 33);
  EXPECT_FLOAT_EQ(static_cast<float>(Stored(edited, "temperature_value_min").ToNumber()), 18.5f * 1.8f + 32);
  EXPECT_FLOAT_EQ(static_cast<float>(Stored(edited, "temperature_value_max").ToNumber()), 41.0f * 1.8f + 32);
  ASSERT_EQ(edit.unit_notes.size(), 1u);
  EXPECT_EQ(edit.unit_notes[0],
            "displayed_unit_edit is the unit of measured_parameter, empty_value, full_value, display_value_at_04_mA, "
            "display_value_at_20_mA, simulation_level, simulation_volume (measured_parameter_relation); the stored "
            "measured_parameter, empty_value, full_value, display_value_at_04_mA, display_value_at_20_mA keep their "
            "numbers, now in cm");
  std::map<std::string, services::OfflineChange> changes;
  for (const services::OfflineChange& change : edit.changes) changes[change.variable] = change;
  EXPECT_EQ(changes["temperature_value_max"].by, "pre_edit_temperature_units_edit, meth_synchronise_temperature_units");
  EXPECT_EQ(changes["temperature_units_edit"].by, "");
  EXPECT_EQ(changes["displayed_unit_edit"].before, "%");
  EXPECT_EQ(changes["displayed_unit_edit"].after, "cm");
  // What the edit changed, itself or through an action, was typed offline; the rest was read.
  for (const char* variable : {"descriptor", "linearisation_mode", "temperature_value_max"})
    EXPECT_EQ(services::OriginOf(edited, variable).kind, services::ValueOrigin::Kind::Edited) << variable;
  EXPECT_EQ(services::OriginOf(edited, "tag").kind, services::ValueOrigin::Kind::Read);
  EXPECT_EQ(services::OriginOf(edited, "tag").Text(), services::OriginOf(stored, "tag").Text());
  // Everything else stays as stored.
  EXPECT_EQ(changes.size(), 8u);
  {
    refhost::Host host(Library().CreateDataModel());
    host.Build();
    const auto differences = services::Compare(stored, edited, host);
    std::set<std::string> differing;
    for (const services::Difference& difference : differences) differing.insert(difference.variable);
    // The temperatures are measured values, their unit the device's echo of the unit written.
    EXPECT_EQ(differing, (std::set<std::string>{"linearisation_mode", "descriptor", "displayed_unit_edit",
                                                "temperature_units_edit"}));
  }
}

// ---- downloads ----

// Saved from one transmitter, edited offline, compared, downloaded into a
// second transmitter of another device id, read back equal; in process and
// over HART-IP.
TEST(Download, ASavedEditedConfigurationLoadsIntoAReplacementDevice) {
  for (const bool hart_ip : {false, true}) {
    SCOPED_TRACE(hart_ip ? "HART-IP" : "in process");
    const services::Configuration saved = Saved(std::make_shared<Bench>());
    const services::Configuration edited =
        Edit(saved, {{"display_value_at_20_mA", "80"}, {"level_damping", "5"}, {"descriptor", "TANK SEVEN"},
                     {"displayed_unit_edit", "cm"}, {"temperature_units_edit", "deg. F"}})
            .configuration;
    refhost::Host model(Library().CreateDataModel());
    model.Build();
    EXPECT_EQ(services::Compare(saved, edited, model).size(), 5u);

    sim::Identity other;
    other.device_id = 0x0B0002;
    auto replacement = std::make_shared<Bench>(other);
    std::optional<hart::HartIpServer> server;
    services::SessionOptions options = On(replacement, false);
    if (hart_ip) {
      server.emplace(*replacement, hart::HartIpServerOptions{.listen_address = "127.0.0.1", .port = 0});
      options.device = "hart-ip://127.0.0.1:" + std::to_string(server->Port());
    }
    services::DownloadReport report;
    {
      services::DeviceSession session(Library().CreateDataModel(), nullptr, options);
      report = services::Download(session, edited, {});
    }
    EXPECT_FALSE(report.Failed()) << report.stopped;
    EXPECT_EQ(report.replacement,
              "replacement: the configuration was read from device id 0A3F17 (tag LT-101); this device's id is 0B0002");
    std::set<std::string> written;
    for (const services::DownloadedVariable& variable : report.variables)
      if (variable.state == State::Written) written.insert(variable.variable);
    EXPECT_EQ(written, (std::set<std::string>{"display_value_at_20_mA", "level_damping", "descriptor",
                                              "displayed_unit_edit", "temperature_units_edit"}));
    EXPECT_DOUBLE_EQ(replacement->transmitter->Parameter(6), 80.0);
    EXPECT_EQ(replacement->transmitter->Descriptor(), "TANK SEVEN");

    options.upload = true;
    services::DeviceSession again(Library().CreateDataModel(), nullptr, options);
    EXPECT_TRUE(services::Compare(edited, services::Capture(again, PlugIn()), again.HostOf()).empty());
  }
}

// A full configuration goes out in the fewest write commands: one for tag,
// descriptor and date, one each for the message and the damping, the matrix
// write once per parameter; the displayed unit before the values it is the
// unit of, and the unit the later matrix writes carry read again after it.
TEST(Download, WritesAFullConfigurationInTheFewestCommandsUnitsFirst) {
  auto device = std::make_shared<Bench>();
  const services::Configuration everything = EverythingOther(Saved(std::make_shared<Bench>()));
  const services::DownloadReport report = DownloadInto(device, everything);
  EXPECT_FALSE(report.Failed()) << report.stopped;
  EXPECT_EQ(report.writes.size(), 14u);
  const std::vector<std::string> writes = device->Writes();
  EXPECT_EQ(writes.size(), 14u);
  const auto at = [&](const std::string& frame) {
    const auto found = std::find(writes.begin(), writes.end(), frame);
    EXPECT_NE(found, writes.end()) << frame << " was never written";
    return found - writes.begin();
  };
  for (const char* dependent : {"145/1", "145/2", "145/5", "145/6"}) EXPECT_LT(at("145/165"), at(dependent)) << dependent;
  EXPECT_LT(at("145/5"), at("145/1"));   // writing a display value makes the device read its calibration again
  EXPECT_LT(at("145/1"), at("145/33"));  // a calibration, the vessel's offset
  for (const services::DownloadedVariable& variable : report.variables)
    EXPECT_EQ(variable.state, State::Written) << variable.variable;
  EXPECT_EQ(report.variables.size(), 16u);
  ASSERT_EQ(report.refreshes.size(), 1u);
  EXPECT_EQ(report.refreshes[0].carries, std::vector<std::string>{"displayed_unit"});
  EXPECT_EQ(device->transmitter->Tag(), "TANK 9");
  EXPECT_DOUBLE_EQ(device->transmitter->Parameter(32), 240.0);
}

// During a download the hooks run in order around the writes, and the
// post-write action of the temperature unit sends nothing: the device's
// temperature extremes are never written.
TEST(Download, RunsTheHooksAroundTheWritesAndRewritesNothingBetween) {
  auto device = std::make_shared<Bench>();
  services::Configuration stored = Saved(std::make_shared<Bench>());
  Stored(stored, "temperature_units_edit") = host::Variant::Integer(33);
  Stored(stored, "level_damping") = host::Variant::Single(4);
  const auto recorder = std::make_shared<refhost::Recorder>();
  services::DeviceSession session(Library().CreateDataModel(), recorder, On(device, false));
  recorder->Clear();
  const services::DownloadReport report = services::Download(session, stored, {});
  EXPECT_FALSE(report.Failed()) << report.stopped;
  EXPECT_EQ(report.hooks, (std::vector<std::string>{"__KTX__pre_download", "rewrite_AllDependingVariables",
                                                    "__KTX__post_download"}));
  std::vector<std::string> runs;
  for (const refhost::CallEntry& call : recorder->Calls())
    if (call.depth == 0 && (call.interface == "MethodContext" || call.operation == "CreateMethodContext"))
      runs.push_back(call.interface + "." + call.operation + "(" + call.arguments + ") -> " + call.result);
  ASSERT_EQ(runs.size(), 6u) << testing::PrintToString(runs);
  EXPECT_EQ(runs[0].rfind("ComponentModel.CreateMethodContext(__KTX__pre_download", 0), 0u) << runs[0];
  EXPECT_EQ(runs[1], "MethodContext.AssignInteger(\"DownloadActive\", Integer 1) -> true");
  EXPECT_EQ(runs[2].rfind("ComponentModel.CreateMethodContext(rewrite_AllDependingVariables", 0), 0u) << runs[2];
  EXPECT_EQ(runs[3], "MethodContext.IntegerVariableValue(\"DownloadActive\") -> 1");
  EXPECT_EQ(runs[4].rfind("ComponentModel.CreateMethodContext(__KTX__post_download", 0), 0u) << runs[4];
  EXPECT_EQ(runs[5], "MethodContext.AssignInteger(\"DownloadActive\", Integer 0) -> true");
  EXPECT_EQ(device->Writes(), (std::vector<std::string>{"145/35", "34"}));
  EXPECT_EQ(session.HostOf().Value("DownloadActive").ToNumber(), 0);
}

// What a person learns before writing: --dry-run reads and compares, and
// writes nothing; a write-protected device takes no write, yet what differs
// is listed and each value not written says why; a device of another type
// (reached with --any-device) takes nothing and is no replacement; what the
// file lacks of a configuration is named, on a dry run too.
TEST(Download, SaysWhatItWritesWhatItCannotAndWhatTheFileLacks) {
  const services::Configuration everything = EverythingOther(Saved(std::make_shared<Bench>()));
  const std::string protected_device = "the device is write protected (write_protect is Yes)";
  const struct {
    const char* title;
    sim::Identity identity;
    bool write_protect;
    bool dry_run;
    std::vector<std::string> left_out;  // of the file
    std::string stopped;
    std::optional<State> level_damping;  // its state; none: not listed
    std::size_t writes_planned;
  } cases[] = {
      {"dry run", {}, false, true, {}, "", State::WouldWrite, 14},
      {"protected", {}, true, false, {}, "nothing written: " + protected_device, State::NotWritten, 0},
      {"protected, dry run", {}, true, true, {}, "nothing written: " + protected_device, State::WouldWrite, 14},
      {"file lacks two", {}, false, true, {"message", "level_damping"}, "", std::nullopt, 12},
      {"another device type", test_support::FlowMeter(), false, false, {}, "nothing written: the device is another device type (manufacturer 249 (0xF9), device type 253 (0xFD)",
       std::nullopt, 0},
      {"another device type, dry run", test_support::FlowMeter(), false, true, {}, "nothing written: the device is another device type", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    services::Configuration stored = everything;
    for (const std::string& name : c.left_out)
      stored.values.erase(std::find_if(stored.values.begin(), stored.values.end(),
                                       [&](const auto& value) { return value.first == name; }));
    auto device = std::make_shared<Bench>(c.identity);
    device->transmitter->SetWriteProtect(c.write_protect);
    services::SessionOptions options = On(device, false);
    options.any_device = c.identity.device_type != sim::Identity{}.device_type;
    services::DeviceSession session(Library().CreateDataModel(), nullptr, options);
    services::DownloadOptions download;
    download.dry_run = c.dry_run;
    const services::DownloadReport report = services::Download(session, stored, download);

    EXPECT_EQ(report.stopped.rfind(c.stopped, 0), 0u) << report.stopped;
    EXPECT_EQ(report.stopped.empty(), c.stopped.empty()) << report.stopped;
    EXPECT_EQ(report.stopped.find("another device type") != std::string::npos, options.any_device);
    EXPECT_TRUE(report.replacement.empty()) << report.replacement;
    EXPECT_EQ(report.write_protected, c.write_protect);
    EXPECT_EQ(report.not_in_file, c.left_out);
    EXPECT_EQ(report.writes.size(), c.writes_planned);
    EXPECT_TRUE(device->Writes().empty());
    EXPECT_TRUE(report.hooks.empty());
    const auto listed = std::find_if(report.variables.begin(), report.variables.end(),
                                     [](const services::DownloadedVariable& v) { return v.variable == "level_damping"; });
    ASSERT_EQ(listed != report.variables.end(), c.level_damping.has_value());
    if (!c.level_damping) continue;
    EXPECT_EQ(listed->state, *c.level_damping);
    EXPECT_DOUBLE_EQ(listed->device_before.ToNumber(), 2.0);
    if (c.write_protect && !c.dry_run) {
      for (const services::DownloadedVariable& variable : report.variables) {
        if (variable.state != State::Unchanged) {
          EXPECT_EQ(variable.detail, "not written: " + protected_device) << variable.variable;
        }
      }
    }
  }
}

// A device that refuses the damping (code 3) and keeps another 20 mA value
// than it is sent, and a stored file that changes both and the linearisation.
struct MixedOutcomes {
  std::shared_ptr<Bench> device = std::make_shared<Bench>();
  services::Configuration stored = Saved(std::make_shared<Bench>());
  MixedOutcomes() {
    device->refused[34] = 3;
    device->altered[6] = 75.0f;
    Stored(stored, "level_damping") = host::Variant::Single(4);
    Stored(stored, "display_value_at_20_mA") = host::Variant::Single(80);
    Stored(stored, "linearisation_mode") = host::Variant::Integer(240);
  }
};

// Per variable: a refused write names its command and code, a value the
// device keeps otherwise is different after the read-back; the others are
// written, and the download still ends with its hook.
TEST(Download, ReportsRefusedAndDifferentValuesAndEndsTheDownload) {
  auto [device, stored] = MixedOutcomes();
  const services::DownloadReport report = DownloadInto(device, stored);
  EXPECT_TRUE(report.Failed());
  EXPECT_TRUE(report.stopped.empty()) << report.stopped;
  EXPECT_EQ(Of(report, "level_damping").state, State::Refused);
  EXPECT_EQ(Of(report, "level_damping").detail,
            "34 write_pv_damping_value answered response code 3 \"Value was too high\"");
  EXPECT_EQ(Of(report, "display_value_at_20_mA").state, State::Different);
  EXPECT_DOUBLE_EQ(Of(report, "display_value_at_20_mA").device_after.ToNumber(), 75.0);
  EXPECT_EQ(Of(report, "linearisation_mode").state, State::Written);
  EXPECT_EQ(Of(report, "tag").state, State::Unchanged);
  EXPECT_EQ(report.hooks.back(), "__KTX__post_download");
}

// The same outcomes as a person reads them: labels, values in their units,
// the refusal as the device gave it; the host keeps the values it held.
TEST(Download, DescribesEachVariableInItsUnitsAndLanguage) {
  auto [device, stored] = MixedOutcomes();
  services::DeviceSession session(Library().CreateDataModel(), nullptr, On(device, false));
  const services::DownloadReport report = services::Download(session, stored, {});
  const host::Variant held = session.HostOf().Value("display_value_at_20_mA");
  std::map<std::string, services::DownloadLine> lines;
  for (const services::DownloadLine& line : services::Described(session.HostOf(), report)) lines[line.variable] = line;
  EXPECT_EQ(session.HostOf().Value("display_value_at_20_mA").ToNumber(), held.ToNumber());
  ASSERT_EQ(lines.size(), report.variables.size());
  struct Case {
    std::string variable;
    State state;
    std::string outcome;
  };
  const Case cases[] = {
      {"level_damping", State::Refused, "34 write_pv_damping_value answered response code 3 \"Value was too high\""},
      {"display_value_at_20_mA", State::Different, "stored 80.00 %, read back 75.00 %"},
      {"linearisation_mode", State::Written, "HORIZ. CYL."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines[c.variable].state, c.state) << c.variable;
    EXPECT_EQ(lines[c.variable].Outcome(), c.outcome) << c.variable;
  }
  EXPECT_EQ(lines["level_damping"].device_before, "2 s");
  EXPECT_EQ(lines["display_value_at_20_mA"].label, "VALUE FOR 20 mA");

  // A dry run tells the change; labels come in the language asked for.
  const services::DownloadReport dry = DownloadInto(std::make_shared<Bench>(), stored, true);
  const std::vector<services::DownloadLine> german = services::Described(session.HostOf(), dry, "de");
  const auto damping = std::find_if(german.begin(), german.end(),
                                    [](const services::DownloadLine& line) { return line.variable == "level_damping"; });
  ASSERT_NE(damping, german.end());
  EXPECT_EQ(damping->state, State::WouldWrite);
  EXPECT_EQ(damping->Outcome(), "2 s -> 4 s");
  EXPECT_EQ(damping->label, "INTEGRATIONSZEIT");
}

// A device that falls silent in the middle: the variables written before are
// reported, the one in flight as unknown, the rest as not written; the
// download hook still ends the download, and nothing is read back.
TEST(Download, ALinkFaultReportsWhatWasWrittenBeforeIt) {
  auto device = std::make_shared<Bench>();
  device->silent_after = 2;
  const services::Configuration everything = EverythingOther(Saved(std::make_shared<Bench>()));
  const services::DownloadReport report = DownloadInto(device, everything);
  EXPECT_TRUE(report.Failed());
  EXPECT_NE(report.stopped.find("no answer"), std::string::npos) << report.stopped;
  std::vector<std::string> written, unknown, not_written;
  for (const services::DownloadedVariable& variable : report.variables) {
    if (variable.state == State::Written) written.push_back(variable.variable);
    else if (variable.detail.rfind("unknown", 0) == 0) unknown.push_back(variable.variable);
    else if (variable.state == State::NotWritten) not_written.push_back(variable.variable);
  }
  EXPECT_EQ(device->Writes().size(), 2u);
  EXPECT_EQ(written.size(), 4u) << testing::PrintToString(written);  // tag, descriptor and date in one write; the message
  EXPECT_EQ(unknown.size(), 1u);
  EXPECT_EQ(written.size() + unknown.size() + not_written.size(), 16u);
  EXPECT_EQ(report.hooks.back(), "__KTX__post_download");
  EXPECT_TRUE(report.reads_after.empty());
}

}  // namespace
