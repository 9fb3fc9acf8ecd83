// The device's collections, in registration order, and the members each one
// hands out. The members are constant: they depend on no variable's value.
#include <string_view>

#include "frame/tables.h"
#include "relations/collection_description.h"

namespace relations {
namespace {

// DTMData carries no label: the host keeps its own.
constexpr std::string_view kNoLabel{};

// ---- var_collection_level_1 ----

constexpr MemberRow kVarCollectionLevel1Members[] = {
    {"DIGITAL_UNITS",        "displayed_unit",           "Unit" "|fr|Unité phys" "|de|Phys.Einheit" "|kt|tanni",                           ""},
    {"DIGITAL_VALUE",        "measured_parameter",       "",                                                                               ""},
    {"ANALOG_VALUE",         "output_current",           "AO" "|fr|AO" "|de|Analogausgang" "|kt|.b.AO.e.",                                 ""},
    {"PERCENT_RANGE",        "percent_range",            "%-RANGE",                                                                        ""},
    {"SENSOR_UNITS",         "displayed_unit",           "Snsr unit" "|fr|Unité capt" "|de|Sensoreinheit" "|kt|sennsa-rimiltuto",          ""},
    {"UPPER_SENSOR_LIMIT",   "sensor_upper_limit",       "USL" "|fr|MaxG" "|de|Ob.Meßb.grenze" "|kt|.b.USL.e.",                            ""},
    {"LOWER_SENSOR_LIMIT",   "sensor_lower_limit",       "LSL" "|fr|MinG" "|de|Unt.Meßb.grenze" "|kt|.b.LSL.e.",                           ""},
    {"MINIMUM_SPAN",         "sensor_minimum_span",      "Min span" "|fr|EMR mini" "|de|Min.Meßspanne" "|kt|saisyou supann",               ""},
    {"SENSOR_SERIAL_NUMBER", "sensor_serial_number",     "Snsr s/n" "|fr|N° série capt" "|de|Sensor Seriennr." "|kt|sennsa- .b.S/N.e.",    ""},
    {"ALARM_CODE",           "alarm_selection_code_1",   "AO Alrm typ" "|fr|Type al SA" "|de|An.ausg.Alarmtyp" "|kt|.b.AO .e.ara-mutaipu", ""},
    {"TRANSFER_FUNCTION",    "output_transfer_function", "Xfer fnctn" "|fr|Fonct tr" "|de|Uebertr.funkt." "|kt|dennsou taipu",             ""},
    {"RANGE_UNITS",          "displayed_unit",           "Rnge unit" "|fr|Unité échelle" "|de|Einheit" "|kt|rennzi tanni",                 ""},
    {"UPPER_RANGE_VALUE",    "dummy_float",              "URV" "|fr|VHE" "|de|Meßende" "|kt|.b.URV.e.",                                    ""},
    {"LOWER_RANGE_VALUE",    "dummy_float",              "LRV" "|fr|VBE" "|de|Meßanfang" "|kt|.b.LRV.e.",                                  ""},
    {"DAMPING_VALUE",        "level_damping",            "Damp" "|fr|Amort" "|de|Dämpfung" "|kt|dannpinngu",                               ""},
};
constexpr Collection kVarCollectionLevel1{"var_collection_level_1", "Lvl" "|fr|Niveau" "|de|Füllstand" "|kt|reberu", kVarCollectionLevel1Members};

// ---- meas_val_unit ----

constexpr MemberRow kMeasValUnitMembers[] = {
    {"Units", "displayed_unit",     "Unit" "|fr|Unité phys" "|de|Phys.Einheit" "|kt|tanni", ""},
    {"VALUE", "measured_parameter", "",                                                     ""},
};
constexpr Collection kMeasValUnit{"meas_val_unit", "MeasVal+Unit", kMeasValUnitMembers};

// ---- temperature ----

constexpr MemberRow kTemperatureMembers[] = {
    {"DIGITAL_UNITS", "temperature_units", "Unit" "|fr|Unité phys" "|de|Phys.Einheit" "|kt|tanni", "temperature_digital_units_help"},
    {"DIGITAL_VALUE", "temperature_value", "",                                                     "temperature_digital_value_help"},
};
constexpr Collection kTemperature{"temperature", "Snsr temp" "|fr|Temp capt" "|de|Sensortemperatur" "|kt|sennsa- onndo", kTemperatureMembers};

// ---- capacity ----

constexpr MemberRow kCapacityMembers[] = {
    {"DIGITAL_UNITS", "capacity_units", "Unit" "|fr|Unité phys" "|de|Phys.Einheit" "|kt|tanni", "capacity_digital_units_help"},
    {"DIGITAL_VALUE", "capacity_value", "",                                                     "capacity_digital_value_help"},
};
constexpr Collection kCapacity{"capacity", "CAPACITANCE|049KAPAZITAET", kCapacityMembers};

// ---- DTMData ----

constexpr MemberRow kDtmDataMembers[] = {
    {"TAG",       "tag",             "", ""},
    {"ADDRESSNr", "polling_address", "", ""},
};
constexpr Collection kDtmData{"DTMData", kNoLabel, kDtmDataMembers};

}  // namespace
}  // namespace relations

namespace frame {

// The device's collections, in registration order.
std::span<const CollectionRow> CollectionTable() {
  static constexpr CollectionRow kRows[] = {
      relations::Row(relations::kVarCollectionLevel1),
      relations::Row(relations::kMeasValUnit),
      relations::Row(relations::kTemperature),
      relations::Row(relations::kCapacity),
      relations::Row(relations::kDtmData),
  };
  return kRows;
}

}  // namespace frame
