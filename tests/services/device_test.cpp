// ddhost's device work on the real plug-in: the upload in the fewest reads,
// and runs against the simulated transmitter served over HART-IP on the
// loopback address.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "sim/transmitter.h"
#include "services/links.h"
#include "refhost/items.h"
#include "refhost/scripted_sides.h"
#include "services/session.h"
#include "tools/plugin_library.h"
#include "services/upload.h"
#include "../plugin_under_test.h"

namespace {

using test_support::Library;
using test_support::Options;


// Every read is the only one carrying some variable of the upload menu, so
// no smaller set of reads exists; the upload then sends exactly those reads
// and the identity read that finds the device's address, and every variable
// a read carries holds a value afterwards.
TEST(Upload, SendsTheFewestReadsAndFillsEveryCarriedVariable) {
  services::SessionOptions request = Options();
  request.upload = false;
  services::DeviceSession session(Library().CreateDataModel(), nullptr, request);
  refhost::Host& host = session.HostOf();
  const services::UploadPlan plan = services::PlanReads(host, services::MenuVariables(host, "UploadMenuDTM"));
  ASSERT_FALSE(plan.reads.empty());
  EXPECT_GT(plan.candidates, plan.reads.size());
  EXPECT_EQ(plan.forced, plan.reads.size());
  for (const std::string& name : plan.wanted) EXPECT_TRUE(host.Value(name).IsEmpty()) << name;

  services::Upload(host, session.Device(), plan);
  EXPECT_EQ(session.Traffic()->transactions, plan.reads.size() + 1);
  EXPECT_EQ(session.Traffic()->retries, 0u);
  for (const std::string& name : plan.wanted) {
    if (std::find(plan.uncarried.begin(), plan.uncarried.end(), name) == plan.uncarried.end()) {
      EXPECT_FALSE(host.Value(name).IsEmpty()) << name;
    }
  }
}

// A read that is not the only carrier of anything is left out when another
// read carries its variables: the tag is in commands 11 and 13, and only 13
// can be sent without knowing the tag.
TEST(Upload, ReadsOfAFewVariablesShareCommands) {
  services::SessionOptions request = Options();
  request.upload = false;
  services::DeviceSession session(Library().CreateDataModel(), nullptr, request);
  const services::UploadPlan plan = services::PlanReads(session.HostOf(), {"tag", "descriptor", "date", "empty_value"});
  ASSERT_EQ(plan.reads.size(), 2u);
  EXPECT_EQ(plan.reads[0].Text(), "13 read_tag_descriptor_date");
  EXPECT_EQ(plan.reads[1].Text(), "144 read_unit_parameter [variable_array_index=1]");
}

// Uploading again reads the device's values over what the host holds, in
// the plan of the opening, telling each read.
// A session that reads the device again and again (the page's trend) and
// runs methods keeps every command's transaction list as it was: the
// services remove the transactions their computations appended, while the
// component's view (one list a command, appended to) stays intact.
TEST(Upload, RepeatedReadsAndRunsLeaveTheTransactionListsAsTheyWere) {
  services::DeviceSession session(Library().CreateDataModel(), nullptr, Options());
  refhost::Host& host = session.HostOf();
  session.Attach(std::make_shared<refhost::ScriptedUser>(), nullptr);
  const auto held = [&] {
    std::map<std::string, std::int32_t> counts;
    for (const refhost::Host::ItemId& id : host.Items())
      if (id.kind == host::ItemKind::Command)
        counts[id.name] = host::Query<refhost::CommandItem>(host.Find(id.name, id.kind), "test")->transactions->Count();
    return counts;
  };
  const std::map<std::string, std::int32_t> before = held();
  const services::UploadPlan trend = services::PlanReads(host, services::MenuVariables(host, "menuObserveTrend"));
  ASSERT_FALSE(trend.reads.empty());
  for (int poll = 0; poll < 50; ++poll) services::Upload(host, session.Device(), trend);
  session.Run("meth_is_online");
  EXPECT_EQ(held(), before);
}

TEST(Upload, AgainReadsTheDevicesValuesOverTheHosts) {
  auto transmitter = std::make_shared<sim::Transmitter>();
  services::SessionOptions request = Options();
  request.simulated = transmitter;
  services::DeviceSession session(Library().CreateDataModel(), nullptr, request);
  refhost::Host& host = session.HostOf();
  const std::size_t reads = session.Uploaded()->plan.reads.size();
  services::ApplySimulationSetting(host, *transmitter, "empty_value=12.5");  // the device changed meanwhile
  host.SetValue("level_damping", host::Variant::Single(77));
  std::vector<std::size_t> told;
  const services::UploadOutcome& again = session.UploadAgain(
      [&](std::size_t done, std::size_t total, const services::PlannedRead&, const refhost::DeviceSide::Response&) {
        EXPECT_EQ(total, reads);
        told.push_back(done);
      });
  EXPECT_EQ(&again, session.Uploaded());
  EXPECT_EQ(again.plan.reads.size(), reads);
  EXPECT_TRUE(again.refused.empty());
  ASSERT_EQ(told.size(), reads);
  EXPECT_EQ(told.back(), reads);
  EXPECT_EQ(host.Value("empty_value").ToNumber(), 12.5);
  EXPECT_EQ(host.Value("level_damping").ToNumber(), 2.0);  // the device's damping, not the host's 77
}

// ddhost serve's server with the transmitter behind it, on a free port.
class ServedTransmitter : public testing::Test {
 protected:
  void SetUp() override {
    std::promise<std::uint16_t> bound;
    auto port = bound.get_future();
    server_ = std::thread([this, &bound] {
      services::Serve(*transmitter_, {.port = 0}, stop_, [&](std::uint16_t p) { bound.set_value(p); });
    });
    ASSERT_EQ(port.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    port_ = port.get();
  }
  void TearDown() override {
    stop_ = true;
    if (server_.joinable()) server_.join();
  }

  std::shared_ptr<sim::Transmitter> transmitter_ = std::make_shared<sim::Transmitter>();
  std::atomic<bool> stop_{false};
  std::thread server_;
  std::uint16_t port_ = 0;
};

TEST_F(ServedTransmitter, UploadAndMethodRunsOverHartIp) {
  services::SessionOptions request = Options();
  request.device = "hart-ip://127.0.0.1:" + std::to_string(port_);
  auto user = std::make_shared<refhost::ScriptedUser>();
  user->Answer(1).Answer(host::Variant::Single(55)).Cancel();
  {
    services::DeviceSession session(Library().CreateDataModel(), nullptr, request);
    ASSERT_NE(session.Uploaded(), nullptr);
    EXPECT_TRUE(session.Uploaded()->refused.empty());
    EXPECT_EQ(session.Traffic()->transactions, session.Uploaded()->plan.reads.size() + 1);
    EXPECT_EQ(session.HostOf().Value("tag").AsString().substr(0, 6), "LT-101");
    session.Attach(user, nullptr);
    EXPECT_FALSE(session.Run("switch_simulation").Failed());
    const services::MethodOutcome level = session.Run("sim_level");
    EXPECT_EQ(level.state, services::MethodOutcome::State::Stopped);
    EXPECT_EQ(level.reason, "value entry ended by the user");
    EXPECT_NE(level.note.find("still simulating"), std::string::npos) << level.note;
  }
  TearDown();  // the transmitter is read once the server has stopped
  EXPECT_TRUE(transmitter_->Simulating());
  EXPECT_DOUBLE_EQ(transmitter_->Parameter(151), 55.0);
}

}  // namespace
