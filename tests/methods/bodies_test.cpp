// The method bodies against a scripted host: the service calls each body
// makes, in order, for the answers of the user and the device.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "calls.h"
#include "scripted_host.h"

namespace methods_test {
namespace {

Calls Join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct BodyCase {
  const char* title;
  const char* method;
  Script script;
  Calls expected;
  bool in_abort = false;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.title; }

class Bodies : public ::testing::TestWithParam<BodyCase> {};

TEST_P(Bodies, MakeTheirServiceCallsInOrder) {
  const BodyCase& c = GetParam();
  ScriptedHost host(c.script);
  host.Run(c.method, c.in_abort);
  EXPECT_EQ(host.calls, c.expected);
}

const std::map<std::string, double> kSimulationOn = {
    {"switch_sim", 1}, {"simulation_level", 1.5}, {"simulation_volume", 10}, {"simulation_current", 12}};

const Calls kSwitchSimulationRead = {Context("switch_simulation"), kReaction0, Index(150), Send(144)};
const Calls kSwitchSimulationAsk = {"ItemId(switch_sim)", Locals("status,switch_sim_local,ids"),
                                    Select(kSwitchSimulationPrompt, "[101]", kOffOn)};
const Calls kLinearisationRead = {Context("linearisation_mode_meth"), kReaction0, Index(32), Send(144)};
const Calls kLinearisationAsk = {"ItemId(linearisation_mode)", Locals("status,lin_mode_local,ids"),
                                 Select(kLinearisationPrompt, "[101]", kLinearisationOptions)};
const Calls kResetAsked = {Context("abort_dynamic"), Locals("rc,status"), Select(kResetPrompt, "-", kNoYes)};
const Calls kSimulationOffShown = {Context("simulation_abort_message"), Locals(""),
                                   Acknowledge(kSimulationOffMessage)};

INSTANTIATE_TEST_SUITE_P(
    Calibration, Bodies,
    ::testing::Values(
        BodyCase{"empty value read", "pre_edit_empty_calibration", {},
                 {Context("pre_edit_empty_calibration"), kReaction0, Index(1), Send(144)}},
        BodyCase{"empty value written", "post_edit_empty_calibration", {},
                 {Context("post_edit_empty_calibration"), kReaction0, Index(1), Send(145)}},
        BodyCase{"full value read refused: the code is shown, nothing else", "pre_edit_full_calibration",
                 {.response_codes = {{144, {2}}}},
                 {Context("pre_edit_full_calibration"), kReaction0, Index(2), Send(144), Shown(144, 2)}},
        BodyCase{"full value written", "post_edit_full_calibration", {},
                 {Context("post_edit_full_calibration"), kReaction0, Index(2), Send(145)}},
        BodyCase{"an abort during the send ends the action before the code is shown",
                 "post_edit_full_calibration", {.response_codes = {{145, {5}}}, .abort_during = Send(145)},
                 {Context("post_edit_full_calibration"), kReaction0, Index(2), Send(145)}},
        BodyCase{"unit remembered before its edit", "pre_edit_temperature_units_edit",
                 {.variables = {{"temperature_units_edit", 33}}},
                 {Context("pre_edit_temperature_units_edit"),
                  Copy("temperature_units_edit_cache", "temperature_units_edit"), kSave}},
        BodyCase{"dependent temperatures rewritten", "rewrite_AllDependingVariables",
                 {.variables = {{"DownloadActive", 0}}, .response_codes = {{145, {7}}}},
                 {Context("rewrite_AllDependingVariables"), "IntegerVariableValue(DownloadActive)", kReaction0,
                  "CommStatusReaction(255,0)", Index(37), SendCommand(145), Index(38), SendCommand(145)}},
        BodyCase{"nothing rewritten during a download", "rewrite_AllDependingVariables",
                 {.variables = {{"DownloadActive", 1}}},
                 {Context("rewrite_AllDependingVariables"), "IntegerVariableValue(DownloadActive)"}}));

INSTANTIATE_TEST_SUITE_P(
    Simulation, Bodies,
    ::testing::Values(
        BodyCase{"switched on", "switch_simulation", {.answers = {Value(1)}},
                 Join({kSwitchSimulationRead, kSwitchSimulationAsk, {Integer("switch_sim", 1), Send(145)}})},
        BodyCase{"switched off, the write refused: shown, then the end", "switch_simulation",
                 {.answers = {Value(0)}, .response_codes = {{145, {7}}}},
                 Join({kSwitchSimulationRead, kSwitchSimulationAsk,
                       {Integer("switch_sim", 0), Send(145), Shown(145, 7)}})},
        BodyCase{"read refused: shown, then the run aborts before asking", "switch_simulation",
                 {.response_codes = {{144, {2}}}},
                 Join({kSwitchSimulationRead, {Shown(144, 2), kProcessAbort}})},
        BodyCase{"an abort at the prompt ends the run: nothing assigned or sent", "switch_simulation",
                 {.answers = {Cancel()}}, Join({kSwitchSimulationRead, kSwitchSimulationAsk})},
        BodyCase{"simulation off: the abort method tells the user, nothing is asked or sent", "sim_level",
                 {.variables = {{"switch_sim", 0}}, .answers = {Ok()}},
                 Join({{Context("sim_level"), kReaction0, "IntegerValue(switch_sim)",
                        "AddAbortMethod(simulation_abort_message)", kProcessAbort},
                       kSimulationOffShown,
                       {KernelMethod("simulation_abort_message")}})},
        BodyCase{"volume: the level's edited variable, index 152; a cancel ends the loop", "sim_volume",
                 {.variables = kSimulationOn, .answers = {Value(40), Cancel()}},
                 {Context("sim_volume"), kReaction0, "IntegerValue(switch_sim)",
                  Copy("sim_level_volume_local", "simulation_volume"), Locals("status"),
                  Edit(kSimVolumePrompt, "sim_level_volume_local"),
                  Copy("simulation_volume", "sim_level_volume_local"), Index(152), Send(145),
                  Copy("sim_level_volume_local", "simulation_volume"), Locals("status"),
                  Edit(kSimVolumePrompt, "sim_level_volume_local")}},
        BodyCase{"level: a refused value is shown and the next one asked for", "sim_level",
                 {.variables = kSimulationOn, .answers = {Value(3), Cancel()}, .response_codes = {{145, {3}}}},
                 {Context("sim_level"), kReaction0, "IntegerValue(switch_sim)",
                  Copy("sim_level_volume_local", "simulation_level"), Locals("status"),
                  Edit(kSimLevelPrompt, "sim_level_volume_local"), Copy("simulation_level", "sim_level_volume_local"),
                  Index(151), Send(145), Shown(145, 3), Copy("sim_level_volume_local", "simulation_level"),
                  Locals("status"), Edit(kSimLevelPrompt, "sim_level_volume_local")}},
        BodyCase{"abort message on its own", "simulation_abort_message", {.answers = {Ok()}}, kSimulationOffShown,
                 true},
        BodyCase{"reset declined: nothing sent", "abort_dynamic", {.answers = {Value(0)}}, kResetAsked, true},
        BodyCase{"reset accepted: one write", "abort_dynamic", {.answers = {Value(1)}},
                 Join({kResetAsked, {Send(145)}}), true},
        BodyCase{"reset refused by the device: shown", "abort_dynamic",
                 {.answers = {Value(1)}, .response_codes = {{145, {7}}}},
                 Join({kResetAsked, {Send(145), Shown(145, 7)}}), true}));

const Calls kSecurityRead = {Context("security_locking_meth"), kReaction0, Index(41), Send(144),
                             "IntegerValue(security_locking)"};
const std::string kSecurityLocals = Locals("status,security_locking_local,ids,end");

INSTANTIATE_TEST_SUITE_P(
    Configuration, Bodies,
    ::testing::Values(
        BodyCase{"online marker", "meth_is_online", {}, {Context("meth_is_online"), Integer("__KTX__DTM_is_online", 1), kSave}},
        BodyCase{"horizontal cylinder is 240", "linearisation_mode_meth", {.answers = {Value(1)}},
                 Join({kLinearisationRead, kLinearisationAsk, {Integer("linearisation_mode", 240), Send(145)}})},
        BodyCase{"linear is 0; a refused write is shown", "linearisation_mode_meth",
                 {.answers = {Value(0)}, .response_codes = {{145, {7}}}},
                 Join({kLinearisationRead, kLinearisationAsk,
                       {Integer("linearisation_mode", 0), Send(145), Shown(145, 7)}})},
        BodyCase{"linearisation read refused: the run aborts before asking", "linearisation_mode_meth",
                 {.response_codes = {{144, {2}}}}, Join({kLinearisationRead, {Shown(144, 2), kProcessAbort}})},
        BodyCase{"locking 9999: code 3 shown, asked again, nothing sent", "security_locking_meth",
                 {.variables = {{"security_locking", 1234}}, .answers = {Value(9999), NoValue()}},
                 Join({kSecurityRead,
                       {kSecurityLocals, EnterLocal(kSecurityLockingPrompt, 1234), Shown(145, 3), kSecurityLocals,
                        EnterLocal(kSecurityLockingPrompt, 9999)}})},
        BodyCase{"locking -1: code 4 shown, asked again", "security_locking_meth",
                 {.variables = {{"security_locking", 1234}}, .answers = {Value(-1), NoValue()}},
                 Join({kSecurityRead,
                       {kSecurityLocals, EnterLocal(kSecurityLockingPrompt, 1234), Shown(145, 4), kSecurityLocals,
                        EnterLocal(kSecurityLockingPrompt, -1)}})},
        BodyCase{"locking 9998 sent", "security_locking_meth",
                 {.variables = {{"security_locking", 1234}}, .answers = {Value(9998)}},
                 Join({kSecurityRead,
                       {kSecurityLocals, EnterLocal(kSecurityLockingPrompt, 1234), Integer("security_locking", 9998),
                        Send(145)}})},
        BodyCase{"locking 0 sent", "security_locking_meth",
                 {.variables = {{"security_locking", 7}}, .answers = {Value(0)}},
                 Join({kSecurityRead,
                       {kSecurityLocals, EnterLocal(kSecurityLockingPrompt, 7), Integer("security_locking", 0),
                        Send(145)}})},
        BodyCase{"device code 7: shown, then the end", "security_locking_meth",
                 {.variables = {{"security_locking", 0}}, .answers = {Value(5)}, .response_codes = {{145, {7}}}},
                 Join({kSecurityRead,
                       {kSecurityLocals, EnterLocal(kSecurityLockingPrompt, 0), Integer("security_locking", 5),
                        Send(145), Shown(145, 7)}})},
        BodyCase{"device code 3: shown, asked again; then written", "security_locking_meth",
                 {.variables = {{"security_locking", 0}}, .answers = {Value(5), Value(6)},
                  .response_codes = {{145, {3, 0}}}},
                 Join({kSecurityRead,
                       {kSecurityLocals, EnterLocal(kSecurityLockingPrompt, 0), Integer("security_locking", 5),
                        Send(145), Shown(145, 3), kSecurityLocals, EnterLocal(kSecurityLockingPrompt, 5),
                        Integer("security_locking", 6), Send(145)}})},
        BodyCase{"locking read refused: the run aborts before asking", "security_locking_meth",
                 {.response_codes = {{144, {2}}}},
                 {Context("security_locking_meth"), kReaction0, Index(41), Send(144), Shown(144, 2), kProcessAbort}},
        BodyCase{"last diagnostic shown until the abort; reset declined, nothing written", "last_diag_meth",
                 {.answers = {Ok(), Cancel(), Value(0)}},
                 Join({{Context("last_diag_meth"), kReaction0, "AddAbortMethod(abort_dynamic)",
                        "ItemId(last_diagnostic)", Index(145), Send(144), Locals("rc,varid,status"),
                        Delay(kLastDiagnosticPrompt, "[101,0,0]"), Send(144), Locals("rc,varid,status"),
                        Delay(kLastDiagnosticPrompt, "[101,0,0]")},
                       kResetAsked,
                       {KernelMethod("abort_dynamic")}})},
        BodyCase{"minimum temperature with its unit; reset accepted writes index 37", "temp_value_min_meth",
                 {.answers = {Cancel(), Value(1)}},
                 Join({{Context("temp_value_min_meth"), kReaction0, "AddAbortMethod(abort_dynamic)",
                        "ItemId(temperature_value_min)", "ItemId(temperature_units)", Index(37), Send(144),
                        Locals("rc,varid,status"), Delay(kTemperatureMinPrompt, "[101,102,0]")},
                       kResetAsked,
                       {Send(145), KernelMethod("abort_dynamic")}})},
        BodyCase{"maximum temperature read refused: no reset offered", "temp_value_max_meth",
                 {.response_codes = {{144, {16}}}},
                 {Context("temp_value_max_meth"), kReaction0, "AddAbortMethod(abort_dynamic)",
                  "ItemId(temperature_value_max)", "ItemId(temperature_units)", Index(38), Send(144),
                  Shown(144, 16), "RemoveAbortMethod(abort_dynamic)", kProcessAbort}}));

const Calls kResetCcf = {Context("__KTX__ResetCCFMethod"), kReaction0, "NoDeviceReaction(0)",
                         "CommStatusReaction(255,0)", "DeviceStatusReaction(255,0)", Send(38)};

INSTANTIATE_TEST_SUITE_P(
    Download, Bodies,
    ::testing::Values(
        BodyCase{"configuration-changed flag cleared: nothing shown", "__KTX__ResetCCFMethod", {}, kResetCcf},
        BodyCase{"configuration-changed flag refused: code shown", "__KTX__ResetCCFMethod",
                 {.response_codes = {{38, {7}}}}, Join({kResetCcf, {Shown(38, 7)}})},
        BodyCase{"download begins", "__KTX__pre_download", {},
                 {Context("__KTX__pre_download"), Integer("DownloadActive", 1)}},
        BodyCase{"download ends", "__KTX__post_download", {},
                 {Context("__KTX__post_download"), Integer("DownloadActive", 0)}}));

// The abort discipline: abort methods run nested, in list order, each as an
// abort method, then the list goes to the kernel once more.
INSTANTIATE_TEST_SUITE_P(
    AbortDiscipline, Bodies,
    ::testing::Values(
        // Every context starts with both abort methods registered: a nested
        // run that started abort handling of its own would run them again.
        BodyCase{"two abort methods in list order, each aborting itself without handling",
                 "switch_simulation",
                 {.answers = {Cancel(), Cancel(), Value(1)},
                  .abort_methods = {"simulation_abort_message", "abort_dynamic"}},
                 Join({kSwitchSimulationRead, kSwitchSimulationAsk, kSimulationOffShown, kResetAsked,
                       {Send(145), KernelMethod("simulation_abort_message"), KernelMethod("abort_dynamic")}})},
        BodyCase{"an abort method's own abort continues it", "linearisation_mode_meth",
                 {.answers = {Value(1)}, .response_codes = {{144, {2}}}, .abort_methods = {"abort_dynamic"}},
                 Join({kLinearisationRead, {Shown(144, 2), kProcessAbort}, kLinearisationAsk,
                       {Integer("linearisation_mode", 240), Send(145)}}),
                 true}));

// Bodies without guarded calls never ask whether an abort was requested.
TEST(Bodies, WithoutGuardedCallsNeverReadTheAbortFlag) {
  const char* const kMethods[] = {"meth_is_online", "pre_edit_temperature_units_edit",
                                  "meth_synchronise_temperature_units", "__KTX__pre_download",
                                  "__KTX__post_download"};
  for (const char* method : kMethods) {
    ScriptedHost host({.variables = {{"__KTX__DTM_is_online", 0}, {"temperature_units_edit", 33},
                                     {"temperature_units_edit_cache", 32}, {"temperature_value", 20},
                                     {"temperature_value_min", 0}, {"temperature_value_max", 100}}});
    host.Run(method);
    EXPECT_EQ(host.abort_reads, 0) << method;
    EXPECT_GT(host.calls.size(), 1u) << method;
  }
}

// Each value entered is written at once with index 153; a cancelled fourth
// prompt ends the loop.
TEST(Bodies, SimulatedCurrentWritesEveryValueEntered) {
  ScriptedHost host({.variables = kSimulationOn, .answers = {Value(4), Value(8), Value(20), Cancel()}});
  host.Run("sim_current");
  ASSERT_EQ(host.sent.size(), 3u);
  const double entered[] = {4, 8, 20};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(host.sent[i].command, 145);
    EXPECT_EQ(host.sent[i].variables.at("variable_array_index"), 153);
    EXPECT_EQ(host.sent[i].variables.at("simulation_current"), entered[i]);
  }
  EXPECT_EQ(host.calls.back(), Edit(kSimCurrentPrompt, "sim_current_local"));
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), Edit(kSimCurrentPrompt, "sim_current_local")), 4);
}

// The download hooks' marker outlives their runs: a post-write action in
// between writes nothing, one after the download writes both extremes.
TEST(Bodies, DependentVariablesAreRewrittenOnlyOutsideADownload) {
  ScriptedHost host({.variables = {{"DownloadActive", 0}}});
  host.Run("__KTX__pre_download");
  host.Run("rewrite_AllDependingVariables");
  EXPECT_TRUE(host.sent.empty());
  host.Run("__KTX__post_download");
  host.Run("rewrite_AllDependingVariables");
  ASSERT_EQ(host.sent.size(), 2u);
  EXPECT_EQ(host.sent[0].variables.at("variable_array_index"), 37);
  EXPECT_EQ(host.sent[1].variables.at("variable_array_index"), 38);
}

}  // namespace
}  // namespace methods_test
