// The component's command descriptions against the simulated transmitter's
// own byte layouts: the host sends every command as the component describes
// it, in frames, through hart::WireDevice, and the device answers from its
// table. Faults of the link are retried and then reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hart/command_codec.h"
#include "hart/in_process.h"
#include "hart/wire_device.h"
#include "model_fixture.h"
#include "refhost/method_services.h"
#include "refhost/scripted_sides.h"
#include "sim/transmitter.h"

namespace sim_test {
namespace {

using host::Variant;

// Corrupts the transmitter's replies to one command, a number of times.
class FaultyLink final : public hart::Responder {
 public:
  enum class Fault { Garbage, Truncated, BadChecksum, Silent, OtherCommand, ShortData, CommunicationError };

  FaultyLink(std::shared_ptr<sim::Transmitter> device, Fault fault, std::uint8_t command, int times)
      : device_(std::move(device)), fault_(fault), command_(command), times_(times) {}

  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request) override {
    std::vector<std::uint8_t> reply = device_->Answer(request);
    if (hart::Decode(request).command != command_ || times_ == 0) return reply;
    --times_;
    hart::Frame frame = hart::Decode(reply);
    switch (fault_) {
      case Fault::Garbage: return {0x13, 0x37, 0x00, 0x42, 0xff};
      case Fault::Truncated: reply.resize(reply.size() - 3); return reply;
      case Fault::BadChecksum: reply.back() ^= 0x01; return reply;
      case Fault::Silent: return {};
      case Fault::OtherCommand: frame.command = 1; return hart::Encode(frame);
      case Fault::ShortData: frame.data.resize(5); return hart::Encode(frame);
      case Fault::CommunicationError: frame.data = {0x88, 0x00}; return hart::Encode(frame);
    }
    return reply;
  }

 private:
  std::shared_ptr<sim::Transmitter> device_;
  Fault fault_;
  std::uint8_t command_;
  int times_;
};

class WireDeviceTest : public variables_test::DeviceModel {
 protected:
  void Connect(std::shared_ptr<hart::Responder> responder) {
    wire_ = std::make_shared<hart::WireDevice>(std::make_shared<hart::InProcessTransport>(std::move(responder)));
  }
  refhost::DeviceSide::Response Send(std::int16_t command) {
    return wire_->Send(hart::ComputeExchange(host_, command), host_);
  }
  // The names of the variables the command's reply fills, as described now.
  std::vector<std::string> ReplyVariables(std::int16_t command) {
    std::vector<std::string> names;
    const auto reply = hart::ComputeExchange(host_, command).reply;
    for (std::int32_t i = 0; i < reply->Count(); ++i) {
      const auto item = std::dynamic_pointer_cast<refhost::DataItem>(reply->Item(i));
      if (item && item->reference && !refhost::ItemRef::IsEmpty(*item->reference))
        names.push_back((*item->reference)->Name());
    }
    return names;
  }

