// The status information of the HART replies: the command response code, the
// communication error summary, the field device status byte and the device's own
// two status bytes with their diagnostic texts.
#pragma once

#include <string_view>

#include "variables/description.h"

namespace variables {

// ---- command response code ----

inline constexpr Entry kResponseCodeEntries[] = {
    // value description                              help
    {0,      "Success|fr|Succès|de|Erfolg|kt|seikou", ""},
};

inline constexpr Variable kResponseCode{
    .name = "response_code",
    .help = "Command Specific Response Code- Data that is returned in the Field Device response, that indicates the relative success of the Command sent in the Host request. This information may relate to the Data of the Host request or to the command itself.",
    .classes = {kLocal, kDiagnostic}, .handling = Handling::NotSet, .type = Enumerated(1), .entries = kResponseCodeEntries};

// ---- communication error summary ----

inline constexpr Bit kCommStatusBits[] = {
    // bit description                                                                        status classes
    {2,    "Buffer overflow|fr|Débordement tampon|de|Pufferüberlauf|kt|baltufwa- o-ba-huro-", {0, 9}},
    {8,    "Longitudinal parity error|fr|Erreur parité longitudinale|de|Längsparitätsfehler", {0, 9}},
    {16,   "Framing error|fr|Erreur trame|de|Formfehler|kt|hure-mu era-",                     {0, 9}},
    {32,   "Overrun error|fr|Erreur cadence|de|Ueberlauffehler|kt|o-ba-rann era-",            {0, 9}},
    {64,   "Vertical parity error|fr|Erreur parité verticale|de|Vertikalparitätsfehl",        {0, 9}},
};

inline constexpr Variable kCommStatus{
    .name = "comm_status",
    .help = "Communications Error Summary- The Field Device has detected the following error condition while attempting to receive the Host request. Therefore the Command was not accepted, and the Host request caused no change to occur in the Field Device.",
    .classes = {kHart, kDynamic, kDiagnostic}, .handling = Handling::NotSet, .type = BitEnumerated(), .bits = kCommStatusBits};

// ---- field device status ----

// Output classes of the status bits: kind, flag 0, flag 1.
inline constexpr OutputClassRow kOutputKind0Flag1[] = {{0, false, true}};
inline constexpr OutputClassRow kOutputKind2Flag1[] = {{2, false, true}};
inline constexpr OutputClassRow kOutputKind2Flag0[] = {{2, true, false}};

// Descriptions of the field device status bits, by bit.
inline constexpr std::string_view kDeviceStatusBit1Text =
    "Process applied to the primary variable is outside the operating limits of the field device|fr|Variable primaire hors limites|de|Prozeß der Hauptvariablen ist außerhalb des Arbeitsbereiches des Feldgeräts|kt|purosesuno itizinyuuryokuga fwi-rudodebaisuno opere-thinngurimiltutowo koeteimasu";
inline constexpr std::string_view kDeviceStatusBit2Text =
    "Process applied to the non-primary variable is outside the operating limits of the field device|fr|Variable non primaire hors lim.|de|Prozeß der Nebenvariablen ist außerhalb des Arbeitsbereiches des Feldgeräts|kt|purosesuno itiziigainonyuuryokuga fwi-rudodebaisuno opere-thinngurimiltutowo koeteimasu";
inline constexpr std::string_view kDeviceStatusBit4Text =
    "Analog output 1 and its digital representation are outside the operating range limits, and not responding to input|fr|Var prim & sortie analog 1 sat|de|Analogausgang 1 und der digitale Wert sind außerhalb Meßbereich, keine Reaktion auf Eingangswert|kt|anarogusyuturyoku1to dezitaruhyouziga opere-thinngurennzirimiltutowo koeteimasu, nyuuryokuni outousimasenn";
inline constexpr std::string_view kDeviceStatusBit8Text =
    "Analog output 1 and its digital representation are in fixed mode, and not responsive to input changes|fr|Var prim & sortie analog 1 const|de|Analogausgang 1 und der digitale Wert sind auf Festwert, keine Uebereinstimmung mit Eingangswert|kt|anarogusyuturyoku1to dezitaruhyouziga koteimo-doni naltuteimasu, nyuuryokuga hennkasitemo outousimasenn";
inline constexpr std::string_view kDeviceStatusBit16Text =
    "Field device has more status available|fr|Il y a d'autres infos d'état|de|Feldgerät hat mehr Statusinformationen|kt|fwi-rudodebaisuniha madasute-tasuga nokoltuteimasu";
inline constexpr std::string_view kDeviceStatusBit32Text =
    "A reset or self test of the field device has occurred, or power has been removed and reapplied|fr|Démarrage initial|de|Feldgerät Kaltstart oder Selbsttest erfolgt, bzw.Energiezufuhr war unterbrochen|kt|fwi-rudodebaisuwo riseltutomataha seruhutesutosuruka, denngennwo irenaositekudasai";
inline constexpr std::string_view kDeviceStatusBit64Text =
    "A modification has been made to the configuration of the field device|fr|La configuration a changé|de|Feldgerät Konfiguration wurde verändert";
inline constexpr std::string_view kDeviceStatusBit128Text =
    "Field device has malfunctioned due to a hardware error or failure|fr|Mauvais fonctionnement instr.|de|Fehlfunktion Feldgerät: Gerätefehler oder Ausfall|kt|fwi-rudodebaisuha ha-dowheaera- mataha kosyounotame seizyounidousasimasenn";

inline constexpr Bit kDeviceStatusBits[] = {
    // bit description              status classes output classes
    {1,    kDeviceStatusBit1Text,   {},            kOutputKind0Flag1},
    {2,    kDeviceStatusBit2Text,   {},            kOutputKind0Flag1},
    {4,    kDeviceStatusBit4Text,   {},            kOutputKind2Flag1},
    {8,    kDeviceStatusBit8Text,   {},            kOutputKind2Flag0},
    {16,   kDeviceStatusBit16Text,  {13}},
    {32,   kDeviceStatusBit32Text,  {5}},
    {64,   kDeviceStatusBit64Text,  {5, 15}},
    {128,  kDeviceStatusBit128Text, {13}},
};

inline constexpr Variable kDeviceStatus{
    .name = "device_status",
    .label = "Device status|de|Gerätestatus",
    .help = "Field Device Status- Data indicating that the Field Device has detected condition(s) in the Field Device relating to: its hardware / the validity of a variable / its operating status / an internal process.",
    .classes = {kHart, kDynamic, kDiagnostic}, .handling = Handling::Read, .type = BitEnumerated(), .bits = kDeviceStatusBits};

// ---- the device's own status bytes ----

// Diagnostic texts as the device shows them: English, then German, each a fixed-width
// display text of three 21-character fields and a 15-character kind and number field.
// Every blank is part of the text. A bit the device does not use has both parts empty.
inline constexpr std::string_view kUnusedStatusBitText = "|049";
inline constexpr std::string_view kDiagnostic103Text =
    "INITIALIZATION       PLEASE WAIT                               WARNING NO. 103"
    "|049INITIALISIRUNG       BITTE WARTEN                              HINWEIS NR. 103";
inline constexpr std::string_view kDiagnostic106Text =
    "CHECKSUM ERROR       REFER TO OPERATING   MANUAL               ERROR   NO. 106"
    "|049PRUEFSUMMENFEHLER    SIEHE BETRIEBS-  ANLEITNG                 FEHLER  NR. 106";
inline constexpr std::string_view kDiagnostic116Text =
    "CHECKSUM ERROR       REFER TO OPERATING   MANUAL               ERROR   NO. 116"
    "|049PRUEFSUMMENFEHLER    SIEHE BETRIEBS-  ANLEITNG                 FEHLER  NR. 116";
inline constexpr std::string_view kDiagnostic204Text =
    "ACTUAL MEASUR.SIGNAL TOO HIGH             REFER TO MANUAL      ERROR   NO. 204"
    "|049AKTUELLES MESSIGNAL  ZU GROSS             S. BETRIBSANLEITUNG  FEHLER  NR. 204";
inline constexpr std::string_view kDiagnostic613Text =
    "OPERATING MODE       SIMULATION                                WARNING NO. 613"
    "|049BETRIEBSART          SIMULATION           S. BETRIBSANLEITUNG  FEHLER  NR. 613";
inline constexpr std::string_view kDiagnostic615Text =
    "INITIAL CAPACITANCE  TOO HIGH             REFER TO MANUAL      WARNING NO. 615"
    "|049ANFANGSKAPAZITAET    ZU GROSS             S. BETRIBSANLEITUNG  FEHLER  NR. 615";
inline constexpr std::string_view kDiagnostic616Text =
    "FINAL CAPACITANCE    TOO HIGH             REFER TO MANUAL      WARNING NO. 616"
    "|049ENDKAPAZITAET        ZU GROSS             S. BETRIBSANLEITUNG  FEHLER  NR. 616";
inline constexpr std::string_view kDiagnostic617Text =
    "CAPACIT. DIFFERENCE  TOO LOW              REFER TO MANUAL      WARNING NO. 617"
    "|049KAPAZITAETSDIFFERENZ ZU KLEIN             S. BETRIBSANLEITUNG  FEHLER  NR. 617";
inline constexpr std::string_view kDiagnostic618Text =
    "SENSITIVITY          TOO HIGH             REFER TO MANUAL      WARNING NO. 618"
    "|049EMPFINDLICKEIT       ZU GROSS             S. BETRIBSANLEITUNG  FEHLER  NR. 618";
inline constexpr std::string_view kDiagnostic620Text =
    "CURRENT OUT          OF RANGE             REFER TO MANUAL      WARNING NO. 620"
    "|049STROM AUSSERHALB     NENNBEREICH          S. BETRIBSANLEITUNG  HINWEIS NR. 620";

inline constexpr Bit kXmtrSpecificStatus0Bits[] = {
    // bit description           status classes
    {128,  kDiagnostic103Text,   {1, 8}},
    {64,   kDiagnostic106Text,   {0}},
    {32,   kDiagnostic116Text,   {0}},
    {16,   kUnusedStatusBitText, {15}},
    {8,    kDiagnostic204Text,   {0}},
    {4,    kUnusedStatusBitText, {15}},
    {2,    kUnusedStatusBitText, {15}},
    {1,    kUnusedStatusBitText, {15}},
};

inline constexpr Variable kXmtrSpecificStatus0{
    .name = "xmtr_specific_status_0",
    .label = "Status group 1|fr|Groupe états 1|de|Zustandsgruppe 1|kt|sute-tasu guru-pu1",
    .help = "Field Device Specific Status Byte 1- Data that has Field Device status information relating to: failures / warnings / status of process's.|fr|Octet d'état d'instrument 1- Octet contenant des informations d'état relatives à des défaillances / des avertissements / des procédés.|de|Feldgerätspezifischer Zustand Byte 1- Daten über feldgerätespezifische Informationen wie: Ausfall / Warnungen / Prozeßzustand.|kt|fwi-rudodebaisu supesifwiltuku sute-tasu baito 1 - kosyou / keikoku / purosesuno sute-tasuni kannrennsuru fwi-rudodebaisu zyouhouno de-tadesu.",
    .classes = {kDevice, kDiagnostic, kDynamic}, .handling = Handling::Read, .type = BitEnumerated(), .bits = kXmtrSpecificStatus0Bits};

inline constexpr Bit kXmtrSpecificStatus1Bits[] = {
    // bit description           status classes
    {128,  kUnusedStatusBitText, {15}},
    {64,   kDiagnostic620Text,   {0}},
    {32,   kDiagnostic618Text,   {0}},
    {16,   kDiagnostic613Text,   {0}},
    {8,    kDiagnostic616Text,   {0}},
    {4,    kDiagnostic615Text,   {0}},
    {2,    kDiagnostic617Text,   {0}},
    {1,    kUnusedStatusBitText, {15}},
};

inline constexpr Variable kXmtrSpecificStatus1{
    .name = "xmtr_specific_status_1",
    .label = "Status group 2|fr|Groupe états 2|de|Zustandsgruppe 2|kt|sute-tasu guru-pu2",
    .help = "Field Device Specific Status Byte 2- Data that has Field Device status information relating to: failures / warnings / status of process's.|fr|Octet d'état d'instrument 2- Octet contenant des informations d'état relatives à des défaillances / des avertissements / des procédés.|de|Feldgerätspezifischer Zustand Byte 2- Daten über feldgerätespezifische Informationen wie: Ausfall / Warnungen / Prozeßzustand.|kt|fwi-rudodebaisu supesifwiltuku sute-tasu baito 2 - kosyou / keikoku / purosesuno sute-tasuni kannrennsuru fwi-rudodebaisu zyouhouno de-tadesu.",
    .classes = {kDevice, kDiagnostic, kDynamic}, .handling = Handling::Read, .type = BitEnumerated(), .bits = kXmtrSpecificStatus1Bits};

}  // namespace variables
