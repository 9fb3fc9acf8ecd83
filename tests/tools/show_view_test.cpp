// ddhost show on the real plug-in: one item's attributes as a person reads
// them, for each kind, after values are given.
#include "tools/show_view.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/plugin_library.h"
#include "in_order.h"
#include "services/typed_values.h"

namespace {

struct ShowCase {
  const char* name;
  std::vector<std::string> settings;
  const char* language;
  // Texts the output shows, in this order.
  std::vector<std::string> shown;
};

void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }

class Show : public testing::TestWithParam<ShowCase> {
 protected:
  static tools::PluginLibrary& Library() {
    static tools::PluginLibrary library(KTX_PLUGIN_FILE);
    return library;
  }
};

TEST_P(Show, PrintsTheComputedAttributes) {
  const ShowCase& c = GetParam();
  refhost::Host host(Library().CreateDataModel());
  host.Build();
  for (const std::string& setting : c.settings) services::ApplySetting(host, setting);
  std::ostringstream out;
  tools::ShowItem(host, c.name, std::nullopt, c.language, out);
  EXPECT_TRUE(tools_test::ShowsInOrder(out.str(), c.shown));
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, Show,
    testing::Values(
        ShowCase{"damped_pressure", {"damped_pressure=42"}, "en",
                 {"damped_pressure (Variable)\n", "  classes:           DYNAMIC (9)\n", "  handling:          read\n",
                  "  value:                 42  [Single 42.0]\n", "  type:              float (0)\n",
                  "    display format:    6.0f\n"}},
        ShowCase{"empty_value", {}, "en",
                 {"empty_value (Variable)\n", "  pre_edit actions:  pre_edit_empty_calibration (Method)\n",
                  "  post_edit actions: post_edit_empty_calibration (Method)\n"}},
        ShowCase{"switch_sim", {"switch_sim=1"}, "de",
                 {"  value:             EIN  [Integer 1]\n", "  type:              enumerated (4)\n",
                  "    enumeration:\n", "           0  AUS\n", "           1  EIN\n"}},
        ShowCase{"read_unit_parameter", {"variable_array_index=1"}, "en",
                 {"  number:            144\n", "  operation:         read (0)\n", "    request:\n",
                  "      variable_array_index (Variable) index info\n", "    reply:\n",
                  "      empty_value (Variable)\n", "  response codes:\n", "         0  [type 0] No specific error\n",
                  "         5  [type 6] Too few data bytes received\n"}},
        ShowCase{"read_unit_parameter", {"variable_array_index=200"}, "en",
                 {"    reply:\n", "      (nothing)\n", "  diagnostics:\n"}},
        ShowCase{"current_unit_relation", {}, "en",
                 {"current_unit_relation (UnitRelation)\n", "  unit variable:     current_unit (Variable)\n",
                  "  dependent items:   simulation_current (Variable)\n"}},
        ShowCase{"var_collection_level_1", {}, "de",
                 {"var_collection_level_1 (Collection)\n", "  members:\n",
                  "    DIGITAL_VALUE  measured_parameter (Variable)"}},
        ShowCase{"sim_level", {}, "de", {"sim_level (Method)\n", "  label:             SIM. FUELLSTAND\n",
                                         "  valid:             yes\n"}}));

TEST(ShowErrors, AnUnknownItemOrKindIsRefused) {
  static tools::PluginLibrary library(KTX_PLUGIN_FILE);
  refhost::Host host(library.CreateDataModel());
  host.Build();
  std::ostringstream out;
  EXPECT_THROW(tools::ShowItem(host, "no_such_item", std::nullopt, "en", out), host::Error);
  EXPECT_THROW(tools::ShowItem(host, "damped_pressure", std::string("command"), "en", out), host::Error);
  EXPECT_THROW(tools::ShowItem(host, "damped_pressure", std::string("gadget"), "en", out), host::Error);
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
