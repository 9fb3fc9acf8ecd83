// Registration, attributes and validity of the 22 methods.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/data_model.h"
#include "host/framework.h"
#include "refhost/framework.h"

namespace {

using host::ItemKind;

// The methods in registration order, with their labels; none: no label.
struct Expected {
  const char* name;
  std::optional<std::string> label;
};
const Expected kMethods[] = {
    {"meth_is_online", std::nullopt},
    {"pre_edit_temperature_units_edit", std::nullopt},
    {"meth_synchronise_temperature_units", std::nullopt},
    {"rewrite_AllDependingVariables", std::nullopt},
    {"pre_edit_empty_calibration", "EMPTY CALIBRATION|049ABGLEICH LEER"},
    {"post_edit_empty_calibration", "EMPTY CALIBRATION|049ABGLEICH LEER"},
    {"pre_edit_full_calibration", "FULL CALIBRATION|049ABGLEICH VOLL"},
    {"post_edit_full_calibration", "FULL CALIBRATION|049ABGLEICH VOLL"},
    {"switch_simulation", "SIMULATION|049SIMULATION"},
    {"linearisation_mode_meth", "LINEARISATION|049LINEARISIERUNG"},
    {"security_locking_meth", "SECURITY LOCKING|049VERRIEGELUNG"},
    {"simulation_abort_message", "SIM ABORT MESSAGE|049BEENDEN SIM "},
    {"sim_level", "SIM. LEVEL|049SIM. FUELLSTAND"},
    {"sim_volume", "SIM. VOLUME|049SIM. VOLUMEN"},
    {"sim_current", "SIM. CURRENT|049SIM. STROM"},
    {"abort_dynamic", "ABORT DYNAMIC|049BENDIGUNG DYN."},
    {"last_diag_meth", "LAST DIAGNOSTIC|049LETZT. DIAGN. CODE"},
    {"temp_value_min_meth", "MIN. TEMPERATURE|049MIN. TEMPERATUR"},
    {"temp_value_max_meth", "MAX. TEMPERATURE|049MAX. TEMPERATUR"},
    {"__KTX__ResetCCFMethod", "|en|Clear Configuration Changed Flag|de|Löschen des Konfigurationsmerkers"},
    {"__KTX__post_download", std::nullopt},
    {"__KTX__pre_download", std::nullopt},
};
constexpr char kResetCcfHelp[] = "|en|Clear the Configuration Changed Flag of the device. It has to be cleared manually.|de|Zurücksetzen des Konfigurationsmerkers (Configuration Changed Flag). Es muss vom Anwender manuell zurückgesetzt werden.";

class Methods : public ::testing::Test {
 protected:
  std::shared_ptr<frame::DDDataModel> component_ = std::make_shared<frame::DDDataModel>();
  std::shared_ptr<refhost::ComponentModel> model_ = std::make_shared<refhost::ComponentModel>();
  host::KernelPtr kernel_ = std::make_shared<refhost::Kernel>(component_, model_);

  std::shared_ptr<refhost::MethodItem> Computed(const std::string& name, bool flags_set_before = false) {
    auto item = std::make_shared<refhost::MethodItem>();
    if (flags_set_before)
      for (std::int32_t i = 0; i < 11; ++i) item->class_flags->Flag(i, true);
    host::MethodItemPtr obj = item;
    EXPECT_EQ(component_->ComputeMethodAttrs(kernel_, model_, name, obj).get(), item.get());
    return item;
  }
};

TEST_F(Methods, RegisteredInOrderAsKindMethod) {
  auto commands = model_->Factory().CreateItemRefList();
  auto relations = model_->Factory().CreateItemRefList();
  component_->InitMethods(model_, commands, relations);
  const auto& entries = model_->Registered().Entries();
  ASSERT_EQ(entries.size(), std::size(kMethods));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, kMethods[i].name) << i;
    EXPECT_EQ(entries[i].kind, ItemKind::Method) << i;
    EXPECT_NE(entries[i].item->AsMethod(), nullptr) << i;
  }
  EXPECT_EQ(commands->Count(), 0);
  EXPECT_EQ(relations->Count(), 0);
}

// Labels where a method has one; only the configuration-changed reset has a
// help text and class flags.
TEST_F(Methods, Attributes) {
  for (const Expected& method : kMethods) {
    const auto item = Computed(method.name);
    EXPECT_EQ(item->label, method.label) << method.name;
    const bool reset = std::string(method.name) == "__KTX__ResetCCFMethod";
    EXPECT_EQ(item->help, reset ? std::optional<std::string>(kResetCcfHelp) : std::nullopt) << method.name;
    EXPECT_EQ(item->class_flags->Written(), reset) << method.name;
    EXPECT_TRUE(item->validity) << method.name;
  }
}

TEST_F(Methods, ResetCcfClearsEveryFlagAndSetsOnlyNine) {
  for (const bool before : {false, true}) {
    const auto item = Computed("__KTX__ResetCCFMethod", before);
    EXPECT_EQ(item->class_flags->SetIndices(), std::vector<std::int32_t>{9}) << before;
  }
}

// The order of the calls on the flag set: 0 to 10 cleared, then 9 set.
TEST_F(Methods, ResetCcfFlagOrder) {
  struct RecordingFlags final : host::FlagSet {
    void Flag(std::int32_t index, bool value) override { calls.push_back({index, value}); }
    bool Flag(std::int32_t) const override { return false; }
    std::vector<std::pair<std::int32_t, bool>> calls;
  };
  struct Item final : host::MethodItem {
    void Bind(const host::ItemRefPtr&) override {}
    host::ModelItemPtr AsModelItem() override { return nullptr; }
    void Label(const std::string&) override { calls.push_back("Label"); }
    void Help(const std::string&) override { calls.push_back("Help"); }
    host::MethodFlagSetPtr ClassFlags() override {
      calls.push_back("ClassFlags");
      return flags;
    }
    bool Validity() const override { return true; }
    std::shared_ptr<RecordingFlags> flags = std::make_shared<RecordingFlags>();
    std::vector<std::string> calls;
  };
  auto item = std::make_shared<Item>();
  host::MethodItemPtr obj = item;
  component_->ComputeMethodAttrs(kernel_, model_, "__KTX__ResetCCFMethod", obj);
  EXPECT_EQ(item->calls, (std::vector<std::string>{"Label", "Help", "ClassFlags"}));
  std::vector<std::pair<std::int32_t, bool>> expected;
  for (std::int32_t i = 0; i <= 10; ++i) expected.push_back({i, false});
  expected.push_back({9, true});
  EXPECT_EQ(item->flags->calls, expected);
}

TEST_F(Methods, ValidityIsWhatTheHostHolds) {
  for (const Expected& method : kMethods) {
    for (const bool valid : {true, false}) {
      auto item = std::make_shared<refhost::MethodItem>();
      item->SetValidity(valid);
      host::MethodItemPtr obj = item;
      EXPECT_EQ(component_->ComputeMethodValidity(kernel_, model_, method.name, obj), valid) << method.name;
      EXPECT_FALSE(item->label.has_value()) << method.name;
    }
  }
}

}  // namespace