  std::shared_ptr<sim::Transmitter> device_ = std::make_shared<sim::Transmitter>();
  std::shared_ptr<hart::WireDevice> wire_;
};

// What the device holds, for every variable a read command fills, in the
// subtype the host keeps it in.
std::map<std::string, std::function<Variant(const sim::Transmitter&)>> DeviceValues() {
  using D = const sim::Transmitter&;
  const auto integer = [](int value) { return [value](D) { return Variant::Integer(static_cast<std::int16_t>(value)); }; };
  const auto single = [](float value) { return [value](D) { return Variant::Single(value); }; };
  const auto text = [](std::string value) { return [value](D) { return Variant::String(value); }; };
  return {
      {"response_code", integer(0)},
      {"device_status", [](D d) { return Variant::Integer(d.DeviceStatus()); }},
      {"manufacturer_id", integer(94)},
      {"device_type", integer(8)},
      {"request_preambles", integer(5)},
      {"universal_revision", integer(5)},
      {"transmitter_revision", integer(1)},
      {"software_revision", integer(2)},
      {"hardware_revision", integer(1)},
      {"physical_signaling_code", integer(0)},
      {"device_flags", integer(0)},
      {"device_id", [](D) { return Variant::Long(0x0A3F17); }},
      {"displayed_unit", integer(57)},
      {"measured_parameter", [](D d) { return Variant::Single(d.Measured().measured); }},
      {"output_current", [](D d) { return Variant::Single(d.Measured().current); }},
      {"percent_range", [](D d) { return Variant::Single(d.Measured().percent); }},
      {"capacity_units", integer(153)},
      {"capacity_value", [](D d) { return Variant::Single(d.Measured().capacitance); }},
      {"temperature_units", integer(32)},
      {"temperature_value", [](D d) { return Variant::Single(d.Measured().temperature); }},
      {"message", text("TANK 4 NORTH" + std::string(20, ' '))},
      {"tag", text("LT-101  ")},
      {"descriptor", text("CAPACITIVE LEVEL")},
      {"date", text("2024-03-12")},
      {"sensor_serial_number", [](D) { return Variant::Long(104729); }},
      {"sensor_upper_limit", single(100.0f)},
      {"sensor_lower_limit", single(0.0f)},
      {"sensor_minimum_span", single(10.0f)},
      {"alarm_selection_code_1", integer(0)},
      {"output_transfer_function", integer(0)},
      {"dummy_float", single(0.0f)},  // upper, then lower range value: the lower one stays
      {"level_damping", single(2.0f)},
      {"write_protect", integer(0)},
      {"private_label_distributor", integer(94)},
      {"final_assembly_number", [](D) { return Variant::Long(470112); }},
      {"xmtr_specific_status_0", integer(0)},
      {"xmtr_specific_status_1", integer(0)},
      {"format_table_index", integer(0)},
      {"format", integer(1)},
  };
}

// Every read command the component describes (and 11 and 142, which read
// with request data) decodes from the device's reply, and every value it
// stores is the device's.
TEST_F(WireDeviceTest, EveryReadCommandAgreesWithTheDevice) {
  Connect(device_);
  const auto expected = DeviceValues();
  Set("tag", Variant::String("LT-101"));
  Set("format_table_index", Variant::Integer(0));
  std::set<std::int16_t> read;
  for (const auto& id : host_.Items()) {
    if (id.kind != host::ItemKind::Command) continue;
    const auto command = std::dynamic_pointer_cast<refhost::CommandItem>(host_.Compute(id.name, id.kind));
    const auto number = static_cast<std::int16_t>(*command->number);
    if (*command->operation == host::CommandOperation::Write || number == 144) continue;
    if (*command->operation == host::CommandOperation::Command && number != 11) continue;
    SCOPED_TRACE(id.name);
    const refhost::DeviceSide::Response response = Send(number);
    EXPECT_EQ(response.code, 0);
    EXPECT_EQ(response.device_status, device_->DeviceStatus());
    for (const std::string& variable : ReplyVariables(number)) {
      SCOPED_TRACE(variable);
      const auto value = expected.find(variable);
      ASSERT_NE(value, expected.end()) << "no device value to compare with";
      EXPECT_TRUE(host_.Value(variable).Identical(value->second(*device_)))
          << Variant::TypeName(host_.Value(variable).GetType()) << " " << host_.Value(variable).ToNumber();
    }
    read.insert(number);
  }
  EXPECT_EQ(read, (std::set<std::int16_t>{0, 1, 2, 3, 11, 12, 13, 14, 15, 16, 48, 142}));
  EXPECT_EQ(wire_->DeviceAddress(), device_->LongAddress());
}

// Every parameter of the matrix through 144: the index the component's
// arrays select, the value's width and the unit agree with the device.
TEST_F(WireDeviceTest, EveryMatrixParameterReadsAsTheDeviceHoldsIt) {
  Connect(device_);
  device_->MeasureTemperature(44.5f);
  for (const std::uint8_t index : sim::Transmitter::ParameterIndices()) {
    SCOPED_TRACE(static_cast<int>(index));
    Set("variable_array_index", Variant::Integer(index));
    const std::vector<std::string> names = ReplyVariables(144);
    ASSERT_EQ(names.size(), 5u) << "the component's matrix has no parameter here";
    EXPECT_EQ(Send(144).code, 0);
    EXPECT_EQ(host_.Value(names[3]).ToNumber(), device_->UnitCode(index)) << names[3];
    const Variant value = host_.Value(names[4]);
    ASSERT_TRUE(value.IsNumeric()) << names[4];
    EXPECT_FLOAT_EQ(static_cast<float>(value.ToNumber()), static_cast<float>(device_->Parameter(index))) << names[4];
  }
  // An index the device has no parameter for: its answer of status bytes
  // alone decodes, though the description's value items refer to nothing.
  Set("variable_array_index", Variant::Integer(4));
  const refhost::DeviceSide::Response response = Send(144);
  EXPECT_EQ(response.code, 2);
  EXPECT_EQ(host_.Value("response_code").ToNumber(), 2);
}

// Each matrix parameter whose type has a range, written through 145 just
// inside and just outside it: the component's range and the device's agree.
TEST_F(WireDeviceTest, MatrixRangesOfTheComponentAndTheDeviceAgree) {
  Connect(device_);
  int ranged = 0;
  for (const std::uint8_t index : sim::Transmitter::ParameterIndices()) {
    Set("variable_array_index", Variant::Integer(index));
    const std::string variable = ReplyVariables(145)[4];
    // Taken out of the type now: every send computes the variable again.
    std::optional<double> low;
    std::optional<double> high;
    bool is_float = false;
    {
      const auto item = std::dynamic_pointer_cast<refhost::VariableItem>(host_.Compute(variable, host::ItemKind::Variable));
      const auto& type = dynamic_cast<const refhost::VariableType&>(*item->type);
      if (const auto found = type.min_values.find(0); found != type.min_values.end()) low = found->second.ToNumber();
      if (const auto found = type.max_values.find(0); found != type.max_values.end()) high = found->second.ToNumber();
      is_float = *type.kind == static_cast<std::int32_t>(hart::VariableKind::Float);
    }
    if (!low && !high) continue;
    SCOPED_TRACE(variable);
    ++ranged;
    const auto write = [&](double value) {
      Set(variable, is_float ? Variant::Single(static_cast<float>(value)) : Variant::Long(static_cast<std::int32_t>(value)));
      return Send(145).code;
    };
    const double step = is_float ? 0.5 : 1;
    if (high) {
      EXPECT_EQ(write(*high + step), sim::code::kTooHigh) << *high;
      EXPECT_EQ(write(*high), 0) << *high;
      EXPECT_FLOAT_EQ(static_cast<float>(device_->Parameter(index)), static_cast<float>(*high));
    }
    if (low) {
      if (*low - step >= 0 || is_float) {
        EXPECT_EQ(write(*low - step), sim::code::kTooLow) << *low;
      }
      EXPECT_EQ(write(*low), 0) << *low;
      EXPECT_FLOAT_EQ(static_cast<float>(device_->Parameter(index)), static_cast<float>(*low));
    }
  }
  EXPECT_GE(ranged, 1);
}

// ---- the parameter matrix and the relations against the device ----

// Gives every parameter of the device a value no other parameter holds (the
// index, a quarter above it for floats) and distinct unit codes per kind of
// unit: a value or unit filed under the wrong variable then shows.
void GiveEveryParameterItsOwnValue(sim::Transmitter& device) {
  for (const std::uint8_t index : sim::Transmitter::ParameterIndices())
    device.SetParameter(index, sim::Transmitter::ValueBytes(index) == 4 ? index + 0.25 : index);
  device.SetParameter(165, 44);  // displayed unit: ft
  device.SetParameter(35, 33);   // temperature unit: deg. F
  device.SetParameter(150, 0);   // simulation off: the process stays the process
}

// The component's matrix selects exactly the parameters the device has.
TEST_F(WireDeviceTest, TheMatrixSelectsTheParametersTheDeviceHas) {
  for (const char* array : {"variable_array_val", "variable_array_unit"}) {
    SCOPED_TRACE(array);
    const auto computed = std::dynamic_pointer_cast<refhost::ArrayItem>(host_.Compute(array, host::ItemKind::Array));
    ASSERT_NE(computed, nullptr);
    std::vector<std::uint8_t> indexes;
    const auto elements = computed->Elements();
    for (std::int32_t i = 0; elements && i < elements->Count(); ++i) {
      const auto element = std::dynamic_pointer_cast<refhost::ArrayElement>(elements->Item(i));
      ASSERT_TRUE(element && element->index);
      indexes.push_back(static_cast<std::uint8_t>(*element->index));
    }
    EXPECT_EQ(indexes, sim::Transmitter::ParameterIndices());
  }
}

// Every parameter's unit, as 144 carries it, lands in a variable that can
// show that unit, and in the very variable the dynamic variables' read keeps
// the same unit in.
TEST_F(WireDeviceTest, MatrixUnitsLandWhereTheComponentKeepsThatUnit) {
  Connect(device_);
  GiveEveryParameterItsOwnValue(*device_);
  for (const std::uint8_t index : sim::Transmitter::ParameterIndices()) {
    SCOPED_TRACE(static_cast<int>(index));
    Set("variable_array_index", Variant::Integer(index));
    const std::vector<std::string> names = ReplyVariables(144);
    ASSERT_EQ(names.size(), 5u);
    const std::string& unit = names[3];
    ASSERT_EQ(Send(144).code, 0);
    const int code = device_->UnitCode(index);
    refhost::VariableType& type = TypeOf(Compute(unit));
    const bool shown = std::any_of(type.enum_entries.begin(), type.enum_entries.end(),
                                   [&](const auto& entry) { return entry.first == code; });
    EXPECT_TRUE(shown) << unit << " has no entry for the device's unit " << code;
    // Command 3 reads the level, capacitance and temperature units again: a
    // unit filed under one of those variables by mistake is overwritten.
    ASSERT_EQ(Send(3).code, 0);
    EXPECT_EQ(host_.Value(unit).ToNumber(), code) << unit;
  }
}

// Each method that reads or writes one parameter of the matrix works on the
// variable it is about: after the method, that variable holds the device's
// value of the parameter the method selected, or the device holds the
// variable's value.
TEST_F(WireDeviceTest, MethodsFindTheParameterTheySelectInTheirVariable) {
  GiveEveryParameterItsOwnValue(*device_);
  Connect(device_);
  const auto selected = [&] { return static_cast<std::uint8_t>(host_.Value("variable_array_index").ToNumber()); };
  struct Reads {
    const char* method;
    const char* variable;
    std::function<void(refhost::ScriptedUser&)> user;
  };
  const auto cancel = [](refhost::ScriptedUser& user) { user.Cancel(); };
  const auto leave_display = [](refhost::ScriptedUser& user) { user.CancelPrompt(0).Answer(0); };  // abort the display, then "No"
  const Reads reads[] = {
      {"pre_edit_empty_calibration", "empty_value", nullptr},
      {"pre_edit_full_calibration", "full_value", nullptr},
      {"switch_simulation", "switch_sim", cancel},
      {"linearisation_mode_meth", "linearisation_mode", cancel},
      {"security_locking_meth", "security_locking", cancel},
      {"last_diag_meth", "last_diagnostic", leave_display},
      {"temp_value_min_meth", "temperature_value_min", leave_display},
      {"temp_value_max_meth", "temperature_value_max", leave_display},
  };
  for (const Reads& read : reads) {
    SCOPED_TRACE(read.method);
    auto user = std::make_shared<refhost::ScriptedUser>();
    if (read.user) read.user(*user);
    Set("variable_array_index", Variant::Integer(0));
    Set(read.variable, Variant());
    try {
      refhost::MethodRunner::Attach(host_, user, wire_)->Run(read.method);
    } catch (const host::Error&) {
      // A cancelled prompt may end the run with an error; the read came first.
    }
    ASSERT_NE(selected(), 0) << "no parameter selected";
    const Variant value = host_.Value(read.variable);
    ASSERT_TRUE(value.IsNumeric()) << read.variable << " was not read";
    EXPECT_FLOAT_EQ(static_cast<float>(value.ToNumber()), static_cast<float>(device_->Parameter(selected())))
        << read.variable << " after reading parameter " << int{selected()};
  }

  struct Writes {
    const char* method;
    const char* variable;
    float value;
  };
  const Writes writes[] = {
      {"post_edit_empty_calibration", "empty_value", 7.5f},
      {"post_edit_full_calibration", "full_value", 93.5f},
  };
  for (const Writes& write : writes) {
    SCOPED_TRACE(write.method);
    Set("variable_array_index", Variant::Integer(0));
    Set(write.variable, Variant::Single(write.value));
    refhost::MethodRunner::Attach(host_, std::make_shared<refhost::ScriptedUser>(), wire_)->Run(write.method);
    ASSERT_NE(selected(), 0) << "no parameter selected";
    EXPECT_EQ(device_->Parameter(selected()), write.value) << "parameter " << int{selected()};
  }
  // The simulated values the user enters go to the device's parameters.
  Set("switch_sim", Variant::Integer(1));
  for (const char* method : {"sim_level", "sim_volume", "sim_current"}) {
    SCOPED_TRACE(method);
    Set("variable_array_index", Variant::Integer(0));
    auto user = std::make_shared<refhost::ScriptedUser>();
    user->Answer(Variant::Single(12.0f)).Cancel();
    refhost::MethodRunner::Attach(host_, user, wire_)->Run(method);
    ASSERT_NE(selected(), 0) << "no parameter selected";
    EXPECT_EQ(device_->Parameter(selected()), 12.0) << "parameter " << int{selected()};
  }
}

// The unit relations against the device: each dependent's unit, as the
// device carries it beside the value, is the value of the relation's unit
// variable as read from the device; every parameter the device gives a unit
// has a relation.
TEST_F(WireDeviceTest, UnitRelationsPairWhatTheDevicePairs) {
  Connect(device_);
  GiveEveryParameterItsOwnValue(*device_);
  // The unit the device carries with each variable's value: 144 for the
  // parameters, command 1 for the primary value.
  std::map<std::string, int> unit_of;
  for (const std::uint8_t index : sim::Transmitter::ParameterIndices()) {
    Set("variable_array_index", Variant::Integer(index));
    unit_of[ReplyVariables(144)[4]] = device_->UnitCode(index);
    ASSERT_EQ(Send(144).code, 0) << int{index};
  }
  const std::vector<std::string> primary = ReplyVariables(1);
  ASSERT_EQ(Send(1).code, 0);
  ASSERT_EQ(primary.size(), 4u);  // response code, status, unit, value
  unit_of[primary[3]] = static_cast<int>(host_.Value(primary[2]).ToNumber());

  std::set<std::string> related;
  int relations = 0;
  for (const auto& id : host_.Items()) {
    if (id.kind != host::ItemKind::UnitRelation) continue;
    SCOPED_TRACE(id.name);
    ++relations;
    const auto relation = std::dynamic_pointer_cast<refhost::UnitRelation>(host_.Compute(id.name, id.kind));
    ASSERT_TRUE(relation && relation->unit_variable && *relation->unit_variable && relation->dependent_items &&
                *relation->dependent_items);
    const std::string unit = (*relation->unit_variable)->Name();
    const Variant unit_value = host_.Value(unit);
    ASSERT_TRUE(unit_value.IsNumeric()) << unit << " is read by no command";
    const host::RelationMemberListPtr& dependents = *relation->dependent_items;
    for (std::int32_t i = 0; i < dependents->Count(); ++i) {
      const std::string dependent = dependents->Item(i)->Name();
      related.insert(dependent);
      const auto carried = unit_of.find(dependent);
      ASSERT_NE(carried, unit_of.end()) << dependent << ": the device carries no unit with it";
      EXPECT_EQ(unit_value.ToNumber(), carried->second) << dependent << " is in " << unit;
    }
  }
  EXPECT_GT(relations, 0);
  // The temperature extremes carry the temperature unit, but the device's
  // description gives them no unit relation: their displays name the unit.
  const std::set<std::string> without_relation = {"temperature_value_min", "temperature_value_max"};
  for (const auto& [variable, unit] : unit_of) {
    if (unit == 250 || without_relation.count(variable) != 0) continue;
    EXPECT_EQ(related.count(variable), 1u) << variable << " carries unit " << unit << " but has no unit relation";
  }
}

// Writing a parameter that changes what the device reports for other
// variables (a unit) makes the host read those variables again: each
// variable whose device value changes is re-read by a refresh relation the
// written variable triggers.
TEST_F(WireDeviceTest, RefreshRelationsRereadWhatAWriteChangesOnTheDevice) {
  Connect(device_);
  // What the host reads from the device: every parameter with its unit, and
  // the dynamic variables' units.
  const auto read_all = [&] {
    std::map<std::string, double> values;
    for (const std::uint8_t index : sim::Transmitter::ParameterIndices()) {
      Set("variable_array_index", Variant::Integer(index));
      const std::vector<std::string> names = ReplyVariables(144);
      EXPECT_EQ(Send(144).code, 0);
      for (std::size_t i = 3; i < names.size(); ++i) values[names[i]] = host_.Value(names[i]).ToNumber();
    }
    EXPECT_EQ(Send(3).code, 0);
    for (const char* unit : {"displayed_unit", "capacity_units", "temperature_units"})
      values[unit] = host_.Value(unit).ToNumber();
    values.erase("nul_unit");
    return values;
  };
  // Triggers of the relations, by variable.
  std::map<std::string, std::set<std::string>> reread_after;
  for (const auto& id : host_.Items()) {
    if (id.kind != host::ItemKind::RefreshRelation) continue;
    const auto relation = std::dynamic_pointer_cast<refhost::RefreshRelation>(host_.Compute(id.name, id.kind));
    ASSERT_TRUE(relation && relation->refresh_items && relation->trigger_items);
    for (std::int32_t t = 0; t < (*relation->trigger_items)->Count(); ++t)
      for (std::int32_t r = 0; r < (*relation->refresh_items)->Count(); ++r)
        reread_after[(*relation->trigger_items)->Item(t)->Name()].insert((*relation->refresh_items)->Item(r)->Name());
  }
  // Each unit parameter written with a value other than the one it holds.
  const struct {
    std::uint8_t index;
    std::int32_t value;
  } writes[] = {{165, 44}, {35, 33}};
  int changed = 0;
  for (const auto& write : writes) {
    SCOPED_TRACE(static_cast<int>(write.index));
    const auto before = read_all();
    Set("variable_array_index", Variant::Integer(write.index));
    const std::string written = ReplyVariables(145)[4];
    Set(written, Variant::Integer(static_cast<std::int16_t>(write.value)));
    ASSERT_EQ(Send(145).code, 0);
    ASSERT_EQ(device_->Parameter(write.index), write.value);
    const auto after = read_all();
    for (const auto& [variable, value] : after) {
      if (variable == written || before.at(variable) == value) continue;
      ++changed;
      EXPECT_EQ(reread_after[written].count(variable), 1u)
          << "writing " << written << " changes " << variable << " on the device, but no relation reads it again";
    }
  }
  EXPECT_GT(changed, 0);
}

// Each enumerated parameter of the matrix, written through 145 with every
// one-byte code: the device takes exactly the codes the component's
// variable names as its entries.
TEST_F(WireDeviceTest, MatrixChoicesOfTheComponentAndTheDeviceAgree) {
  Connect(device_);
  int enumerated = 0;
  for (const std::uint8_t index : sim::Transmitter::ParameterIndices()) {
    Set("variable_array_index", Variant::Integer(index));
    const std::string variable = ReplyVariables(145)[4];
    std::set<int> entries;
    {
      refhost::VariableType& type = TypeOf(Compute(variable));
      if (*type.kind != static_cast<std::int32_t>(hart::VariableKind::Enumerated)) continue;
      for (const auto& entry : type.enum_entries) entries.insert(entry.first);
    }
    SCOPED_TRACE(variable);
    ++enumerated;
    const double kept = device_->Parameter(index);
    std::set<int> taken;
    for (int code = 0; code < 256; ++code) {
      Set(variable, Variant::Integer(static_cast<std::int16_t>(code)));
      if (Send(145).code == 0) taken.insert(code);
    }
    EXPECT_EQ(taken, entries);
    device_->SetParameter(index, kept);
  }
  EXPECT_GE(enumerated, 1);
}

TEST_F(WireDeviceTest, WritesReachTheDeviceAndSetTheChangedFlag) {
  Connect(device_);
  Set("variable_array_index", Variant::Integer(1));
  Set("empty_value", Variant::Single(12.5f));
  EXPECT_EQ(Send(145).code, 0);
  EXPECT_EQ(device_->Parameter(1), 12.5);
  EXPECT_EQ(host_.Value("device_status").ToNumber(), sim::status::kConfigurationChanged);

  Set("tag", Variant::String("TANK 7"));
  Set("descriptor", Variant::String("North silo"));
  Set("date", Variant::String("2026-12-13"));
  EXPECT_EQ(Send(18).code, 0);
  EXPECT_EQ(device_->Tag(), "TANK 7");
  EXPECT_EQ(device_->Descriptor(), "NORTH SILO");
  EXPECT_EQ(device_->Date(), (hart::Date{13, 12, 2026}));

  device_->SetWriteProtect(true);
  Set("level_damping", Variant::Single(7.0f));
  EXPECT_EQ(Send(34).code, sim::code::kWriteProtected);
  EXPECT_EQ(device_->Damping(), 2.0f);
  EXPECT_EQ(Send(38).code, sim::code::kWriteProtected);
  device_->SetWriteProtect(false);
  EXPECT_EQ(Send(38).code, 0);
  EXPECT_EQ(host_.Value("device_status").ToNumber(), 0);
}

// An index the component's matrix does not select leaves the request
// without its value: nothing is sent.
TEST_F(WireDeviceTest, ARequestThatCannotBeBuiltIsNotSent) {
  Connect(device_);
  Send(1);
  const std::uint64_t sent = wire_->Counted().transactions;
  Set("variable_array_index", Variant::Integer(4));
  try {
    Send(145);
    ADD_FAILURE() << "no error";
  } catch (const host::Error& error) {
    EXPECT_NE(error.Description().find("command 145 write_unit_parameter"), std::string::npos) << error.Description();
    EXPECT_NE(error.Description().find("empty reference"), std::string::npos) << error.Description();
  }
  EXPECT_EQ(wire_->Counted().transactions, sent);
}

// Identity at the polling address first, then long frames; every byte and
// the time it takes at 1200 baud counted.
TEST_F(WireDeviceTest, CountsTransactionsAndBytes) {
  Connect(device_);
  Send(1);
  // Command 0 short: 5 preambles, delimiter, address, command, count, parity
  // = 10 out, 24 back (14 data bytes); command 1 long: 14 out, 21 back.
  const hart::Traffic& traffic = wire_->Counted();
  EXPECT_EQ(traffic.transactions, 2u);
  EXPECT_EQ(traffic.retries, 0u);
  EXPECT_EQ(traffic.bytes_sent, 10u + 14u);
  EXPECT_EQ(traffic.bytes_received, 24u + 21u);
  EXPECT_DOUBLE_EQ(traffic.Seconds(), (24.0 + 45.0) * 11.0 / 1200.0);
  Send(0);  // the address is known: no second identification
  EXPECT_EQ(traffic.transactions, 3u);
}

// A reply that is no frame, is cut short, fails its checksum, does not come,
// answers another command or does not decode as described is tried again;
// after three tries the send fails naming the command and leaves the host's
// variables as they were. Two bad replies and a good one are a success.
TEST_F(WireDeviceTest, FaultsAreRetriedThenReported) {
  using Fault = FaultyLink::Fault;
  const struct {
    const char* what;
    Fault fault;
    const char* named;
  } kCases[] = {
      {"garbage", Fault::Garbage, "bad frame"},
      {"truncated", Fault::Truncated, "bad frame"},
      {"bad checksum", Fault::BadChecksum, "bad frame"},
      {"silent", Fault::Silent, "no answer"},
      {"reply to another command", Fault::OtherCommand, "reply is to command 1"},
      {"data cut short", Fault::ShortData, "does not decode"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    for (const int bad : {3, 2}) {
      SCOPED_TRACE(bad);
      device_ = std::make_shared<sim::Transmitter>();
      Connect(std::make_shared<FaultyLink>(device_, test.fault, 13, bad));
      Set("tag", Variant::String("KEEP"));
      Set("date", Variant::String("2000-01-01"));
      Set("response_code", Variant::Integer(99));
      if (bad == 3) {
        try {
          Send(13);
          ADD_FAILURE() << "no error";
        } catch (const host::Error& error) {
          EXPECT_NE(error.Description().find("command 13 read_tag_descriptor_date over sim"), std::string::npos)
              << error.Description();
          EXPECT_NE(error.Description().find("3 tries"), std::string::npos) << error.Description();
          EXPECT_NE(error.Description().find(test.named), std::string::npos) << error.Description();
        }
        EXPECT_TRUE(host_.Value("tag").Identical(Variant::String("KEEP")));
        EXPECT_TRUE(host_.Value("date").Identical(Variant::String("2000-01-01")));
        EXPECT_EQ(host_.Value("response_code").ToNumber(), 99);
      } else {
        EXPECT_EQ(Send(13).code, 0);
        EXPECT_TRUE(host_.Value("tag").Identical(Variant::String("LT-101  ")));
      }
      EXPECT_EQ(wire_->Counted().transactions, 1u + 3u);  // identity, then three tries
      EXPECT_EQ(wire_->Counted().retries, 2u);
    }
  }
}

TEST_F(WireDeviceTest, ADeviceThatNeverAnswersFailsAtItsIdentity) {
  Connect(std::make_shared<FaultyLink>(device_, FaultyLink::Fault::Silent, 0, 100));
  try {
    Send(1);
    ADD_FAILURE() << "no error";
  } catch (const host::Error& error) {
    EXPECT_NE(error.Description().find("command 0 (identity)"), std::string::npos) << error.Description();
  }
  EXPECT_FALSE(wire_->DeviceAddress());
  EXPECT_TRUE(host_.Value("measured_parameter").IsEmpty());
}

// Garbled requests on every try: the status bytes carry the communication
// error summary for the method's reactions, and nothing is stored.
TEST_F(WireDeviceTest, ACommunicationErrorOnEveryTryIsReportedInTheStatus) {
  Connect(std::make_shared<FaultyLink>(device_, FaultyLink::Fault::CommunicationError, 1, 3));
  const refhost::DeviceSide::Response response = Send(1);
  EXPECT_EQ(response.comm_status, 0x88);
  EXPECT_EQ(response.code, 0);
  EXPECT_TRUE(host_.Value("measured_parameter").IsEmpty());
}

// Methods run against the device over the wire.
TEST_F(WireDeviceTest, SimulationMethodsDriveTheDevice) {
  Connect(device_);
  auto user = std::make_shared<refhost::ScriptedUser>();
  auto runner = refhost::MethodRunner::Attach(host_, user, wire_);

  user->Answer(1);  // ON
  runner->Run("switch_simulation");
  EXPECT_TRUE(device_->Simulating());
  EXPECT_EQ(host_.Value("switch_sim").ToNumber(), 1);

  user->Answer(Variant::Single(55.0f)).Answer(Variant::Single(60.5f)).Cancel();
  runner->Run("sim_level");
  EXPECT_EQ(device_->Parameter(151), 60.5);
  EXPECT_EQ(user->AnswersLeft(), 0u);

  Send(1);
  EXPECT_EQ(host_.Value("measured_parameter").ToNumber(), 60.5);
  EXPECT_EQ(wire_->Counted().retries, 0u);
}

}  // namespace
}  // namespace sim_test
