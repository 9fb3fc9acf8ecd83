// The identification and configuration variables the universal and common-practice
// commands carry: maker, model, revisions, signaling and flags, device id, polling
// address, tag, message, descriptor, date, write protection, distributor, final
// assembly number, preamble counts and burst settings.
#pragma once

#include <cstdint>

#include "variables/description.h"
#include "variables/standard_code_tables.h"

namespace variables {

// ---- enumerations of their own ----

inline constexpr Entry kManufacturerIdEntries[] = {
    // value description                   help
    {94,     "Oskarnel|kt|.b.Oskarnel.e.", ""},
};

inline constexpr Entry kDeviceTypeEntries[] = {
    // value description  help
    {8,      "ZLM47",     ""},
};

inline constexpr Entry kBurstCommandNumberEntries[] = {
    // value description                                                                                  help
    {1,      "PV|fr|Variable principale|de|Hauptvariable|kt|.b.PV.e.",                                    ""},
    {2,      "% range/current|fr|% échelle & courant|de|% Meßspanne/Strom|kt|% rennzi/dennryuu",          ""},
    {3,      "Process vars/crnt|fr|Var proc/courant|de|Proz.variab/Strom|kt|purosesu bariaburu/dennryuu", ""},
};

inline constexpr Entry kBurstModeSelectEntries[] = {
    // value description                         help
    {1,      "On|fr|Marche|de|Ein|kt|.b.On.e.",  ""},
    {0,      "Off|fr|Arrêt|de|Aus|kt|.b.Off.e.", ""},
};

// ---- values whose descriptions are copied from a code table, in the order they are added ----

inline constexpr std::int32_t kPhysicalSignalingCodeValues[] = {0, 1, 2};
inline constexpr std::int32_t kDeviceFlagsBits[] = {1, 2, 4};
inline constexpr std::int32_t kWriteProtectValues[] = {0, 1, 250, 251, 252, 253};
// Every manufacturer code the table knows.
inline constexpr auto kCompanyIdentificationCodeValues = ValuesOf(kCompanyIdentificationCodeEntries);

// ---- the variables ----

inline constexpr Variable kManufacturerId{
    .name = "manufacturer_id",
    .label = "Manufacturer|fr|Fabricant|de|Hersteller|kt|me-ka-",
    .help = "Manufacturer Identification Code- References a specific manufacturer, which is usually a company name, that is responsible for the manufacture of this Field Device.",
    .classes = {kHart},   .handling = Handling::Read,      .type = Enumerated(1),   .entries = kManufacturerIdEntries};

inline constexpr Variable kDeviceType{
    .name = "device_type",
    .label = "Model|fr|Type d'instrument|de|Gerätetyp|kt|moderu",
    .help = "Model- References the type of Field Device, usually an advertised model number, that is unique to a single manufacturer.",
    .classes = {kHart},   .handling = Handling::Read,      .type = Enumerated(1),   .entries = kDeviceTypeEntries};

inline constexpr Variable kRequestPreambles{
    .name = "request_preambles",
    .label = "Num req preams|fr|Nbr préamb requis|de|Anz.ben.Einleit.|kt|puriannburusuu",
    .help = "Number of Request Preambles- Number of Preambles required from the Host request by the Field Device.",
    .classes = {kHart},   .handling = Handling::Read,      .type = Unsigned(1),     .minimum = Int16(2), .maximum = Int16(20)};

inline constexpr Variable kUniversalRevision{
    .name = "universal_revision",
    .label = "Universal rev|fr|Indice universel|de|Universal Rev.|kt|yuniba-saru rebizyonn",
    .help = "Universal Revision- Revision of the Universal Device Description, that the Field Device conforms to.",
    .classes = {kHart},   .handling = Handling::Read,      .type = Unsigned(1),     .maximum = Int16(253)};

inline constexpr Variable kTransmitterRevision{
    .name = "transmitter_revision",
    .label = "Fld dev rev|fr|Indice instrument|de|Feldgeräte Rev.|kt|fwi-rudodebaisu rebizyonn",
    .help = "Field Device Revision- Revision of the Field Device Specific Device Description, that the Field Device conforms to.",
    .classes = {kHart},   .handling = Handling::Read,      .type = Unsigned(1),     .maximum = Int16(253)};

inline constexpr Variable kSoftwareRevision{
    .name = "software_revision",
    .label = "Software rev|fr|Indice logiciel|de|Software Rev.|kt|sohutowhea rebizyonn",
    .help = "Field Device Software Revision- This revision corresponds to the software or firmware, that is embedded in the Field Device.",
    .classes = {kDevice}, .handling = Handling::Read,      .type = Unsigned(1),     .maximum = Int16(253)};

inline constexpr Variable kHardwareRevision{
    .name = "hardware_revision",
    .label = "Hardware rev|fr|Indice matériel|de|Hardware Rev.|kt|ha-dowhea rebizyonn",
    .help = "Hardware Revision- Revision that corresponds to the electronics hardware of the Field Device.|fr|Indice matériel- Indice de révision du module électronique de l'instrument.|de|Hardware Revision- Revisionsstand der Elektronikbauteile des Feldgerätes.|kt|ha-dowhea rebizyonn - fwi-rudodebaisuno erekutoronikusu ha-dowheano rebizyonndesu.",
    .classes = {kDevice}, .handling = Handling::Read,      .type = Unsigned(1)};

inline constexpr Variable kPhysicalSignalingCode{
    .name = "physical_signaling_code",
    .label = "Physicl signl code|fr|Code signal phys|de|Code phys.Sign.|kt|fwizikaru sigunaru ko-do",
    .help = "Physical Signaling Code- The Physical Signaling Code describes the type of Physical Layer that has been implemented in the hardware that is responsible for the HART Communication port.",
    .classes = {kDevice}, .handling = Handling::Read,      .type = Enumerated(1),   .copied_from = "physical_signaling_codes", .copied_values = kPhysicalSignalingCodeValues};

inline constexpr Variable kDeviceFlags{
    .name = "device_flags",
    .label = "Dev flags|fr|Fanions instrument|de|Gerätekennzeichen|kt|debaisu sirusi",
    .help = "Field Device Flags- Describes special features of the Field Device that affect the Data Link Layer.",
    .classes = {kHart},   .handling = Handling::Read,      .type = BitEnumerated(), .copied_from = "flag_assignment", .copied_values = kDeviceFlagsBits};

inline constexpr Variable kDeviceId{
    .name = "device_id",
    .label = "Dev id|fr|Id instrument|de|Gerätebezeichnung|kt|debaisu .b.ID.e.",
    .help = "Field Device Identification- Uniquely identifies the Field Device when combined with the Manufacturer Identification and Device Type. Therefore, this variable cannot be modified by the Host user.",
    .classes = {kHart},   .handling = Handling::Read,      .type = Unsigned(3)};

inline constexpr Variable kPollingAddress{
    .name = "polling_address",
    .label = "Poll addr|fr|Adresse|de|Aufrufadresse|kt|po-ru adoresu",
    .help = "Polling Address- Address used by the Host to identify a Field Device, and changeable by the User to control: the Multidrop Mode for Analog Output 1), and the Analog Output Fixed Mode of Analog Output 1).",
    .classes = {kHart},   .handling = Handling::Write,     .type = Unsigned(1),     .maximum = Int16(15)};

inline constexpr Variable kTag{
    .name = "tag",
    .label = "SET TAG NUMBER|049MESSTELLE",
    .help = "Tag- Text that is associated with the Field Device installation. This text can be used by the user in any way. A recommended use is as a unique label to a plant that correlates to a Field Device label: a plant drawing, or on a Control System. This variable is also used as a type of data link layer address handle.",
    .classes = {kDevice}, .handling = Handling::ReadWrite, .type = PackedAscii(8)};

inline constexpr Variable kMessage{
    .name = "message",
    .label = "Message|fr|Message|de|Nachricht|kt|meltuse-zi",
    .help = "Message- Text that is associated with the Field Device. This text can be used by the user in any way. There is no recommended use.",
    .classes = {kDevice}, .handling = Handling::NotSet,    .type = PackedAscii(32)};

inline constexpr Variable kDescriptor{
    .name = "descriptor",
    .label = "Descriptor|fr|Descripteur|de|Beschreibung|kt|kizyutu",
    .help = "Descriptor- Text that is associated with the Field Device. This text can be used by the user in any way. There is no specific recommended use.",
    .classes = {kDevice}, .handling = Handling::NotSet,    .type = PackedAscii(16)};

inline constexpr Variable kDate{
    .name = "date",
    .label = "Date|fr|Date|de|Datum|kt|hiduke",
    .help = "Date- Gregorian calendar date that is stored in the Field Device. This date can be used by the user in any way. There is no specific recommended use.",
    .classes = {kDevice}, .handling = Handling::NotSet,    .type = Date()};

inline constexpr Variable kWriteProtect{
    .name = "write_protect",
    .label = "Write protect|fr|Protect en écrit|de|Schreibgeschützt|kt|kakikomikinnsi",
    .help = "Write Protect Mode- Indicates whether variables can be written to the Field Device, or whether commands that cause actions, to be performed in the Field Device, can or cannot occur. Depending on the Field Device, this is a mode that is controllable by the user, either via the Field Device hardware or the HART Protocol.",
    .classes = {kDevice}, .handling = Handling::Read,      .type = Enumerated(1),   .copied_from = "write_protect_code", .copied_values = kWriteProtectValues};

inline constexpr Variable kPrivateLabelDistributor{
    .name = "private_label_distributor",
    .label = "Distributor|fr|Distributeur|de|Vertreiber|kt|dhisutoribyu-ta-",
    .help = "Private Label Distributor- References the company that is responsible for the distribution of this Field Device to customers.",
    .classes = {kDevice}, .handling = Handling::Read,      .type = Enumerated(1),   .copied_from = "company_identification_code", .copied_values = kCompanyIdentificationCodeValues};

inline constexpr Variable kFinalAssemblyNumber{
    .name = "final_assembly_number",
    .label = "Final asmbly num|fr|Numéro ens final|de|Werknummer|kt|seizoubanngou",
    .help = "Final Assembly Number- Number that is used for identification purposes, and is associated with the overall Field Device.",
    .classes = {kDevice}, .handling = Handling::NotSet,    .type = Unsigned(3),     .display_format = "6u", .edit_format = "6u"};

inline constexpr Variable kResponsePreambles{
    .name = "response_preambles",
    .label = "Num resp preams|fr|Nbre préamb req|de|Anz.Antw.Einl.|kt|puriannburusuu",
    .help = "Number of Response Preambles- Number of Preambles to be sent in the response message from the Field Device to the Host.",
    .classes = {kHart},   .handling = Handling::Write,     .type = Unsigned(1)};

inline constexpr Variable kBurstCommandNumber{
    .name = "burst_command_number",
    .label = "Burst option|fr|Option rafale|de|Burst-Option|kt|ba-suto opusyonn",
    .help = "Burst Option- Selects the variable(s) that will be Bursted if Burst Mode is enabled.",
    .classes = {kHart},   .handling = Handling::Write,     .type = Enumerated(1),   .entries = kBurstCommandNumberEntries};

inline constexpr Variable kBurstModeSelect{
    .name = "burst_mode_select",
    .label = "Burst mode|fr|Mode rafale|de|Burst-Betriebsart|kt|ba-sutomo-do",
    .help = "Burst Mode Select- Selects the mode for the Burst Mode functionality. If Burst is enabled the Field Device will generate HART messages on the Link without individual requests from the Host.",
    .classes = {kHart},   .handling = Handling::Write,     .type = Enumerated(1),   .entries = kBurstModeSelectEntries};

}  // namespace variables
