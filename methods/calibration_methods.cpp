// Calibration and edit actions: the empty and full calibration values read
// from the device before their edit and written after it; the temperature
// unit kept consistent with the three temperature values around its edit.
#include <cstdint>

#include "methods/bodies.h"

namespace methods {
namespace {

// Matrix indices.
constexpr std::int16_t kEmptyValue = 1;
constexpr std::int16_t kFullValue = 2;
constexpr std::int16_t kTemperatureValueMin = 37;
constexpr std::int16_t kTemperatureValueMax = 38;

// Reads (144) or writes (145) one calibration value. A nonzero response code
// is shown and ends the action; nothing is retried.
template <std::int16_t Index, std::int16_t Command>
void TransferCalibration(MethodRun& run) {
  SelectParameter(run, Index);
  run.SendStep(Command);
}

// Unit change: the unit before the edit times 1000 plus the edited unit
// (32 deg. C, 33 deg. F, 35 KELVIN). The device takes 0 deg. C as 273 K
// exactly. Computed in double on the single-precision values.
struct UnitChange {
  std::int64_t code;
  double (*convert)(double x);
};
constexpr UnitChange kUnitChanges[] = {
    {32033, [](double x) { return x * 1.8 + 32; }},
    {32035, [](double x) { return x + 273; }},
    {33032, [](double x) { return (x - 32) / 1.8; }},
    {33035, [](double x) { return (x - 32) / 1.8 + 273; }},
    {35032, [](double x) { return x - 273; }},
    {35033, [](double x) { return (x - 273) * 1.8 + 32; }},
};

// Nothing for an unchanged unit or a unit outside the three.
const UnitChange* FindUnitChange(std::int64_t code) {
  for (const UnitChange& change : kUnitChanges)
    if (change.code == code) return &change;
  return nullptr;
}

// Offline, the stored temperatures follow a change of their unit.
void ConvertTemperatures(host::MethodContext& context) {
  const std::int64_t code = std::int64_t{context.LongVariableValue("temperature_units_edit_cache")} * 1000 +
                            context.LongVariableValue("temperature_units_edit");
  const UnitChange* change = FindUnitChange(code);
  if (change == nullptr) return;
  const double value = context.FloatVariableValue("temperature_value");
  const double min = context.FloatVariableValue("temperature_value_min");
  const double max = context.FloatVariableValue("temperature_value_max");
  context.AssignFloat("temperature_value", static_cast<float>(change->convert(value)));
  context.AssignFloat("temperature_value_min", static_cast<float>(change->convert(min)));
  context.AssignFloat("temperature_value_max", static_cast<float>(change->convert(max)));
}

}  // namespace

void PreEditEmptyCalibration(MethodRun& run) { TransferCalibration<kEmptyValue, kReadParameter>(run); }
void PostEditEmptyCalibration(MethodRun& run) { TransferCalibration<kEmptyValue, kWriteParameter>(run); }
void PreEditFullCalibration(MethodRun& run) { TransferCalibration<kFullValue, kReadParameter>(run); }
void PostEditFullCalibration(MethodRun& run) { TransferCalibration<kFullValue, kWriteParameter>(run); }

// Remembers the unit the temperatures are stored in before the user edits it.
void PreEditTemperatureUnitsEdit(MethodRun& run) {
  host::MethodContext& context = run.Context();
  context.AssignVariable("temperature_units_edit_cache", "temperature_units_edit");
  context.SaveValues();
}

// After the edit: offline, nothing else converts the stored temperatures, so
// this action does; in every case the values are shown in the edited unit.
void SynchroniseTemperatureUnits(MethodRun& run) {
  host::MethodContext& context = run.Context();
  if (context.IntegerVariableValue("__KTX__DTM_is_online") == 0) {
    ConvertTemperatures(context);
    context.AssignVariable("temperature_units_edit_cache", "temperature_units_edit");
    context.SaveValues();
  }
  context.AssignInteger("temperature_units", context.IntegerVariableValue("temperature_units_edit"));
  context.SaveValues();
}

// After the unit has been written, the device's temperature extremes are
// written again, silently. A download writes every value itself.
void RewriteAllDependingVariables(MethodRun& run) {
  host::MethodContext& context = run.Context();
  if (context.IntegerVariableValue("DownloadActive") != 0) return;
  context.ResponseCodeReaction(kReturnToBody);
  context.CommStatusReaction(kAllStatusBits, kReturnToBody);
  SelectParameter(run, kTemperatureValueMin);
  run.SendCommand(kWriteParameter);
  SelectParameter(run, kTemperatureValueMax);
  run.SendCommand(kWriteParameter);
}

}  // namespace methods
