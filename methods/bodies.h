// The 22 method bodies, by group. Each body is written as its steps over a
// MethodRun; Body<> runs those steps in the frame with the prologue the body
// needs and gives them the signature of the method body dispatcher.
#pragma once

#include <cstdint>
#include <string>

#include "host/framework.h"
#include "methods/run.h"

namespace methods {

// Prologues. A body that sends sets the response-code reaction 0 first;
// "abort_dynamic" sends but runs inside the run that registered it.
// "rewrite_AllDependingVariables" sends without status bytes and sets its
// reactions itself, after its download test.
constexpr Prologue kSends{.status_bytes = true, .response_reaction = true};
constexpr Prologue kSendsWithoutReaction{.status_bytes = true, .response_reaction = false};
constexpr Prologue kNoStatusBytes{};

// The device's parameter matrix: "variable_array_index" selects a parameter,
// command 144 reads it and command 145 writes it.
constexpr std::int16_t kReadParameter = 144;
constexpr std::int16_t kWriteParameter = 145;
inline void SelectParameter(MethodRun& run, std::int16_t index) {
  run.Context().AssignInteger("variable_array_index", index);
}

// Reaction 0: a send returns to the body with its status bytes filled and
// requests no abort on its own, whatever the response or status.
constexpr std::int32_t kReturnToBody = 0;
constexpr std::uint8_t kAllStatusBits = 0xFF;

template <void (*Steps)(MethodRun&), Prologue P>
void Body(const host::KernelPtr& kernel, const host::ComponentModelPtr& model, const std::string& name,
          host::ObjectPtr& execution, std::int16_t& in_abort) {
  MethodRun::Execute(kernel, model, name, execution, in_abort, P, Steps);
}

// ---- calibration and edit actions ----
void PreEditEmptyCalibration(MethodRun& run);
void PostEditEmptyCalibration(MethodRun& run);
void PreEditFullCalibration(MethodRun& run);
void PostEditFullCalibration(MethodRun& run);
void PreEditTemperatureUnitsEdit(MethodRun& run);
void SynchroniseTemperatureUnits(MethodRun& run);
void RewriteAllDependingVariables(MethodRun& run);

// ---- simulation ----
void SwitchSimulation(MethodRun& run);
void SimulationAbortMessage(MethodRun& run);
void SimLevel(MethodRun& run);
void SimVolume(MethodRun& run);
void SimCurrent(MethodRun& run);
void AbortDynamic(MethodRun& run);

// ---- configuration and diagnostics ----
void MethIsOnline(MethodRun& run);
void LinearisationMode(MethodRun& run);
void SecurityLocking(MethodRun& run);
void LastDiagnostic(MethodRun& run);
void TemperatureMin(MethodRun& run);
void TemperatureMax(MethodRun& run);

// ---- download and reset ----
void ResetConfigurationChangedFlag(MethodRun& run);
void PostDownload(MethodRun& run);
void PreDownload(MethodRun& run);

}  // namespace methods
