// The device's model built in the reference host from the component's own
// tables: items are computed through the component's real operations and read
// back as the host holds them (the model export's view).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "frame/data_model.h"
#include "refhost/host.h"
#include "refhost/items.h"
#include "refhost/model_export.h"

namespace variables_test {

using nlohmann::json;

class DeviceModel : public ::testing::Test {
 protected:
  DeviceModel() { host_.Build(); }

  // Computes the variable and returns the host's item.
  refhost::VariableItem& Compute(const std::string& name) {
    auto item = host_.Compute(name, host::ItemKind::Variable);
    auto variable = std::dynamic_pointer_cast<refhost::VariableItem>(item);
    EXPECT_TRUE(variable) << name;
    return *variable;
  }
  refhost::VariableItem& Registered(const std::string& name) {
    return *std::dynamic_pointer_cast<refhost::VariableItem>(host_.Find(name, host::ItemKind::Variable));
  }
  static refhost::VariableType& TypeOf(refhost::VariableItem& item) {
    return *std::dynamic_pointer_cast<refhost::VariableType>(item.type);
  }
  // The variable's attributes as the export shows them, after computing it.
  json Exported(const std::string& name) { return refhost::ExportItem(host_.Compute(name, host::ItemKind::Variable)); }
  void Set(const std::string& name, host::Variant value) { host_.SetValue(name, std::move(value)); }

  std::shared_ptr<frame::DDDataModel> component_ = std::make_shared<frame::DDDataModel>();
  refhost::Host host_{component_};
};

}  // namespace variables_test
