#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host_fixture.h"
#include "refhost/method_services.h"
#include "refhost/scripted_sides.h"
#include "refhost/simulated_transmitter.h"

namespace refhost_test {
namespace {

using host::ItemKind;
using host::Variant;

// Besides the host fixture's device (whose "read_level", command 1, replies
// the missing element 7 of "table"): "write_level" as command `number`,
// Write, request "level" (range -9999 to 367.5), reply "level" and "switch",
// which the transmitter keeps no value for.
void InstallWrite(TestComponent& component, std::int32_t number) {
  component.On("write_level", [number](const host::KernelPtr&, const host::ComponentModelPtr& m,
                                       const host::ObjectPtr& item) {
    auto c = host::Query<host::CommandItem>(item, "write_level");
    c->Number(number);
    c->Operation(host::CommandOperation::Write);
    auto transaction = m->Factory().CreateTransaction();
    auto request = m->Factory().CreateDataItemList();
    auto reply = m->Factory().CreateDataItemList();
    transaction->RequestItems(request);
    transaction->ReplyItems(reply);
    for (const char* name : {"level"}) {
      auto field = m->Factory().CreateDataItem();
      field->Type(host::DataItemType::Reference);
      field->Reference(Ref(*m, name, ItemKind::Variable));
      request->Add(field, 0, 0);
    }
    for (const char* name : {"level", "switch"}) {
      auto field = m->Factory().CreateDataItem();
      field->Type(host::DataItemType::Reference);
      field->Reference(Ref(*m, name, ItemKind::Variable));
      reply->Add(field, 0, 0);
    }
    c->Transactions()->Append(transaction);
  });
}

class SimulatedTransmitterTest : public HostTest {
 protected:
  SimulatedTransmitterTest()
      : user_(std::make_shared<refhost::ScriptedUser>()),
        device_(std::make_shared<refhost::SimulatedTransmitter>()) {
    InstallWrite(*component_, 2);
    runner_ = refhost::MethodRunner::Attach(host_, user_, device_);
  }

  // Sends `command` from a method run and returns its status bytes.
  std::vector<std::uint8_t> SendFromRun(std::int16_t command) {
    auto status = std::make_shared<refhost::ByteArray>();
    status->Size(3);
    component_->OnRun("calibrate", [&](const host::KernelPtr&, const host::ComponentModelPtr& m,
                                       host::ObjectPtr& execution, std::int16_t&) {
      host::Query<host::MethodContext>(m->CreateMethodContext(execution, "calibrate"), "t")
          ->Send(command, status);
    });
    runner_->Run("calibrate");
    return status->Bytes();
  }

