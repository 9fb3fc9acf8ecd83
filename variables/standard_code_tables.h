// The sixteen code tables of the universal and common-practice libraries:
// enumerated variables of one byte without label, help or handling flags, each
// holding one HART common table. Entries are in ascending order of value; the
// largest value is computed from them.
//
// Texts: where the libraries' full multilingual text is at hand it is carried
// whole; elsewhere the English text alone. Unit help texts other than that of
// code 1 are the full unit names of the public HART common tables
// (engineering unit codes, revision 23), as that table writes them.
//
// Five tables lend their descriptions to other variables:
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

// Engineering unit codes: the description is the unit symbol, the help its full name;
// 250 to 253 have no help. "inH20" (with a zero) in the French segment of 1 is the
// library's own spelling.
inline constexpr Entry kUnitsCodeEntries[] = {
    // value description                                                 help
    {1,      "inH2O|fr|inH20|kt|.b.inH2O.e.",                            "Inches of Water at 68 Degrees Fahrenheit|fr|Pouces d'eau à 20°C (68°F)|de|Inch Wassersäule bei 20°C (68°F)|kt|innti suityuu .b.at 68 deg .e.fwa-rennhaito"},
    {2,      "inHg",                                                     "inches of mercury at 0 degrees Celsius"},
    {3,      "ftH2O",                                                    "feet of water at 68 degrees Fahrenheit"},
    {4,      "mmH2O",                                                    "millimeters of water at 68 degrees Fahrenheit"},
    {5,      "mmHg",                                                     "millimeters of mercury at 0 degrees Celsius"},
    {6,      "psi",                                                      "pounds per square inch"},
    {7,      "bar",                                                      "bars"},
    {8,      "mbar",                                                     "millibars"},
    {9,      "g/Sqcm",                                                   "grams per square centimeter"},
    {10,     "kg/Sqcm",                                                  "kilograms per square centimeter"},
    {11,     "Pa",                                                       "pascals"},
    {12,     "kPa",                                                      "kilopascals"},
    {13,     "torr",                                                     "torrs"},
    {14,     "atm",                                                      "atmospheres"},
    {15,     "Cuft/min",                                                 "cubic feet per minute"},
    {16,     "gal/min",                                                  "US liquid gallons per minute"},
    {17,     "L/min",                                                    "liters per minute"},
    {18,     "Impgal/min",                                               "Imperial gallons per minute"},
    {19,     "Cum/h",                                                    "cubic meters per hour"},
    {20,     "ft/s",                                                     "feet per second"},
    {21,     "m/s",                                                      "meters per second"},
    {22,     "gal/s",                                                    "US liquid gallons per second"},
    {23,     "Mgal/d",                                                   "million US liquid gallons per day"},
    {24,     "L/s",                                                      "liters per second"},
    {25,     "ML/d",                                                     "megaliters per day"},
    {26,     "Cuft/s",                                                   "cubic feet per second"},
    {27,     "Cuft/d",                                                   "cubic feet per day"},
    {28,     "Cum/s",                                                    "cubic meters per second"},
    {29,     "Cum/d",                                                    "cubic meters per day"},
    {30,     "Impgal/h",                                                 "Imperial gallons per hour"},
    {31,     "Impgal/d",                                                 "Imperial gallons per day"},
    {32,     "degC",                                                     "degrees Celsius"},
    {33,     "degF",                                                     "degrees Fahrenheit"},
    {34,     "degR",                                                     "degrees Rankine"},
    {35,     "Kelvin",                                                   "Kelvin"},
    {36,     "mV",                                                       "millivolts"},
    {37,     "ohm",                                                      "ohms"},
    {38,     "Hz",                                                       "hertz"},
    {39,     "mA",                                                       "milliamperes"},
    {40,     "gal",                                                      "US gallons"},
    {41,     "L",                                                        "liters"},
    {42,     "Impgal",                                                   "Imperial gallons"},
    {43,     "Cum",                                                      "cubic meters"},
    {44,     "ft",                                                       "feet"},
    {45,     "m",                                                        "meters"},
    {46,     "bbl",                                                      "US oil barrels"},
    {47,     "in",                                                       "inches"},
    {48,     "cm",                                                       "centimeters"},
    {49,     "mm",                                                       "millimeters"},
    {50,     "min",                                                      "minutes"},
    {51,     "s",                                                        "seconds"},
    {52,     "h",                                                        "hours"},
    {53,     "d",                                                        "days"},
    {54,     "cSt",                                                      "centistokes"},
    {55,     "cP",                                                       "centipoise"},
    {56,     "uMho",                                                     "microsiemens"},
    {57,     "%",                                                        "percent"},
    {58,     "V",                                                        "volts"},
    {59,     "pH",                                                       "potential of hydrogen"},
    {60,     "g",                                                        "grams"},
    {61,     "kg",                                                       "kilograms"},
    {62,     "MetTon",                                                   "metric tons"},
    {63,     "lb",                                                       "pounds"},
    {64,     "STon",                                                     "short tons"},
    {65,     "LTon",                                                     "long tons"},
    {70,     "g/s",                                                      "grams per second"},
    {71,     "g/min",                                                    "grams per minute"},
    {72,     "g/h",                                                      "grams per hour"},
    {73,     "kg/s",                                                     "kilograms per second"},
    {74,     "kg/min",                                                   "kilograms per minute"},
    {75,     "kg/h",                                                     "kilograms per hour"},
    {76,     "kg/d",                                                     "kilograms per day"},
    {77,     "MetTon/min",                                               "metric tons per minute"},
    {78,     "MetTon/h",                                                 "metric tons per hour"},
    {79,     "MetTon/d",                                                 "metric tons per day"},
    {80,     "lb/s",                                                     "pounds per second"},
    {81,     "lb/min",                                                   "pounds per minute"},
    {82,     "lb/h",                                                     "pounds per hour"},
    {83,     "lb/d",                                                     "pounds per day"},
    {84,     "STon/min",                                                 "short tons per minute"},
    {85,     "STon/h",                                                   "short tons per hour"},
    {86,     "STon/d",                                                   "short tons per day"},
    {87,     "LTon/h",                                                   "long tons per hour"},
    {88,     "LTon/d",                                                   "long tons per day"},
    {90,     "SGU",                                                      "specific gravity units"},
    {91,     "g/Cucm",                                                   "grams per cubic centimeter"},
    {92,     "kg/Cum",                                                   "kilograms per cubic meter"},
    {93,     "lb/gal",                                                   "pounds per US gallon"},
    {94,     "lb/Cuft",                                                  "pounds per cubic foot"},
    {95,     "g/mL",                                                     "grams per milliliter"},
    {96,     "kg/L",                                                     "kilograms per liter"},
    {97,     "g/L",                                                      "grams per liter"},
    {98,     "lb/Cuin",                                                  "pounds per cubic inch"},
    {99,     "STon/Cuyd",                                                "short tons per cubic yd"},
    {100,    "degTwad",                                                  "degrees twaddell"},
    {101,    "degBrix",                                                  "degrees brix"},
    {102,    "degBaum hv",                                               "degrees baumé heavy"},
    {103,    "degBaum lt",                                               "degrees baumé light"},
    {104,    "degAPI",                                                   "degrees API"},
    {105,    "% sol-wt",                                                 "percent solids per weight"},
    {106,    "% sol-vol",                                                "percent solids per volume"},
    {107,    "degBall",                                                  "degrees balling"},
    {108,    "proof/vol",                                                "proof per volume"},
    {109,    "proof/mass",                                               "proof per mass"},
    {110,    "bush",                                                     "US bushels"},
    {111,    "Cuyd",                                                     "cubic yards"},
    {112,    "Cuft",                                                     "cubic feet"},
    {113,    "Cuin",                                                     "cubic inches"},
    {120,    "m/h",                                                      "meters per hour"},
    {130,    "Cuft/h",                                                   "cubic feet per hour"},
    {131,    "Cum/min",                                                  "cubic meters per minute"},
    {132,    "bbl/s",                                                    "US oil barrels per second"},
    {133,    "bbl/min",                                                  "US oil barrels per minute"},
    {134,    "bbl/h",                                                    "US oil barrels per hour"},
    {135,    "bbl/d",                                                    "US oil barrels per day"},
    {136,    "gal/h",                                                    "US gallons per hour"},
    {137,    "Impgal/s",                                                 "Imperial gallons per second"},
    {138,    "L/h",                                                      "liters per hour"},
    {150,    "% Stm Qual",                                               "percent steam quality"},
    {151,    "ft.in16",                                                  "feet inch sixteenths"},
    {152,    "Cuft/lb",                                                  "cubic feet per pound"},
    {153,    "pF",                                                       "Picofarads"},
    {160,    "% plato",                                                  "percent plato"},
    {235,    "gal/d",                                                    "US gallons per day"},
    {236,    "hL",                                                       "hectoliter"},
    {237,    "MPa",                                                      "megapascals"},
    {238,    "inH2O @4DegC",                                             "inches of water at 4 degrees Celsius"},
    {239,    "mmH2O @4DegC",                                             "millimeters of water at 4 degrees Celsius"},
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

// Material codes; every entry but 250 to 253 has a help text that spells the material
// out.
inline constexpr Entry kMaterialCodeEntries[] = {
    // value description                                                 help
    {0,      "Carbon Steel",                                             "Carbon Steel"},
    {1,      "304 SST",                                                  "304 Stainless Steel"},
    {2,      "316 SST",                                                  "316 Stainless Steel"},
    {3,      "Hast-C",                                                   "Hastelloy C"},
    {4,      "Monel",                                                    "Monel"},
    {5,      "Tantalum",                                                 "Tantalum"},
    {6,      "Titanium",                                                 "Titanium"},
    {7,      "Pt-Ir",                                                    "Platinum-Iridium"},
    {8,      "Alloy 20",                                                 "Alloy 20"},
    {9,      "Co-Cr-Ni",                                                 "Cobalt-Chromium-Nickel"},
    {10,     "PTFE",                                                     "Polytetrafluoroethylene (PTFE)"},
    {11,     "Viton",                                                    "Viton"},
    {12,     "Buna-N",                                                   "Buna-N"},
    {13,     "Ethyl-Prop",                                               "Ethylene-Propylene"},
    {14,     "Urethane",                                                 "Urethane"},
    {15,     "Gold/Monel",                                               "Gold-plated Monel"},
    {16,     "Tefzel",                                                   "Tefzel"},
    {17,     "Ryton",                                                    "Ryton"},
    {18,     "Ceramic",                                                  "Ceramic"},
    {19,     "316L",                                                     "316L Stainless Steel"},
    {20,     "PVC",                                                      "Polyvinyl Chloride (PVC)"},
    {21,     "Nitrile Rubber",                                           "Nitrile Rubber"},
    {22,     "Kalrez",                                                   "Kalrez"},
    {23,     "Inconel",                                                  "Inconel"},
    {24,     "Kynar",                                                    "Kynar"},
    {25,     "Al",                                                       "Aluminum"},
    {26,     "Nickel",                                                   "Nickel"},
    {30,     "Hast-C276",                                                "Hastelloy C-276"},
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
// English names are carried. 4 to 74 are named as the public HART common tables
// (manufacturer identification codes, a later revision than the library's) name them.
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
