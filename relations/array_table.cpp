// The device's arrays, in registration order, and the elements each one hands
// out. The elements are constant: they depend on no variable's value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frame/tables.h"
#include "relations/array_description.h"

namespace relations {
namespace {

constexpr host::ItemKind kCollection = host::ItemKind::Collection;
constexpr host::ItemKind kVariable = host::ItemKind::Variable;

// ---- dynamic_variables: the records of PV, SV and TV ----

constexpr std::string_view kPvDescription = "PV" "|fr|VP" "|de|PV" "|kt|.b.PV.e.";
constexpr std::string_view kPvHelp =
    "Primary Variable- Digital representation that tracks the Analog Output(if it exists) Number 1, under normal operating modes."
    "|fr|Variable primaire- Représentation numérique qui, dans les modes de fonctionnement normaux, suit la sortie analogique numéro 1 (si elle existe)."
    "|de|Hauptvariable- digitaler Meßwert der den analogen Ausgang Nr.1 steuert (falls vorhanden), bei normaler Betriebsart."
    "|kt|itizi hennsuu - no-maru opere-thinngu mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.1.e.no dezitaruhyouzidesu.";

constexpr std::string_view kSvDescription = "SV" "|fr|SV" "|de|SV" "|kt|.b.SV.e.";
constexpr std::string_view kSvHelp =
    "Secondary Variable- Digital representation that tracks the Analog Output(if it exists) Number 2, under normal operating modes."
    "|fr|Variable secondaire- Représentation numérique qui, dans les modes de fonctionnement normaux, suit la sortie analogique numéro 2 (si elle existe)."
    "|de|Zweite Variable- digitaler Meßwert der den analogen Ausgang Nr.2 steuert (falls vorhanden), bei normaler Betriebsart."
    "|kt|nizi hennsuu - no-maru opere-thinngu mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.2.e.no dezitaruhyouzidesu.";

constexpr std::string_view kTvDescription = "TV" "|fr|TV" "|de|TV" "|kt|.b.TV.e.";
constexpr std::string_view kTvHelp =
    "Tertiary Variable- Digital representation that tracks Analog Output(if it exists) Number 3, under normal operating modes."
    "|fr|Variable tertiaire- Représentation numérique qui, dans les modes de fonctionnement normaux, suit la sortie analogique numéro 3 (si elle existe)."
    "|de|Dritte Variable- digitaler Meßwert der den analogen Ausgang Nr.3 steuert (falls vorhanden), bei normaler Betriebsart."
    "|kt|sannzi hennsuu - no-maru opere-thinngu mo-dodeno anarogusyuturyoku(sonnzaisurubaai).b.No.3.e.no dezitaruhyouzidesu.";

constexpr ArrayElementRow kDynamicVariables[] = {
    {1, "var_collection_level_1", kCollection, kPvDescription, kPvHelp},
    {2, "capacity",               kCollection, kSvDescription, kSvHelp},
    {3, "temperature",            kCollection, kTvDescription, kTvHelp},
};

// ---- hart_tag: the tag at index 0 ----

constexpr ArrayElementRow kHartTag[] = {
    {0, "tag", kVariable, "Tag" "|fr|Référence" "|de|Instr.kennzeichen" "|kt|tagu", ""},
};

// ---- the parameter matrix ----
//
// Per parameter number: the variable holding the parameter's value and the
// variable holding its unit ("nul_unit" where the parameter has no physical
// unit). Commands 144 and 145 select a parameter by "variable_array_index".
struct Parameter {
  std::int16_t number;
  std::string_view value;
  std::string_view unit;
};

constexpr Parameter kParameterMatrix[] = {
    {  1, "empty_value",            "displayed_unit"},
    {  2, "full_value",             "displayed_unit"},
    {  3, "current_low_limit",      "nul_unit"},
    {  5, "display_value_at_04_mA", "displayed_unit"},
    {  6, "display_value_at_20_mA", "displayed_unit"},
    {  7, "alarm_selection_code_1", "nul_unit"},
    { 32, "linearisation_mode",     "nul_unit"},
    { 33, "vessel_spec_offset",     "nul_unit"},
    { 34, "vessel_spec_sense",      "nul_unit"},
    { 35, "temperature_units_edit", "nul_unit"},
    { 37, "temperature_value_min",  "temperature_units"},
    { 38, "temperature_value_max",  "temperature_units"},
    { 41, "security_locking",       "nul_unit"},
    {144, "diagnostic_code",        "nul_unit"},
    {145, "last_diagnostic",        "nul_unit"},
    {147, "instr_and_softw_no",     "nul_unit"},
    {149, "default_values",         "nul_unit"},
    {150, "switch_sim",             "nul_unit"},
    {151, "simulation_level",       "displayed_unit"},
    {152, "simulation_volume",      "displayed_unit"},
    {153, "simulation_current",     "current_unit"},
    {161, "serial_number",          "nul_unit"},
    {162, "measure_range",          "capacity_units"},
    {163, "C_at_empty_calibration", "capacity_units"},
    {164, "C_at_full_calibration",  "capacity_units"},
    {165, "displayed_unit_edit",    "nul_unit"},
    {166, "device_spec_offset",     "nul_unit"},
    {167, "device_spec_sense",      "nul_unit"},
};
constexpr std::size_t kParameters = std::size(kParameterMatrix);

// One column of the matrix as array elements, with empty description and help.
constexpr std::array<ArrayElementRow, kParameters> MatrixColumn(std::string_view Parameter::*column) {
  std::array<ArrayElementRow, kParameters> elements{};
  for (std::size_t i = 0; i < kParameters; ++i)
    elements[i] = {kParameterMatrix[i].number, kParameterMatrix[i].*column, kVariable, "", ""};
  return elements;
}
constexpr auto kVariableArrayVal = MatrixColumn(&Parameter::value);
constexpr auto kVariableArrayUnit = MatrixColumn(&Parameter::unit);

// ---- format_table: the display format at index 0 ----

constexpr ArrayElementRow kFormatTable[] = {
    {0, "format", kVariable, "", ""},
};

// ---- the arrays ----

constexpr Array kDynamicVariablesArray  = {"dynamic_variables",   kDynamicVariables};
constexpr Array kHartTagArray           = {"hart_tag",            kHartTag};
constexpr Array kVariableArrayValArray  = {"variable_array_val",  kVariableArrayVal};
constexpr Array kVariableArrayUnitArray = {"variable_array_unit", kVariableArrayUnit};
constexpr Array kFormatTableArray       = {"format_table",        kFormatTable};

}  // namespace
}  // namespace relations

namespace frame {

// The device's arrays, in registration order.
std::span<const ArrayRow> ArrayTable() {
  static constexpr ArrayRow kRows[] = {
      relations::Row(relations::kDynamicVariablesArray),
      relations::Row(relations::kHartTagArray),
      relations::Row(relations::kVariableArrayValArray),
      relations::Row(relations::kVariableArrayUnitArray),
      relations::Row(relations::kFormatTableArray),
  };
  return kRows;
}

}  // namespace frame
