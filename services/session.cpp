#include "services/session.h"

#include <algorithm>
#include <cstdio>
#include <charconv>


#include "hart/in_process.h"
#include "refhost/items.h"
#include "refhost/views.h"
#include "services/links.h"
#include "services/typed_values.h"

namespace services {
namespace {

constexpr const char* kSource = "ddhost";

const refhost::VariableItem& ComputedVariable(refhost::Host& host, const std::string& name) {
  if (!host.Find(name, host::ItemKind::Variable))
    throw host::Error(host::kNotFound, kSource, "no variable named \"" + name + "\"");
  return *host::Query<refhost::VariableItem>(host.Compute(name, host::ItemKind::Variable), kSource);
}

std::string Named(const refhost::DeviceSide::Exchange& exchange) {
  std::string text = "command " + std::to_string(exchange.number);
  if (exchange.command && exchange.command->Bound()) text += " " + exchange.command->BoundName();
  return text;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The variables a request carries that the host holds no value for.
std::vector<std::string> Unheld(const refhost::DeviceSide::Exchange& exchange, refhost::Host& host) {
  std::vector<std::string> missing;
  if (exchange.request)
    for (std::int32_t i = 0; i < exchange.request->Count(); ++i) {
      const auto item = std::dynamic_pointer_cast<refhost::DataItem>(exchange.request->Item(i));
      if (!item || !item->reference || refhost::ItemRef::IsEmpty(*item->reference)) continue;
      const std::string name = (*item->reference)->Name();
      if ((*item->reference)->Kind() == host::ItemKind::Variable && host.Value(name).IsEmpty() &&
          std::find(missing.begin(), missing.end(), name) == missing.end())
        missing.push_back(name);
    }
  return missing;
}

// Every command to the device passes here: a device-specific command is
// kept from a device that is not ours (--any-device), and a request goes out
// only when the host holds a value for each variable it carries.
class GuardedDevice final : public refhost::DeviceSide {
 public:
  GuardedDevice(std::shared_ptr<refhost::DeviceSide> device, std::shared_ptr<bool> foreign)
      : device_(std::move(device)), foreign_(std::move(foreign)) {}

  Response Send(const Exchange& exchange, refhost::Host& host) override {
    if (*foreign_ && !IsUniversalOrCommonPractice(exchange.number))
      throw WrongDevice(host::kAccessDenied, kSource,
                        Named(exchange) + " not sent: it is specific to the device the plug-in describes, and "
                                          "--any-device allows only universal and common-practice commands");
    const std::vector<std::string> missing = Unheld(exchange, host);
    if (!missing.empty()) throw MissingValues(Named(exchange), missing);
    return device_->Send(exchange, host);
  }

 private:
  std::shared_ptr<refhost::DeviceSide> device_;
  std::shared_ptr<bool> foreign_;
};

// What a method sends through: a request carrying values the host does not
// hold reads them from the device first, in the fewest read commands, through
// `device` (so that whatever shows the traffic shows the reads too), as a
// write does. The values the host held before are kept: the reads only fill
// what was missing. When the device cannot supply a value, the guard below
// refuses the request; nothing of it is sent.
class ReadingFirstDevice final : public refhost::DeviceSide {
 public:
  ReadingFirstDevice(std::shared_ptr<refhost::DeviceSide> device, std::shared_ptr<bool> foreign)
      : device_(std::move(device)), foreign_(std::move(foreign)) {}

  Response Send(const Exchange& exchange, refhost::Host& host) override {
    const std::vector<std::string> missing = Unheld(exchange, host);
    if (missing.empty()) return device_->Send(exchange, host);
    std::vector<std::pair<std::string, host::Variant>> held;
    for (const refhost::Host::ItemId& id : host.Items())
      if (id.kind == host::ItemKind::Variable)
        if (host::Variant value = host.Value(id.name); !value.IsEmpty()) held.emplace_back(id.name, std::move(value));
    const UploadPlan plan = PlanReads(host, missing, std::nullopt, *foreign_ ? IsUniversalOrCommonPractice : nullptr);
    try {
      Upload(host, *device_, plan);  // a refused read leaves its values unheld: the send below is refused
    } catch (...) {
      for (const auto& [name, value] : held) host.SetValue(name, value);
      throw;
    }
    for (const auto& [name, value] : held) host.SetValue(name, value);
    return device_->Send(exchange, host);
  }

 private:
  std::shared_ptr<refhost::DeviceSide> device_;
  std::shared_ptr<bool> foreign_;
};

// "0A3F17"
std::string DeviceIdText(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(id & 0xFFFFFF));
  return text;
}

// The index of the parameter matrix whose value variable is `variable`.
std::optional<std::int32_t> MatrixIndexOf(refhost::Host& host, const std::string& variable) {
  namespace view = refhost::view;
  const auto matrix = view::Computed<view::Array>(host, "variable_array_val");
  for (const view::ArrayElement& element : matrix.Elements().value_or(view::ArrayElements())) {
    const std::optional<view::Reference> reference = element.Reference().value_or(std::nullopt);
    if (reference && reference->name == variable) return element.Index().value_or(0);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ExpectedIdentity> IdentityFromProjectName(const std::string& project) {
  const std::size_t at = project.rfind("_H");
  if (at == std::string::npos || project.size() - at != 10) return std::nullopt;
  std::uint8_t bytes[4] = {};
  for (int i = 0; i < 4; ++i) {
    const char* first = project.data() + at + 2 + 2 * i;
    if (std::from_chars(first, first + 2, bytes[i], 16).ptr != first + 2) return std::nullopt;
  }
  return ExpectedIdentity{bytes[0], bytes[1], bytes[2]};
}

std::string IdentityText(std::uint16_t manufacturer, std::uint16_t device_type, std::uint8_t device_revision) {
  const auto both = [](unsigned value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%u (0x%0*X)", value, digits, value);
    return std::string(text);
  };
  return "manufacturer " + both(manufacturer, manufacturer > 0xFF ? 4 : 2) + ", device type " +
         both(device_type, device_type > 0xFF ? 4 : 2) + ", device revision " + both(device_revision, 2);
}

bool IsUniversalOrCommonPractice(std::int32_t command) { return command >= 0 && command < 128 && command != 31; }

MissingValues::MissingValues(const std::string& command, std::vector<std::string> names)
    : host::Error(host::kFail, kSource,
                  command + " not sent: the host holds no value for " + Joined(names) +
                      " (read it from the device or give it first)"),
      variables(std::move(names)) {}

std::string DeviceText(const std::string& device) {
  if (device == "sim") return "sim: the simulated transmitter in this process, not a field device";
  if (device == "sim-variables")
    return "sim-variables: the simulated transmitter in this process (at the level of variables), not a field device";
  return device;
}

void CheckDeviceName(const std::string& device) {
  if (device == "sim" || device == "sim-variables") return;
  CheckLinkName(device);
}

DeviceSession::DeviceSession(const host::DataModelPtr& component, std::shared_ptr<refhost::Recorder> recorder,
                             const SessionOptions& options)
    : options_(options),
      host_(component, recorder ? refhost::Recording(std::move(recorder)) : refhost::Host::Decorator{}) {
  if (options.named) options.named(DeviceText(options.device));
  host_.Build();
  std::shared_ptr<refhost::DeviceSide> device;
  if (options.device == "sim-variables") {
    variables_sim_ = std::make_shared<refhost::SimulatedTransmitter>();
    device = variables_sim_;
  } else {
    std::shared_ptr<hart::Transport> link;
    hart::WireDevice::Options wire_options;
    if (options.device == "sim") {
      std::shared_ptr<hart::Responder> responder = options.simulated;
      if (!responder) responder = std::make_shared<sim::Transmitter>();
      wire_sim_ = std::dynamic_pointer_cast<sim::Transmitter>(responder);
      link = std::make_shared<hart::InProcessTransport>(responder);
    } else {
      link = OpenLink(options.device, options.warn, options.keys);
      if (IsHartIp(options.device)) wire_options.preambles = 0;
    }
    if (!options.expected && !options.any_device)
      throw WrongDevice(host::kFail, kSource,
                        "the plug-in's project name does not say which device it describes; "
                        "--any-device talks to any device with universal and common-practice commands");
    wire_options.check_identity = [expected = options.expected, any = options.any_device, warn = options.warn,
                                     foreign = foreign_](const hart::DeviceIdentity& answered) {
        if (!expected) {
          *foreign = true;
          return;
        }
        if (answered.manufacturer == expected->manufacturer && answered.device_type == expected->device_type &&
            answered.device_revision == expected->device_revision)
          return;
        const std::string text =
            "the device is not the one the plug-in describes: expected " +
            IdentityText(expected->manufacturer, expected->device_type, expected->device_revision) +
            "; the device answered " +
            IdentityText(answered.manufacturer, answered.device_type, answered.device_revision);
        if (!any)
          throw WrongDevice(host::kFail, kSource,
                            text + " (--any-device reads and writes its universal and common-practice variables)");
        if (!*foreign && warn) warn(text + "; --any-device: universal and common-practice commands only");
        *foreign = true;
      };
    wire_ = std::make_shared<hart::WireDevice>(link, wire_options);
    device = wire_;
  }
  device_ = std::make_shared<GuardedDevice>(device, foreign_);
  for (const std::string& setting : options.device_settings) {
    if (variables_sim_) {
      const auto [name, text] = SplitSetting(setting);
      variables_sim_->SetValue(name, ParseValueFor(text, ComputedVariable(host_, name)));
    } else if (wire_sim_) {
      ApplySimulationSetting(host_, *wire_sim_, setting);
    } else {
      throw host::Error(host::kInvalidArg, kSource, "--device-set needs a simulated transmitter");
    }
  }
  // Who answers is known before anything else is asked.
  if (wire_) wire_->Identify();
  // The variable-level simulation hands over its values whatever was asked:
  // that copy is its upload.
  if (variables_sim_ || options.upload) UploadAgain(options.upload_progress);
  for (const std::string& setting : options.settings) ApplySetting(host_, setting);
  if (options.named) options.named(Identified());
}

std::string DeviceSession::IdentityWords() {
  std::vector<std::string> parts;
  if (const host::Variant held = host_.Find("tag", host::ItemKind::Variable) ? host_.Value("tag") : host::Variant();
      held.GetType() == host::Variant::Type::String) {
    std::string tag = held.AsString();
    tag.erase(tag.find_last_not_of(' ') + 1);
    parts.push_back("tag " + (tag.empty() ? std::string("(blank)") : tag));
  }
  if (const std::optional<hart::DeviceIdentity> identity = Identity())
    parts.push_back("device id " + DeviceIdText(identity->device_id));
  else if (host_.Find("device_id", host::ItemKind::Variable) && host_.Value("device_id").IsNumeric())
    parts.push_back("device id " + DeviceIdText(static_cast<std::uint32_t>(host_.Value("device_id").ToNumber())));
  return parts.empty() ? std::string("not identified") : Joined(parts);
}

std::string DeviceSession::Identified() { return options_.device + ": " + IdentityWords(); }

std::string DeviceSession::ShortName() {
  if (variables_sim_ || wire_sim_) return options_.device + " (simulated transmitter)";
  return options_.device + " (" + IdentityWords() + ")";
}

const UploadOutcome& DeviceSession::UploadAgain(const UploadProgress& progress) {
  if (variables_sim_) {
    UploadOutcome outcome;
    outcome.copied = true;
    outcome.plan.wanted = MenuVariables(host_, "UploadMenuDTM");
    for (const auto& [name, value] : variables_sim_->Values())
      if (host_.Find(name, host::ItemKind::Variable)) host_.SetValue(name, value);
    uploaded_ = std::move(outcome);
    return *uploaded_;
  }
  UploadOutcome outcome;
  std::vector<std::string> wanted = MenuVariables(host_, "UploadMenuDTM");
  if (options_.upload_everything)
    for (const auto& item : host_.Items())
      if (item.kind == host::ItemKind::Variable && std::find(wanted.begin(), wanted.end(), item.name) == wanted.end())
        wanted.push_back(item.name);
  outcome.plan = PlanReads(host_, wanted, std::nullopt, *foreign_ ? IsUniversalOrCommonPractice : nullptr);
  const std::size_t total = outcome.plan.reads.size();
  Upload(host_, *device_, outcome.plan,
         [&](std::size_t done, const PlannedRead& read, const refhost::DeviceSide::Response& response) {
           if (response.code != 0) outcome.refused.emplace_back(read, response);
           if (progress) progress(done, total, read, response);
         });
  uploaded_ = std::move(outcome);
  return *uploaded_;
}

DeviceSession::~DeviceSession() = default;

void ApplySimulationSetting(refhost::Host& host, sim::Transmitter& transmitter, const std::string& setting) {
  const auto [name, text] = SplitSetting(setting);
  const host::Variant value = ParseValueFor(text, ComputedVariable(host, name));
  if (name == "write_protect") {
    transmitter.SetWriteProtect(value.ToNumber() != 0);
    return;
  }
  const std::optional<std::int32_t> index = MatrixIndexOf(host, name);
  if (!index) throw host::Error(host::kInvalidArg, kSource, "the simulated transmitter has no setting \"" + name + "\"");
  transmitter.SetParameter(static_cast<std::uint8_t>(*index), value.ToNumber());
}

host::Variant DeviceSession::DeviceValue(const std::string& variable) {
  if (variables_sim_) return variables_sim_->Value(variable);
  if (!wire_sim_) return {};
  if (variable == "write_protect") return host::Variant::Integer(wire_sim_->WriteProtected() ? 1 : 0);
  const std::optional<std::int32_t> index = MatrixIndexOf(host_, variable);
  if (!index) return {};
  return host::Variant::Double(wire_sim_->Parameter(static_cast<std::uint8_t>(*index)));
}

std::optional<hart::DeviceIdentity> DeviceSession::Identity() const {
  return wire_ ? wire_->Identity() : std::nullopt;
}

const hart::Traffic* DeviceSession::Traffic() const { return wire_ ? &wire_->Counted() : nullptr; }

void DeviceSession::Attach(std::shared_ptr<refhost::UserSide> user, std::shared_ptr<refhost::DeviceSide> device) {
  user_ = std::move(user);
  attached_device_ = std::make_shared<ReadingFirstDevice>(device ? std::move(device) : device_, foreign_);
  runner_ = refhost::MethodRunner::Attach(host_, user_, attached_device_);
}

MethodOutcome DeviceSession::RunWith(const std::string& method, std::shared_ptr<refhost::UserSide> user,
                                     std::shared_ptr<refhost::DeviceSide> device) {
  struct Reattach {
    DeviceSession& session;
    ~Reattach() {
      session.runner_ = session.user_ ? refhost::MethodRunner::Attach(session.host_, session.user_,
                                                                      session.attached_device_)
                                      : nullptr;
    }
  } reattach{*this};
  runner_ = refhost::MethodRunner::Attach(host_, std::move(user), std::move(device));
  return Run(method);
}

MethodOutcome DeviceSession::Run(const std::string& method) {
  if (!runner_) throw host::Error(host::kFail, kSource, "no user attached");
  const TransactionsConsumed consumed(host_);
  if (!host_.Find(method, host::ItemKind::Method))
    throw host::Error(host::kNotFound, kSource, "no method named \"" + method + "\" (ddhost run without a name lists them)");
  MethodOutcome outcome = OutcomeOf(*runner_->Run(method));
  outcome.note = DeviceStateNote(host_);
  return outcome;
}

std::string MethodOutcome::Described() const {
  switch (state) {
    case State::Completed: return "completed";
    case State::Stopped: return "stopped: " + reason;
    case State::Refused: return "ended after a refusal: " + reason;
    case State::Aborted: return "aborted: " + reason;
  }
  return {};
}

MethodOutcome OutcomeOf(const refhost::MethodExecution& execution) {
  MethodOutcome outcome;
  if (execution.Contexts().empty()) return outcome;
  const refhost::MethodContext& context = *execution.Contexts().front();
  if (!context.AbortWasRequested()) {
    if (!context.RefusalPending().empty()) {
      outcome.state = MethodOutcome::State::Refused;
      outcome.reason = context.RefusalPending();
    }
    return outcome;
  }
  // The abort methods ran last: one that ended on a refusal (a reset the
  // device refused) decides the outcome.
  for (std::size_t i = execution.Contexts().size(); i-- > 1;) {
    const refhost::MethodContext& nested = *execution.Contexts()[i];
    if (!nested.RefusalPending().empty()) {
      outcome.state = MethodOutcome::State::Refused;
      outcome.reason = "abort method " + nested.Method() + ": " + nested.RefusalPending();
      return outcome;
    }
  }
  outcome.state = context.StoppedByUser() ? MethodOutcome::State::Stopped : MethodOutcome::State::Aborted;
  outcome.reason = context.AbortReason();
  return outcome;
}

std::string DeviceStateNote(refhost::Host& host) {
  if (!host.Find("switch_sim", host::ItemKind::Variable)) return {};
  const host::Variant value = host.Value("switch_sim");
  if (!value.IsNumeric() || value.IsEmpty() || value.ToNumber() == 0) return {};
  return "the transmitter is still simulating: its outputs follow the simulated values until switch_simulation "
         "switches simulation OFF";
}

}  // namespace services
