// The device's model in a reference host that is reset after use: every
// value and attribute the use left behind is forgotten, and the model
// computes as in a host just built.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "frame/data_model.h"
#include "host_state.h"
#include "refhost/host.h"
#include "refhost/method_services.h"
#include "refhost/scripted_sides.h"
#include "refhost/simulated_transmitter.h"

namespace {

using host::ItemKind;
using refhost_test::ComputeAll;
using refhost_test::HostState;

TEST(HostReset, AfterValuesComputationsAndMethodRunsTheModelIsAsBuilt) {
  const auto component = std::make_shared<frame::DDDataModel>();
  refhost::Host used(component);
  refhost::Host fresh(component);
  used.Build();
  fresh.Build();
  const nlohmann::json built = HostState(fresh);
  ASSERT_EQ(HostState(used), built);

  // Use: each method run against the simulated transmitter until its first
  // prompt (the user cancels it), with the values that leaves; then every
  // variable given a value of its own and every item computed.
  for (const auto& id : used.Items()) {
    if (id.kind != ItemKind::Method) continue;
    auto user = std::make_shared<refhost::ScriptedUser>();
    for (std::size_t prompt = 0; prompt < 64; ++prompt) user->CancelPrompt(prompt);
    const auto runner =
        refhost::MethodRunner::Attach(used, user, std::make_shared<refhost::SimulatedTransmitter>());
    try {
      runner->Run(id.name);
    } catch (const host::Error&) {
      // a method that ends in an error has used the model all the same
    }
  }
  std::int16_t n = 0;
  for (const auto& id : used.Items())
    if (id.kind == ItemKind::Variable) used.SetValue(id.name, host::Variant::Integer(++n));
  ComputeAll(used);
  ASSERT_NE(HostState(used), built);

  used.Reset();
  EXPECT_EQ(HostState(used), built);

  ComputeAll(used);
  ComputeAll(fresh);
  EXPECT_EQ(HostState(used), HostState(fresh));
}

}  // namespace
