// The device's methods, in registration order: each method's attributes and
// its body. Methods run as variable actions and the download hooks carry no
// attributes; the host keeps every method's validity as it holds it.
#include <cstdint>
#include <span>

#include "frame/tables.h"
#include "methods/bodies.h"
#include "methods/description.h"

namespace methods {
namespace {

constexpr Method kEmptyCalibration{"EMPTY CALIBRATION|049ABGLEICH LEER"};
constexpr Method kFullCalibration{"FULL CALIBRATION|049ABGLEICH VOLL"};
constexpr Method kSwitchSimulation{"SIMULATION|049SIMULATION"};
constexpr Method kLinearisationMode{"LINEARISATION|049LINEARISIERUNG"};
constexpr Method kSecurityLocking{"SECURITY LOCKING|049VERRIEGELUNG"};
constexpr Method kSimulationAbortMessage{"SIM ABORT MESSAGE|049BEENDEN SIM "};
constexpr Method kSimLevel{"SIM. LEVEL|049SIM. FUELLSTAND"};
constexpr Method kSimVolume{"SIM. VOLUME|049SIM. VOLUMEN"};
constexpr Method kSimCurrent{"SIM. CURRENT|049SIM. STROM"};
constexpr Method kAbortDynamic{"ABORT DYNAMIC|049BENDIGUNG DYN."};
constexpr Method kLastDiagnostic{"LAST DIAGNOSTIC|049LETZT. DIAGN. CODE"};
constexpr Method kTemperatureMin{"MIN. TEMPERATURE|049MIN. TEMPERATUR"};
constexpr Method kTemperatureMax{"MAX. TEMPERATURE|049MAX. TEMPERATUR"};

// Flag 9 is the framework's; its meaning is the host's.
constexpr std::int32_t kResetCcfFlags[] = {9};
constexpr Method kResetCcf{
    .label = "|en|Clear Configuration Changed Flag|de|Löschen des Konfigurationsmerkers",
    .help = "|en|Clear the Configuration Changed Flag of the device. It has to be cleared manually.|de|Zurücksetzen des Konfigurationsmerkers (Configuration Changed Flag). Es muss vom Anwender manuell zurückgesetzt werden.",
    .class_flags = kResetCcfFlags,
};

}  // namespace
}  // namespace methods

namespace frame {

std::span<const MethodRow> MethodTable() {
  using methods::Body;
  using methods::Row;
  using methods::kSends;
  using methods::kNoStatusBytes;
  using methods::kSendsWithoutReaction;
  namespace m = methods;
  static constexpr MethodRow kRows[] = {
      //  method                                  attributes                  body
      Row("meth_is_online",                                                   Body<m::MethIsOnline, kNoStatusBytes>),
      Row("pre_edit_temperature_units_edit",                                  Body<m::PreEditTemperatureUnitsEdit, kNoStatusBytes>),
      Row("meth_synchronise_temperature_units",                               Body<m::SynchroniseTemperatureUnits, kNoStatusBytes>),
      Row("rewrite_AllDependingVariables",                                    Body<m::RewriteAllDependingVariables, kNoStatusBytes>),
      Row("pre_edit_empty_calibration",         m::kEmptyCalibration,         Body<m::PreEditEmptyCalibration, kSends>),
      Row("post_edit_empty_calibration",        m::kEmptyCalibration,         Body<m::PostEditEmptyCalibration, kSends>),
      Row("pre_edit_full_calibration",          m::kFullCalibration,          Body<m::PreEditFullCalibration, kSends>),
      Row("post_edit_full_calibration",         m::kFullCalibration,          Body<m::PostEditFullCalibration, kSends>),
      Row("switch_simulation",                  m::kSwitchSimulation,         Body<m::SwitchSimulation, kSends>),
      Row("linearisation_mode_meth",            m::kLinearisationMode,        Body<m::LinearisationMode, kSends>),
      Row("security_locking_meth",              m::kSecurityLocking,          Body<m::SecurityLocking, kSends>),
      Row("simulation_abort_message",           m::kSimulationAbortMessage,   Body<m::SimulationAbortMessage, kNoStatusBytes>),
      Row("sim_level",                          m::kSimLevel,                 Body<m::SimLevel, kSends>),
      Row("sim_volume",                         m::kSimVolume,                Body<m::SimVolume, kSends>),
      Row("sim_current",                        m::kSimCurrent,               Body<m::SimCurrent, kSends>),
      Row("abort_dynamic",                      m::kAbortDynamic,             Body<m::AbortDynamic, kSendsWithoutReaction>),
      Row("last_diag_meth",                     m::kLastDiagnostic,           Body<m::LastDiagnostic, kSends>),
      Row("temp_value_min_meth",                m::kTemperatureMin,           Body<m::TemperatureMin, kSends>),
      Row("temp_value_max_meth",                m::kTemperatureMax,           Body<m::TemperatureMax, kSends>),
      Row("__KTX__ResetCCFMethod",              m::kResetCcf,                 Body<m::ResetConfigurationChangedFlag, kSends>),
      Row("__KTX__post_download",                                             Body<m::PostDownload, kNoStatusBytes>),
      Row("__KTX__pre_download",                                              Body<m::PreDownload, kNoStatusBytes>),
  };
  return kRows;
}

}  // namespace frame
