// The sixteen code tables of the standard HART libraries (Part 2.3, Table 1):
// enumerated variables of one byte without label, help or handling flags, each
// holding one HART common table. Entries are in ascending order of value; the
// largest value is computed from them.
//
// Texts: where the spec quotes a text in full (all its language segments),
// it is carried in full; elsewhere only the English text the spec gives is
// carried (the libraries' other segments are not at hand; Part 2.3 makes the
// English text the binding part). An entry's help is "" where the table has no
// help texts, and also where the library has one that the spec does not give;
// the comment above each table says which.
//
// Five tables lend their descriptions to other variables (Part 2.3, rule 1):
// transfer_function_code, physical_signaling_codes, flag_assignment,
// write_protect_code and company_identification_code.
#pragma once

#include "variables/description.h"

namespace variables {

// Unique device type codes; no help texts.
inline constexpr Entry kUniqueDeviceTypeCodeEntries[] = {
    // value description                                     help
    {0,      "ASCII Term|fr|Term ASCII|kt|.b.ASCII Term.e.", ""},
    {253,    "Spcl|fr|Spécial|de|Sonder|kt|supesyaru",       ""},
    {254,    "Expansion",                                    ""},
};
inline constexpr Variable kUniqueDeviceTypeCode{
    .name = "unique_device_type_code", .classes = {kHart}, .type = Enumerated(1), .entries = kUniqueDeviceTypeCodeEntries};

// Model codes of one manufacturer; no help texts.
inline constexpr Entry kRosemountModelCodeEntries[] = {
    // value description     help
    {1,      "3051",         ""},
    {2,      "3044 Temp",    ""},
    {3,      "1151",         ""},
    {4,      "Magmeter",     ""},
    {5,      "2001|kt|2001", ""},
    {6,      "3051C",        ""},
    {11,     "3001L HTG",    ""},
    {12,     "Mag HS",       ""},
    {13,     "3044C Temp",   ""},
    {14,     "3001C HTG",    ""},
    {15,     "3051C LP",     ""},
    {16,     "Vortex",       ""},
    {17,     "3201 SAM",     ""},
    {18,     "1152",         ""},
    {19,     "3202 SAM",     ""},
    {20,     "3001S HTG",    ""},
};
inline constexpr Variable kRosemountModelCode{
    .name = "rosemount_model_code", .classes = {kLocal}, .type = Enumerated(1), .entries = kRosemountModelCodeEntries};

// Model codes of one manufacturer; no help texts.
inline constexpr Entry kRosemountAnalyticalModelCodeEntries[] = {
    // value description  help
    {6,      "2081 pH",   ""},
    {7,      "2081 Cond", ""},
    {10,     "2054 pH",   ""},
    {11,     "2054 Cond", ""},
};
inline constexpr Variable kRosemountAnalyticalModelCode{
    .name = "rosemount_analytical_model_code", .classes = {kLocal}, .type = Enumerated(1), .entries = kRosemountAnalyticalModelCodeEntries};

// Model codes of one manufacturer; no help texts.
inline constexpr Entry kKayrayModelCodeEntries[] = {
    // value description        help
    {8,      "4050",            ""},
    {9,      "3680 Dens",       ""},
    {15,     "3280 Steam qual", ""},
};
inline constexpr Variable kKayrayModelCode{
    .name = "kayray_model_code", .classes = {kLocal}, .type = Enumerated(1), .entries = kKayrayModelCodeEntries};

// Model codes of one manufacturer; no help texts.
inline constexpr Entry kMicroMotionModelCodeEntries[] = {
    // value description      help
    {7,      "9712 Mass flo", ""},
    {21,     "9739 Mass flo", ""},
};
inline constexpr Variable kMicroMotionModelCode{
    .name = "micro_motion_model_code", .classes = {kLocal}, .type = Enumerated(1), .entries = kMicroMotionModelCodeEntries};

// Engineering unit codes: the description is the unit symbol, the help its full name.
// Every entry but 250 to 253 has a help text in the library; the spec gives only that of 1
// (in full) and the start of that of 153 ("Picofarads..."), so all others are "" here.
// "inH20" (with a zero) in the French segment of 1 is as the spec quotes it.
inline constexpr Entry kUnitsCodeEntries[] = {
    // value description                                                 help
    {1,      "inH2O|fr|inH20|kt|.b.inH2O.e.",                            "Inches of Water at 68 Degrees Fahrenheit|fr|Pouces d'eau à 20°C (68°F)|de|Inch Wassersäule bei 20°C (68°F)|kt|innti suityuu .b.at 68 deg .e.fwa-rennhaito"},
    {2,      "inHg",                                                     ""},
    {3,      "ftH2O",                                                    ""},
    {4,      "mmH2O",                                                    ""},
    {5,      "mmHg",                                                     ""},
    {6,      "psi",                                                      ""},
    {7,      "bar",                                                      ""},
    {8,      "mbar",                                                     ""},
    {9,      "g/Sqcm",                                                   ""},
    {10,     "kg/Sqcm",                                                  ""},
    {11,     "Pa",                                                       ""},
    {12,     "kPa",                                                      ""},
    {13,     "torr",                                                     ""},
    {14,     "atm",                                                      ""},
    {15,     "Cuft/min",                                                 ""},
    {16,     "gal/min",                                                  ""},
    {17,     "L/min",                                                    ""},
    {18,     "Impgal/min",                                               ""},
    {19,     "Cum/h",                                                    ""},
    {20,     "ft/s",                                                     ""},
    {21,     "m/s",                                                      ""},
    {22,     "gal/s",                                                    ""},
    {23,     "Mgal/d",                                                   ""},
    {24,     "L/s",                                                      ""},
    {25,     "ML/d",                                                     ""},
    {26,     "Cuft/s",                                                   ""},
    {27,     "Cuft/d",                                                   ""},
    {28,     "Cum/s",                                                    ""},
    {29,     "Cum/d",                                                    ""},
    {30,     "Impgal/h",                                                 ""},
    {31,     "Impgal/d",                                                 ""},
    {32,     "degC",                                                     ""},
    {33,     "degF",                                                     ""},
    {34,     "degR",                                                     ""},
    {35,     "Kelvin",                                                   ""},
    {36,     "mV",                                                       ""},
    {37,     "ohm",                                                      ""},
    {38,     "Hz",                                                       ""},
    {39,     "mA",                                                       ""},
    {40,     "gal",                                                      ""},
    {41,     "L",                                                        ""},
    {42,     "Impgal",                                                   ""},
    {43,     "Cum",                                                      ""},
    {44,     "ft",                                                       ""},
    {45,     "m",                                                        ""},
    {46,     "bbl",                                                      ""},
    {47,     "in",                                                       ""},
    {48,     "cm",                                                       ""},
    {49,     "mm",                                                       ""},
    {50,     "min",                                                      ""},
    {51,     "s",                                                        ""},
    {52,     "h",                                                        ""},
    {53,     "d",                                                        ""},
    {54,     "cSt",                                                      ""},
    {55,     "cP",                                                       ""},
    {56,     "uMho",                                                     ""},
    {57,     "%",                                                        ""},
    {58,     "V",                                                        ""},
    {59,     "pH",                                                       ""},
    {60,     "g",                                                        ""},
    {61,     "kg",                                                       ""},
    {62,     "MetTon",                                                   ""},
    {63,     "lb",                                                       ""},
    {64,     "STon",                                                     ""},
    {65,     "LTon",                                                     ""},
    {70,     "g/s",                                                      ""},
    {71,     "g/min",                                                    ""},
    {72,     "g/h",                                                      ""},
    {73,     "kg/s",                                                     ""},
    {74,     "kg/min",                                                   ""},
    {75,     "kg/h",                                                     ""},
    {76,     "kg/d",                                                     ""},
    {77,     "MetTon/min",                                               ""},
    {78,     "MetTon/h",                                                 ""},
    {79,     "MetTon/d",                                                 ""},
    {80,     "lb/s",                                                     ""},
    {81,     "lb/min",                                                   ""},
    {82,     "lb/h",                                                     ""},
    {83,     "lb/d",                                                     ""},
    {84,     "STon/min",                                                 ""},
    {85,     "STon/h",                                                   ""},
    {86,     "STon/d",                                                   ""},
    {87,     "LTon/h",                                                   ""},
    {88,     "LTon/d",                                                   ""},
    {90,     "SGU",                                                      ""},
    {91,     "g/Cucm",                                                   ""},
    {92,     "kg/Cum",                                                   ""},
    {93,     "lb/gal",                                                   ""},
    {94,     "lb/Cuft",                                                  ""},
    {95,     "g/mL",                                                     ""},
    {96,     "kg/L",                                                     ""},
    {97,     "g/L",                                                      ""},
    {98,     "lb/Cuin",                                                  ""},
    {99,     "STon/Cuyd",                                                ""},
    {100,    "degTwad",                                                  ""},
    {101,    "degBrix",                                                  ""},
    {102,    "degBaum hv",                                               ""},
    {103,    "degBaum lt",                                               ""},
    {104,    "degAPI",                                                   ""},
    {105,    "% sol-wt",                                                 ""},
    {106,    "% sol-vol",                                                ""},
    {107,    "degBall",                                                  ""},
    {108,    "proof/vol",                                                ""},
    {109,    "proof/mass",                                               ""},
    {110,    "bush",                                                     ""},
    {111,    "Cuyd",                                                     ""},
    {112,    "Cuft",                                                     ""},
    {113,    "Cuin",                                                     ""},
    {120,    "m/h",                                                      ""},
    {130,    "Cuft/h",                                                   ""},
    {131,    "Cum/min",                                                  ""},
    {132,    "bbl/s",                                                    ""},
    {133,    "bbl/min",                                                  ""},
    {134,    "bbl/h",                                                    ""},
    {135,    "bbl/d",                                                    ""},
    {136,    "gal/h",                                                    ""},
    {137,    "Impgal/s",                                                 ""},
    {138,    "L/h",                                                      ""},
    {150,    "% Stm Qual",                                               ""},
    {151,    "ft.in16",                                                  ""},
    {152,    "Cuft/lb",                                                  ""},
    {153,    "pF",                                                       ""},
    {160,    "% plato",                                                  ""},
    {235,    "gal/d",                                                    ""},
    {236,    "hL",                                                       ""},
    {237,    "MPa",                                                      ""},
    {238,    "inH2O @4DegC",                                             ""},
    {239,    "mmH2O @4DegC",                                             ""},
    {250,    "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai", ""},
    {251,    "None|fr|Néant|de|Kein|kt|nasi",                            ""},
    {252,    "Unknown|fr|Inconnu|de|Unbekannt|kt|mikakuninn",            ""},
    {253,    "Spcl|fr|Spécial|de|Sonder|kt|supesyaru",                   ""},
};
inline constexpr Variable kUnitsCode{
    .name = "units_code", .classes = {kLocal}, .type = Enumerated(1), .entries = kUnitsCodeEntries};

// Transfer function codes; every entry but 250 to 253 has a help text (entry 0 in full, the
// others in English only).
inline constexpr Entry kTransferFunctionCodeEntries[] = {
    // value description                                                 help
    {0,      "Linear|fr|Linéaire|de|Linear|kt|rinia",                    "Linear|fr|Linéaire|kt|rinia"},
    {1,      "Sq root",                                                  "Square root"},
    {2,      "Sq root to 3rd powr",                                      "Square Root to the Third Power"},
    {3,      "Sq root to 5th powr",                                      "Square Root to the Fifth Power"},
    {4,      "Spcl curve",                                               "Special curve"},
    {231,    "Sq root+ spcl curve",                                      "Square Root Plus Special Curve"},
    {232,    "Sq R to 3rd P+SCurv",                                      "Square Root to the Third Power Plus Special Curve"},
    {233,    "Sq R to 5th P+SC",                                         "Square Root to the Fifth Power Plus Special Curve"},
    {250,    "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai", ""},
    {251,    "None|fr|Néant|de|Kein|kt|nasi",                            ""},
    {252,    "Unknown|fr|Inconnu|de|Unbekannt|kt|mikakuninn",            ""},
    {253,    "Spcl|fr|Spécial|de|Sonder|kt|supesyaru",                   ""},
};
inline constexpr Variable kTransferFunctionCode{
    .name = "transfer_function_code", .classes = {kLocal}, .type = Enumerated(1), .entries = kTransferFunctionCodeEntries};

// Material codes; every entry but 250 to 253 has a help text that spells the material out.
// The spec gives only those of 3 and 239, so all others are "" here.
inline constexpr Entry kMaterialCodeEntries[] = {
    // value description                                                 help
    {0,      "Carbon Steel",                                             ""},
    {1,      "304 SST",                                                  ""},
    {2,      "316 SST",                                                  ""},
    {3,      "Hast-C",                                                   "Hastelloy C"},
    {4,      "Monel",                                                    ""},
    {5,      "Tantalum",                                                 ""},
    {6,      "Titanium",                                                 ""},
    {7,      "Pt-Ir",                                                    ""},
    {8,      "Alloy 20",                                                 ""},
    {9,      "Co-Cr-Ni",                                                 ""},
    {10,     "PTFE",                                                     ""},
    {11,     "Viton",                                                    ""},
    {12,     "Buna-N",                                                   ""},
    {13,     "Ethyl-Prop",                                               ""},
    {14,     "Urethane",                                                 ""},
    {15,     "Gold/Monel",                                               ""},
    {16,     "Tefzel",                                                   ""},
    {17,     "Ryton",                                                    ""},
    {18,     "Ceramic",                                                  ""},
    {19,     "316L",                                                     ""},
    {20,     "PVC",                                                      ""},
    {21,     "Nitrile Rubber",                                           ""},
    {22,     "Kalrez",                                                   ""},
    {23,     "Inconel",                                                  ""},
    {24,     "Kynar",                                                    ""},
    {25,     "Al",                                                       ""},
    {26,     "Nickel",                                                   ""},
    {30,     "Hast-C276",                                                ""},
    {239,    "Monel-400",                                                "Monel 400"},
    {250,    "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai", ""},
    {251,    "None|fr|Néant|de|Kein|kt|nasi",                            ""},
    {252,    "Unknown|fr|Inconnu|de|Unbekannt|kt|mikakuninn",            ""},
    {253,    "Spcl|fr|Spécial|de|Sonder|kt|supesyaru",                   ""},
};
inline constexpr Variable kMaterialCode{
    .name = "material_code", .classes = {kLocal}, .type = Enumerated(1), .entries = kMaterialCodeEntries};

// Alarm selection codes; 0, 1 and 239 have help texts.
inline constexpr Entry kAlarmSelectionCodeEntries[] = {
    // value description                                                 help
    {0,      "Hi",                                                       "High"},
    {1,      "Lo",                                                       "Low"},
    {239,    "Hold last out valu",                                       "Hold Last Output Value"},
    {250,    "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai", ""},
    {251,    "None|fr|Néant|de|Kein|kt|nasi",                            ""},
    {252,    "Unknown|fr|Inconnu|de|Unbekannt|kt|mikakuninn",            ""},
    {253,    "Spcl|fr|Spécial|de|Sonder|kt|supesyaru",                   ""},
};
inline constexpr Variable kAlarmSelectionCode{
    .name = "alarm_selection_code", .classes = {kLocal}, .type = Enumerated(1), .entries = kAlarmSelectionCodeEntries};

// Write protect codes; 0 and 1 have help texts (English only here). "write_protect" copies
// the descriptions of all six entries.
inline constexpr Entry kWriteProtectCodeEntries[] = {
    // value description                                                 help
    {0,      "No",                                                       "Not Write Protected"},
    {1,      "Yes|fr|Oui|de|Ja|kt|.b.Yes.e.",                            "Write Protected"},
    {250,    "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai", ""},
    {251,    "None|fr|Néant|de|Kein|kt|nasi",                            ""},
    {252,    "Unknown|fr|Inconnu|de|Unbekannt|kt|mikakuninn",            ""},
    {253,    "Spcl|fr|Spécial|de|Sonder|kt|supesyaru",                   ""},
};
inline constexpr Variable kWriteProtectCode{
    .name = "write_protect_code", .classes = {kLocal}, .type = Enumerated(1), .entries = kWriteProtectCodeEntries};

// Manufacturer identification codes; no help texts. "private_label_distributor" copies the
// descriptions of all 79 entries. The library gives each name a "|kt|" segment; only the
// English names are carried. 1, 2, 3 and 100 are the spec's; 4 to 74 are the public HART
// manufacturer identification codes 0x04 to 0x4A as a public transcription of the HCF common
// tables (HCF_SPEC-183, table 8, a later revision) names them, which agrees with the spec on
// 1, 2, 3 and 100. The library revision the spec names may spell some names differently.
inline constexpr Entry kCompanyIdentificationCodeEntries[] = {
    // value description                                                 help
    {1,      "Acromag",                                                  ""},
    {2,      "Allen Bradley",                                            ""},
    {3,      "Ametek",                                                   ""},
    {4,      "Analog Devices",                                           ""},
    {5,      "Elsag Bailey",                                             ""},
    {6,      "Beckman",                                                  ""},
    {7,      "Bell Microsensor",                                         ""},
    {8,      "Bourns",                                                   ""},
    {9,      "Bristol Babcock",                                          ""},
    {10,     "Brooks Instrument",                                        ""},
    {11,     "Chessell",                                                 ""},
    {12,     "Combustion Engineering",                                   ""},
    {13,     "Daniel Industries",                                        ""},
    {14,     "Delta",                                                    ""},
    {15,     "Dieterich Standard",                                       ""},
    {16,     "Dohrmann",                                                 ""},
    {17,     "Endress & Hauser",                                         ""},
    {18,     "Elsag Bailey",                                             ""},
    {19,     "Fisher Controls",                                          ""},
    {20,     "Foxboro",                                                  ""},
    {21,     "Fuji",                                                     ""},
    {22,     "ABB Automation",                                           ""},
    {23,     "Honeywell",                                                ""},
    {24,     "ITT Barton",                                               ""},
    {25,     "Kay Ray/Sensall",                                          ""},
    {26,     "ABB Automation",                                           ""},
    {27,     "Leeds & Northrup",                                         ""},
    {28,     "Leslie",                                                   ""},
    {29,     "M-System Co.",                                             ""},
    {30,     "Measurex",                                                 ""},
    {31,     "Micro Motion",                                             ""},
    {32,     "Moore Industries",                                         ""},
    {33,     "Moore Products",                                           ""},
    {34,     "Ohkura Electric",                                          ""},
    {35,     "Paine",                                                    ""},
    {36,     "Rochester Instrument Systems",                             ""},
    {37,     "Ronan",                                                    ""},
    {38,     "Rosemount",                                                ""},
    {39,     "Peek Measurement",                                         ""},
    {40,     "Schlumberger",                                             ""},
    {41,     "Sensall",                                                  ""},
    {42,     "Siemens",                                                  ""},
    {43,     "Weed",                                                     ""},
    {44,     "Toshiba",                                                  ""},
    {45,     "Transmation",                                              ""},
    {46,     "Rosemount Analytic",                                       ""},
    {47,     "Metso Automation",                                         ""},
    {48,     "Flowserve",                                                ""},
    {49,     "Varec",                                                    ""},
    {50,     "Viatran",                                                  ""},
    {51,     "Delta/Weed",                                               ""},
    {52,     "Westinghouse",                                             ""},
    {53,     "Xomox",                                                    ""},
    {54,     "Yamatake",                                                 ""},
    {55,     "Yokogawa",                                                 ""},
    {56,     "Nuovo Pignone",                                            ""},
    {57,     "Promac",                                                   ""},
    {58,     "Exac Corporation",                                         ""},
    {59,     "Meggitt Mobrey",                                           ""},
    {60,     "Arcom Control System",                                     ""},
    {61,     "Princo",                                                   ""},
    {62,     "Smar",                                                     ""},
    {63,     "Foxboro Eckardt",                                          ""},
    {64,     "Measurement Technology",                                   ""},
    {65,     "Applied System Technologies",                              ""},
    {66,     "Samson",                                                   ""},
    {67,     "Sparling Instruments",                                     ""},
    {68,     "Fireye",                                                   ""},
    {69,     "Krohne",                                                   ""},
    {70,     "Betz",                                                     ""},
    {71,     "Druck",                                                    ""},
    {72,     "SOR",                                                      ""},
    {73,     "Elcon Instruments",                                        ""},
    {74,     "EMCO",                                                     ""},
    {100,    "Oval",                                                     ""},
    {250,    "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai", ""},
    {251,    "None|fr|Néant|de|Kein|kt|nasi",                            ""},
    {252,    "Unknown|fr|Inconnu|de|Unbekannt|kt|mikakuninn",            ""},
    {253,    "Spcl|fr|Spécial|de|Sonder|kt|supesyaru",                   ""},
};
inline constexpr Variable kCompanyIdentificationCode{
    .name = "company_identification_code", .classes = {kLocal}, .type = Enumerated(1), .entries = kCompanyIdentificationCodeEntries};

// Burst mode control codes; no help texts.
inline constexpr Entry kBurstModeControlCodeEntries[] = {
    // value description                                                 help
    {0,      "Off",                                                      ""},
    {1,      "On",                                                       ""},
    {250,    "Not used|fr|Non utilisé|de|Nicht verwendet|kt|siyousinai", ""},
    {251,    "None|fr|Néant|de|Kein|kt|nasi",                            ""},
    {252,    "Unknown|fr|Inconnu|de|Unbekannt|kt|mikakuninn",            ""},
    {253,    "Spcl|fr|Spécial|de|Sonder|kt|supesyaru",                   ""},
};
inline constexpr Variable kBurstModeControlCode{
    .name = "burst_mode_control_code", .classes = {kLocal}, .type = Enumerated(1), .entries = kBurstModeControlCodeEntries};

// Physical signaling codes; no help texts. "physical_signaling_code" copies all three.
inline constexpr Entry kPhysicalSignalingCodesEntries[] = {
    // value description                         help
    {0,      "Bell 202 current",                 ""},
    {1,      "Bell 202 voltage",                 ""},
    {2,      "RS-485|fr|RS 485|kt|.b.RS-485.e.", ""},
};
inline constexpr Variable kPhysicalSignalingCodes{
    .name = "physical_signaling_codes", .classes = {kLocal}, .type = Enumerated(1), .entries = kPhysicalSignalingCodesEntries};

// Flag assignments; only 1 has a help text. The bits of "device_flags" copy all three.
inline constexpr Entry kFlagAssignmentEntries[] = {
    // value description                                                                                                                                              help
    {1,      "Multisnsr dev",                                                                                                                                         "Multi Sensor Field Device"},
    {2,      "Command #39, EEPROM cntrl, required|fr|Cde 39, EEPROM req|de|Befehl #39, EEPROM Steuerung benöt.|kt|komanndo #39, .b.EEPROM .e.konntoro-ru, rikuesuto", ""},
    {4,      "Protocol bridge dev",                                                                                                                                   ""},
};
inline constexpr Variable kFlagAssignment{
    .name = "flag_assignment", .classes = {kLocal}, .type = Enumerated(1), .entries = kFlagAssignmentEntries};

// Operating mode codes; no help texts.
inline constexpr Entry kOperatingModeCodeEntries[] = {
    // value description                    help
    {0,      "Normal|fr|Normal|kt|no-maru", ""},
};
inline constexpr Variable kOperatingModeCode{
    .name = "operating_mode_code", .classes = {kDevice}, .type = Enumerated(1), .entries = kOperatingModeCodeEntries};

// Analog output numbering codes; every entry has a help text.
inline constexpr Entry kAnalogOutputNumbersCodeEntries[] = {
    // value description help
    {1,      "AO1",      "Analog Output 1"},
    {2,      "AO2",      "Analog Output 2"},
    {3,      "AO3",      "Analog Output 3"},
    {4,      "AO4",      "Analog Output 4"},
};
inline constexpr Variable kAnalogOutputNumbersCode{
    .name = "analog_output_numbers_code", .classes = {kLocal}, .type = Enumerated(1), .entries = kAnalogOutputNumbersCodeEntries};

}  // namespace variables
