// The service calls as the scripted host records them, and the texts the
// bodies show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scripted_host.h"

namespace methods_test {

using Calls = std::vector<std::string>;

inline std::string S(int value) { return std::to_string(value); }

inline std::string Context(const std::string& method) { return "CreateMethodContext(" + method + ")"; }
inline std::string Index(int index) { return "AssignInteger(variable_array_index," + S(index) + ")"; }
inline std::string Send(int command) { return "Send(" + S(command) + ")"; }
inline std::string SendCommand(int command) { return "SendCommand(" + S(command) + ")"; }
inline std::string Shown(int command, int code) {
  return "DisplayResponseStatus(" + S(command) + "," + S(code) + ")";
}
inline std::string Integer(const std::string& variable, int value) {
  return "AssignInteger(" + variable + "," + S(value) + ")";
}
inline std::string Float(const std::string& variable, double value) {
  return "AssignFloat(" + variable + "," + Number(value) + ")";
}
inline std::string Copy(const std::string& destination, const std::string& source) {
  return "AssignVariable(" + destination + "," + source + ")";
}
inline std::string Locals(const std::string& keys) { return "Locals(" + keys + ")"; }
inline std::string Select(const std::string& prompt, const std::string& ids, const std::string& options) {
  return "SelectFromList(\"" + prompt + "\"," + ids + ",\"" + options + "\")";
}
inline std::string Edit(const std::string& prompt, const std::string& variable) {
  return "GetDeviceVariableValue(\"" + prompt + "\",-," + variable + ")";
}
// `local`: the value the prompt starts from.
inline std::string EnterLocal(const std::string& prompt, int local) {
  return "GetLocalVariableValue(\"" + prompt + "\",-," + S(local) + ")";
}
inline std::string Acknowledge(const std::string& prompt) { return "Acknowledge(\"" + prompt + "\",-)"; }
inline std::string Delay(const std::string& prompt, const std::string& ids) {
  return "Delay(3,\"" + prompt + "\"," + ids + ")";
}
inline std::string KernelMethod(const std::string& method) { return "Kernel.Method(" + method + ")"; }
inline const std::string kReaction0 = "ResponseCodeReaction(0)";
inline const std::string kProcessAbort = "ProcessAbort()";
inline const std::string kSave = "SaveValues()";

inline const std::string kSwitchSimulationPrompt = "SIMULATION           %{0}|049SIMULATION           %{0}";
inline const std::string kOffOn = "OFF;ON|049AUS;EIN";
inline const std::string kSimulationOffMessage = "Simulation is OFF.   No Simulation is possible             Press OK...|049Simulation ist AUS.  Keine Simulation moeglich            Druecke OK...";
inline const std::string kResetPrompt = "Reset value?|049Wert zuruecksetzen?";
inline const std::string kNoYes = "No;Yes|049Nein;Ja";
inline const std::string kSimLevelPrompt = "SIM. LEVEL|049SIM. FUELLSTAND";
inline const std::string kSimVolumePrompt = "SIM. VOLUME|049SIM. VOLUMEN";
inline const std::string kSimCurrentPrompt = "SIM. CURRENT|049SIM. STROM";
inline const std::string kLinearisationPrompt = "LINEARISATION        %{0}|049LINEARISIERUNG       %{0}";
inline const std::string kLinearisationOptions = "LINEAR;HORIZ. CYL|049LINEAR;ZYL. LIEGEND";
inline const std::string kSecurityLockingPrompt = "SECURITY LOCKING|049VERRIEGELUNG";
inline const std::string kLastDiagnosticPrompt = "LAST DIAGNOSTIC      >%{0}|049LETZT. DIAGN. CODE   >%{0}";
inline const std::string kTemperatureMinPrompt = "MIN. TEMPERATURE     >%{0} %{1}|049MIN. TEMPERATUR      >%{0} %{1}";
inline const std::string kTemperatureMaxPrompt = "MAX. TEMPERATURE     >%{0} %{1}|049MAX. TEMPERATUR      >%{0} %{1}";

}  // namespace methods_test