  std::shared_ptr<refhost::ScriptedUser> user_;
  std::shared_ptr<refhost::SimulatedTransmitter> device_;
  std::shared_ptr<refhost::MethodRunner> runner_;
};

TEST_F(SimulatedTransmitterTest, AWriteStoresTheValueSetsTheChangedFlagAndRepliesWhatItHolds) {
  host_.SetValue("level", Variant::Single(12.5f));
  host_.SetValue("switch", Variant::Integer(3));
  EXPECT_EQ(SendFromRun(2), (std::vector<std::uint8_t>{0, 0x40, 0}));
  EXPECT_TRUE(device_->Value("level").Identical(Variant::Single(12.5f)));
  EXPECT_TRUE(host_.Value("level").Identical(Variant::Single(12.5f)));
  EXPECT_TRUE(host_.Value("switch").Identical(Variant::Integer(3)));  // unknown to the device
}

TEST_F(SimulatedTransmitterTest, ValuesOutsideTheTypesRangeAreRefusedWithTheirCodes) {
  const struct {
    float value;
    std::uint8_t code;
  } cases[] = {{367.5f, 0}, {400.0f, 3}, {-9999.0f, 0}, {-10000.0f, 4}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.value);
    device_->SetValue("level", Variant::Single(1.0f));
    host_.SetValue("level", Variant::Single(test.value));
    EXPECT_EQ(SendFromRun(2)[0], test.code);
    EXPECT_FLOAT_EQ(static_cast<float>(device_->Value("level").ToNumber()),
                    test.code == 0 ? test.value : 1.0f);
    // A refused write leaves the host's value as the user entered it.
    EXPECT_FLOAT_EQ(static_cast<float>(host_.Value("level").ToNumber()), test.value);
  }
}

TEST_F(SimulatedTransmitterTest, AnItemThatSelectsNothingAnswersCode2AndChangesNothing) {
  device_->SetValue("level", Variant::Single(55.0f));
  host_.SetValue("level", Variant::Single(1.0f));
  // read_level (1) replies an element of "table" that does not exist.
  EXPECT_EQ(SendFromRun(1)[0], 2);
  EXPECT_TRUE(host_.Value("level").Identical(Variant::Single(1.0f)));
  EXPECT_EQ(device_->DeviceStatus(), 0);
}

TEST_F(SimulatedTransmitterTest, Command38ClearsTheConfigurationChangedFlag) {
  host_.SetValue("level", Variant::Single(12.5f));
  ASSERT_EQ(SendFromRun(2)[1], 0x40);
  InstallWrite(*component_, 38);  // the same description under number 38
  const auto bytes = SendFromRun(38);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(device_->DeviceStatus(), 0);
}

TEST_F(SimulatedTransmitterTest, WhileWriteProtectedWritesAndCommand38AnswerCode7AndChangeNothing) {
  host_.SetValue("level", Variant::Single(12.5f));
  ASSERT_EQ(SendFromRun(2)[1], 0x40);
  device_->SetValue("write_protect", Variant::Integer(1));
  host_.SetValue("level", Variant::Single(20.0f));
  EXPECT_EQ(SendFromRun(2), (std::vector<std::uint8_t>{7, 0x40, 0}));
  EXPECT_FLOAT_EQ(static_cast<float>(device_->Value("level").ToNumber()), 12.5f);
  InstallWrite(*component_, 38);
  EXPECT_EQ(SendFromRun(38)[0], 7);
  EXPECT_EQ(device_->DeviceStatus(), 0x40);  // still changed: the reset was refused
  device_->SetValue("write_protect", Variant::Integer(0));
  EXPECT_EQ(SendFromRun(38), (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST_F(SimulatedTransmitterTest, WhileSimulatingTheMeasuredValuesAreTheSimulatedOnes) {
  device_->SetValue("simulation_level", Variant::Single(30.0f));
  device_->SetValue("simulation_volume", Variant::Single(75.0f));
  device_->SetValue("simulation_current", Variant::Single(8.0f));
  device_->SetValue("display_value_at_04_mA", Variant::Single(10.0f));
  device_->SetValue("display_value_at_20_mA", Variant::Single(110.0f));
  const struct {
    int switch_sim;
    int linearisation;
    float measured, percent, current;
  } cases[] = {{0, 0, 42.0f, 42.0f, 10.72f},  // the plausible process values
               {1, 0, 30.0f, 20.0f, 8.0f},    // level over 10..110
               {1, 240, 75.0f, 65.0f, 8.0f}};  // a linearised vessel simulates its volume
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << "switch_sim " << test.switch_sim << ", linearisation " << test.linearisation);
    device_->SetValue("switch_sim", Variant::Integer(static_cast<std::int16_t>(test.switch_sim)));
    device_->SetValue("linearisation_mode", Variant::Integer(static_cast<std::int16_t>(test.linearisation)));
    const auto values = device_->Values();
    EXPECT_FLOAT_EQ(static_cast<float>(values.at("measured_parameter").ToNumber()), test.measured);
    EXPECT_FLOAT_EQ(static_cast<float>(values.at("percent_range").ToNumber()), test.percent);
    EXPECT_FLOAT_EQ(static_cast<float>(values.at("output_current").ToNumber()), test.current);
  }
  // The kept process value is untouched by simulating.
  EXPECT_FLOAT_EQ(static_cast<float>(device_->Value("measured_parameter").ToNumber()), 42.0f);
}

TEST_F(SimulatedTransmitterTest, TemperatureExtremesFollowEveryMeasurement) {
  const float before_min = static_cast<float>(device_->Value("temperature_value_min").ToNumber());
  const float before_max = static_cast<float>(device_->Value("temperature_value_max").ToNumber());
  ASSERT_LT(before_min, before_max);
  device_->MeasureTemperature((before_min + before_max) / 2);
  EXPECT_FLOAT_EQ(static_cast<float>(device_->Value("temperature_value_min").ToNumber()), before_min);
  EXPECT_FLOAT_EQ(static_cast<float>(device_->Value("temperature_value_max").ToNumber()), before_max);
  device_->MeasureTemperature(before_max + 10);
  device_->MeasureTemperature(before_min - 10);
  EXPECT_FLOAT_EQ(static_cast<float>(device_->Value("temperature_value_max").ToNumber()), before_max + 10);
  EXPECT_FLOAT_EQ(static_cast<float>(device_->Value("temperature_value_min").ToNumber()), before_min - 10);
  EXPECT_FLOAT_EQ(static_cast<float>(device_->Value("temperature_value").ToNumber()), before_min - 10);
}

}  // namespace
}  // namespace refhost_test
