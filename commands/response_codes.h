// The response codes of the device's commands: each distinct code once, with
// its type and full description (English first, then the translations behind
// their markers), and the sets of codes the commands list, in the order the
// host receives them (ascending value).
#pragma once

#include "commands/description.h"

namespace commands {

inline constexpr ResponseCodeRow kNoSpecificError{
    0, ResponseCodeType::Success,
    "No specific error" "|fr|Pas d'erreur spécifique" "|de|Kein spez.Fehler" "|kt|tokuteino era-ha arimasenn"};
inline constexpr ResponseCodeRow kInvalidSelection{
    2, ResponseCodeType::DataEntryError,
    "Invalid selection" "|fr|Mauvaise sélection" "|de|Ungültige Wahl" "|kt|mukouna senntakudesu"};
inline constexpr ResponseCodeRow kValueWasTooHigh{
    3, ResponseCodeType::DataEntryError,
    "Value was too high" "|fr|Val trop haute" "|de|Wert war zu hoch" "|kt|suutiga takasugimasu"};
inline constexpr ResponseCodeRow kValueWasTooLow{
    4, ResponseCodeType::DataEntryError,
    "Value was too low" "|fr|Val trop basse" "|de|Wert w.z.niedrig" "|kt|suutiga hikusugimasu"};
inline constexpr ResponseCodeRow kTooFewDataBytesReceived{
    5, ResponseCodeType::MiscError,
    "Too few data bytes received" "|fr|Trop peu d'octets reçus" "|de|Zu wenig Datenbytes empfang" "|kt|tadasiku tuusinnsaremasenndesita"};
inline constexpr ResponseCodeRow kFieldDeviceSpecificError{
    6, ResponseCodeType::MiscError,
    "Field device specific error" "|fr|Erreur spécifique instrument" "|de|Feldgeräte-spez.Fehler" "|kt|fwi-rudodebaisu era-"};
inline constexpr ResponseCodeRow kInWriteProtectMode{
    7, ResponseCodeType::ModeError,
    "In write protect mode" "|fr|En mode protection d'écriture" "|de|Schreibschutz aktiv" "|kt|kakikomikinnsi mo-do"};
inline constexpr ResponseCodeRow kSetToNearestPossibleValue{
    8, ResponseCodeType::DataEntryWarning,
    "Set to nearest possible value" "|fr|Prend la plus proche val possible" "|de|Auf nächstmögl.Wert gesetzt" "|kt|tikai ataini seltutosimasu"};
inline constexpr ResponseCodeRow kUpdateFail{
    8, ResponseCodeType::MiscWarning,
    "Update fail" "|fr|La mise à jour a échoué" "|de|Fehlerbehebung" "|kt|altupude-toni siltupaisimasita"};
inline constexpr ResponseCodeRow kUpdateInProgress{
    8, ResponseCodeType::MiscWarning,
    "Update In progress" "|fr|Mise à jour en cours" "|de|Aktualis.in Arbeit" "|kt|altupude-to ziltukoutyuudesu"};
inline constexpr ResponseCodeRow kSetToNearestPossibleValueEnglishOnly{
    8, ResponseCodeType::MiscWarning,
    "Set to nearest possible value"};
inline constexpr ResponseCodeRow kInvalidValueSelection{
    9, ResponseCodeType::DataEntryError,
    "Invalid value selection"};
inline constexpr ResponseCodeRow kInMultidropMode{
    11, ResponseCodeType::ModeError,
    "In multidrop mode" "|fr|En mode multipoint" "|de|Multikommunikat." "|kt|marutidoroltupu mo-doni naltuteimasu"};
inline constexpr ResponseCodeRow kAccessRestricted{
    16, ResponseCodeType::ModeError,
    "Access restricted" "|fr|Accès limité" "|de|Zugriff eingeschr" "|kt|siyouseigennsareteimasu"};

// Commands 0 read_unique_identifier, 12 read_message, 13 read_tag_descriptor_date,
// 14 read_pv_sensor_info, 15 read_pv_output_info, 16 read_final_assembly_number,
// 42 perform_master_reset.
inline constexpr ResponseCodeRow kReadCodes[] = {
    kNoSpecificError,
    kFieldDeviceSpecificError,
    kAccessRestricted,
};

// Commands 1 read_pv, 2 read_pv_current_and_percent_range, 3 read_dynamic_variables_and_pv_current.
inline constexpr ResponseCodeRow kReadDynamicCodes[] = {
    kNoSpecificError,
    kFieldDeviceSpecificError,
    kUpdateFail,
    kAccessRestricted,
};

// Command 11 read_unique_identifier_with_tag.
inline constexpr ResponseCodeRow kReadWithTagCodes[] = {
    kNoSpecificError,
    kTooFewDataBytesReceived,
    kFieldDeviceSpecificError,
    kAccessRestricted,
};

// Commands 17 write_message, 18 write_tag_descriptor_date, 19 write_final_assembly_number.
inline constexpr ResponseCodeRow kWriteCodes[] = {
    kNoSpecificError,
    kTooFewDataBytesReceived,
    kFieldDeviceSpecificError,
    kInWriteProtectMode,
    kAccessRestricted,
};

// Commands 6 write_polling_address, 44 write_pv_units, 108 write_burst_command_number,
// 109 burst_mode_control.
inline constexpr ResponseCodeRow kWriteSelectionCodes[] = {
    kNoSpecificError,
    kInvalidSelection,
    kTooFewDataBytesReceived,
    kFieldDeviceSpecificError,
    kInWriteProtectMode,
    kAccessRestricted,
};

// Command 59 write_number_of_response_preambles.
inline constexpr ResponseCodeRow kWriteRangeCodes[] = {
    kNoSpecificError,
    kValueWasTooHigh,
    kValueWasTooLow,
    kTooFewDataBytesReceived,
    kFieldDeviceSpecificError,
    kInWriteProtectMode,
    kAccessRestricted,
};

// Command 34 write_pv_damping_value.
inline constexpr ResponseCodeRow kWriteNearestValueCodes[] = {
    kNoSpecificError,
    kValueWasTooHigh,
    kValueWasTooLow,
    kTooFewDataBytesReceived,
    kFieldDeviceSpecificError,
    kInWriteProtectMode,
    kSetToNearestPossibleValue,
    kAccessRestricted,
};

// Command 40 enter_exit_fixed_pv_current_mode.
inline constexpr ResponseCodeRow kFixedCurrentCodes[] = {
    kNoSpecificError,
    kValueWasTooHigh,
    kValueWasTooLow,
    kTooFewDataBytesReceived,
    kFieldDeviceSpecificError,
    kInWriteProtectMode,
    kInMultidropMode,
    kAccessRestricted,
};

// Command 38 reset_configuration_change_flag.
inline constexpr ResponseCodeRow kResetFlagCodes[] = {
    kNoSpecificError,
    kFieldDeviceSpecificError,
    kInWriteProtectMode,
    kAccessRestricted,
};

// Command 48 read_additional_transmitter_status.
inline constexpr ResponseCodeRow kAdditionalStatusCodes[] = {
    kNoSpecificError,
    kFieldDeviceSpecificError,
    kUpdateInProgress,
    kAccessRestricted,
};

// Command 142 read_display_format.
inline constexpr ResponseCodeRow kDisplayFormatCodes[] = {
    kNoSpecificError,
    kInvalidSelection,
    kTooFewDataBytesReceived,
};

// Command 144 read_unit_parameter.
inline constexpr ResponseCodeRow kReadParameterCodes[] = {
    kNoSpecificError,
    kInvalidSelection,
    kTooFewDataBytesReceived,
};

// Command 145 write_unit_parameter.
inline constexpr ResponseCodeRow kWriteParameterCodes[] = {
    kNoSpecificError,
    kInvalidSelection,
    kValueWasTooHigh,
    kValueWasTooLow,
    kTooFewDataBytesReceived,
    kInWriteProtectMode,
    kSetToNearestPossibleValueEnglishOnly,
    kInvalidValueSelection,
    kAccessRestricted,
};

}  // namespace commands
