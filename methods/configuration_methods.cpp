// Configuration and diagnostics: the online marker, the linearisation mode,
// the security locking code, and the live displays of the last diagnostic
// code and the temperature extremes.
#include <cstdint>

#include "methods/bodies.h"

namespace methods {
namespace {

// Matrix indices.
constexpr std::int16_t kLinearisationMode = 32;
constexpr std::int16_t kTemperatureValueMin = 37;
constexpr std::int16_t kTemperatureValueMax = 38;
constexpr std::int16_t kSecurityLocking = 41;
constexpr std::int16_t kLastDiagnostic = 145;

constexpr std::int16_t kOnline = 1;

// "linearisation_mode": the second option stands for the horizontal cylinder.
constexpr std::int32_t kHorizontalCylinderOption = 1;
constexpr std::int16_t kHorizontalCylinder = 240;

// Security locking codes run from 0 to 9998; out-of-range entries get the
// message the device gives for them (codes 3 and 4 of command 145), without
// being sent.
constexpr std::int32_t kHighestLockingCode = 9998;
constexpr std::uint8_t kValueTooHigh = 3;
constexpr std::uint8_t kValueTooLow = 4;

constexpr std::int32_t kRefreshSeconds = 3;

constexpr char kLinearisationPrompt[] = "LINEARISATION        %{0}|049LINEARISIERUNG       %{0}";
constexpr char kLinearisationOptions[] = "LINEAR;HORIZ. CYL|049LINEAR;ZYL. LIEGEND";
constexpr char kSecurityLockingPrompt[] = "SECURITY LOCKING|049VERRIEGELUNG";
constexpr char kLastDiagnosticPrompt[] = "LAST DIAGNOSTIC      >%{0}|049LETZT. DIAGN. CODE   >%{0}";
constexpr char kTemperatureMinPrompt[] = "MIN. TEMPERATURE     >%{0} %{1}|049MIN. TEMPERATUR      >%{0} %{1}";
constexpr char kTemperatureMaxPrompt[] = "MAX. TEMPERATURE     >%{0} %{1}|049MAX. TEMPERATUR      >%{0} %{1}";

struct LiveDisplay {
  const char* prompt;   // "%{0}" the watched value, "%{1}" its unit
  const char* watched;
  const char* unit;     // none: the value has no unit
  std::int16_t index;
};
//                                          prompt                  watched                  unit                 index
constexpr LiveDisplay kLastDiagnosticDisplay{kLastDiagnosticPrompt, "last_diagnostic",       nullptr,             kLastDiagnostic};
constexpr LiveDisplay kTemperatureMinDisplay{kTemperatureMinPrompt, "temperature_value_min", "temperature_units", kTemperatureValueMin};
constexpr LiveDisplay kTemperatureMaxDisplay{kTemperatureMaxPrompt, "temperature_value_max", "temperature_units", kTemperatureValueMax};

// Reads the parameter and shows it every few seconds until the user aborts;
// the abort then offers to reset it ("abort_dynamic"). A failed read ends the
// display without that offer.
void Watch(MethodRun& run, const LiveDisplay& display) {
  std::int32_t rc = 0;  // never assigned; the host sees it among the locals
  host::ItemIds varid(3);
  run.Local("rc", &rc);
  run.Local("varid", &varid);
  run.LocalStatus();
  run.HandsLocals();

  host::MethodContext& context = run.Context();
  context.AddAbortMethod("abort_dynamic");
  varid[0] = run.ItemId(display.watched);
  if (display.unit != nullptr) varid[1] = run.ItemId(display.unit);
  SelectParameter(run, display.index);
  for (;;) {
    run.Send(kReadParameter);
    if (run.ResponseCode() != 0) {
      run.DisplayResponseStatus(kReadParameter, run.ResponseCode());
      context.RemoveAbortMethod("abort_dynamic");
      run.ProcessAbort();
    }
    run.Delay(kRefreshSeconds, display.prompt, &varid);
  }
}

}  // namespace

// Marks the data model as connected: the device has just been read.
void MethIsOnline(MethodRun& run) {
  host::MethodContext& context = run.Context();
  context.AssignInteger("__KTX__DTM_is_online", kOnline);
  context.SaveValues();
}

// Reads the linearisation mode, lets the user choose linear or horizontal
// cylinder, writes it.
void LinearisationMode(MethodRun& run) {
  std::int32_t lin_mode_local = 0;
  host::ItemIds ids(1);
  run.LocalStatus();
  run.Local("lin_mode_local", &lin_mode_local);
  run.Local("ids", &ids);
  run.HandsLocals();

  SelectParameter(run, kLinearisationMode);
  run.SendStep(kReadParameter, OnError::Abort);
  ids[0] = run.ItemId("linearisation_mode");
  lin_mode_local = run.SelectFromList(kLinearisationPrompt, &ids, kLinearisationOptions);
  run.Context().AssignInteger("linearisation_mode", lin_mode_local == kHorizontalCylinderOption
                                                        ? kHorizontalCylinder
                                                        : static_cast<std::int16_t>(lin_mode_local));
  run.SendStep(kWriteParameter);
}

// Reads the locking code, then asks for a new one until one is written, the
// device refuses it for a reason other than its size, or the user enters none.
void SecurityLocking(MethodRun& run) {
  std::int32_t security_locking_local = 0;
  host::ItemIds ids(1);
  std::int32_t end = 0;
  run.LocalStatus();
  run.Local("security_locking_local", &security_locking_local);
  run.Local("ids", &ids);
  run.Local("end", &end);
  run.HandsLocals();

  host::MethodContext& context = run.Context();
  SelectParameter(run, kSecurityLocking);
  run.SendStep(kReadParameter, OnError::Abort);
  security_locking_local = context.IntegerValue("security_locking");
  end = 0;
  while (end == 0) {
    std::int32_t entered = 0;  // 0: the user entered a value
    run.GetLocalVariableValue(kSecurityLockingPrompt, nullptr, security_locking_local, entered);
    if (entered != 0) {
      end = 1;
      break;
    }
    if (security_locking_local > kHighestLockingCode) {
      run.DisplayResponseStatus(kWriteParameter, kValueTooHigh);
      continue;
    }
    if (security_locking_local < 0) {
      run.DisplayResponseStatus(kWriteParameter, kValueTooLow);
      continue;
    }
    context.AssignInteger("security_locking", static_cast<std::int16_t>(security_locking_local));
    run.Send(kWriteParameter);
    const std::uint8_t code = run.ResponseCode();
    if (code == 0) {
      end = 1;
    } else {
      if (code != kValueTooHigh) end = 1;  // the device refusing the size asks again
      run.DisplayResponseStatus(kWriteParameter, code);
    }
  }
}

void LastDiagnostic(MethodRun& run) { Watch(run, kLastDiagnosticDisplay); }
void TemperatureMin(MethodRun& run) { Watch(run, kTemperatureMinDisplay); }
void TemperatureMax(MethodRun& run) { Watch(run, kTemperatureMaxDisplay); }

}  // namespace methods
