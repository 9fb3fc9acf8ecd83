// Simulation: the device's simulation switch, the simulated level, volume
// and current entered one after another, and the two abort methods of this
// group ("simulation_abort_message" for the simulation methods,
// "abort_dynamic" for the live displays).
#include <cstdint>

#include "methods/bodies.h"

namespace methods {
namespace {

// Matrix indices.
constexpr std::int16_t kSwitchSim = 150;
constexpr std::int16_t kSimulationLevel = 151;
constexpr std::int16_t kSimulationVolume = 152;
constexpr std::int16_t kSimulationCurrent = 153;

constexpr std::int16_t kSimulationOff = 0;
constexpr std::int32_t kYes = 1;  // position in kNoYes

constexpr char kSwitchSimulationPrompt[] = "SIMULATION           %{0}|049SIMULATION           %{0}";
constexpr char kOffOn[] = "OFF;ON|049AUS;EIN";
constexpr char kSimulationOffMessage[] = "Simulation is OFF.   No Simulation is possible             Press OK...|049Simulation ist AUS.  Keine Simulation moeglich            Druecke OK...";
constexpr char kResetPrompt[] = "Reset value?|049Wert zuruecksetzen?";
constexpr char kNoYes[] = "No;Yes|049Nein;Ja";

constexpr char kSimLevelPrompt[] = "SIM. LEVEL|049SIM. FUELLSTAND";
constexpr char kSimVolumePrompt[] = "SIM. VOLUME|049SIM. VOLUMEN";
constexpr char kSimCurrentPrompt[] = "SIM. CURRENT|049SIM. STROM";

struct SimulatedValue {
  const char* prompt;
  const char* edited;      // the variable the user edits
  const char* simulation;  // the device parameter
  std::int16_t index;
};
//                                        prompt              edited                    simulation            index
constexpr SimulatedValue kSimLevel   {kSimLevelPrompt,   "sim_level_volume_local", "simulation_level",   kSimulationLevel};
constexpr SimulatedValue kSimVolume  {kSimVolumePrompt,  "sim_level_volume_local", "simulation_volume",  kSimulationVolume};
constexpr SimulatedValue kSimCurrent {kSimCurrentPrompt, "sim_current_local",      "simulation_current", kSimulationCurrent};

// Asks for simulated values and writes each at once, until the user aborts.
// With simulation off the run aborts at once through the abort method that
// tells the user so; the switch is taken as the host holds it.
void Simulate(MethodRun& run, const SimulatedValue& simulated) {
  host::MethodContext& context = run.Context();
  if (context.IntegerValue("switch_sim") == kSimulationOff) {
    context.AddAbortMethod("simulation_abort_message");
    run.ProcessAbort();
  }
  run.LocalStatus();
  run.HandsLocals();
  for (;;) {
    context.AssignVariable(simulated.edited, simulated.simulation);  // the prompt starts from the current value
    run.GetDeviceVariableValue(simulated.prompt, nullptr, simulated.edited);
    context.AssignVariable(simulated.simulation, simulated.edited);
    SelectParameter(run, simulated.index);
    run.SendStep(kWriteParameter);  // a refused value is shown; the next one is asked for
  }
}

}  // namespace

// Reads the simulation switch, lets the user choose OFF or ON, writes it.
void SwitchSimulation(MethodRun& run) {
  std::int32_t switch_sim_local = 0;
  host::ItemIds ids(1);
  run.LocalStatus();
  run.Local("switch_sim_local", &switch_sim_local);
  run.Local("ids", &ids);
  run.HandsLocals();

  SelectParameter(run, kSwitchSim);
  run.SendStep(kReadParameter, OnError::Abort);
  ids[0] = run.ItemId("switch_sim");
  switch_sim_local = run.SelectFromList(kSwitchSimulationPrompt, &ids, kOffOn);
  run.Context().AssignInteger("switch_sim", static_cast<std::int16_t>(switch_sim_local));
  run.SendStep(kWriteParameter);
}

void SimLevel(MethodRun& run) { Simulate(run, kSimLevel); }
void SimVolume(MethodRun& run) { Simulate(run, kSimVolume); }
void SimCurrent(MethodRun& run) { Simulate(run, kSimCurrent); }

void SimulationAbortMessage(MethodRun& run) {
  run.HandsLocals();  // an empty list
  run.Acknowledge(kSimulationOffMessage, nullptr);
}

// On the abort of a live display: offers to write the displayed parameter
// back. The registering display left "variable_array_index" at that
// parameter, and its last read left the value to write in the host.
void AbortDynamic(MethodRun& run) {
  std::int32_t rc = 0;
  run.Local("rc", &rc);
  run.LocalStatus();
  run.HandsLocals();

  rc = run.SelectFromList(kResetPrompt, nullptr, kNoYes);
  if (rc != kYes) return;
  run.SendStep(kWriteParameter);
}

}  // namespace methods
