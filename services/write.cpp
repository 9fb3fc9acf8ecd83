/*
 * Writes one variable to a device and keeps the host's values in step with what the device then
 * holds. WriteVariable runs the whole sequence; the other functions find what it has to read or
 * run around the write. A dry run of the post-write actions, with a silent user and a device that
 * takes notes, shows which values they would send while the host has none. Those values are read
 * before the new one goes into the host, so a failure up to that point leaves device and host
 * without the new value. The refresh and unit reads come last, after the actions have run.
 */
#include "services/write.h"

#include <algorithm>
#include <map>

#include "refhost/items.h"
#include "refhost/texts.h"
#include "services/shown.h"
#include "refhost/views.h"
#include "services/upload.h"

namespace services {
namespace {

namespace view = refhost::view;
using Outcome = refhost::UserSide::Outcome;

// A linear search keeps the names in the order they first came, which a set would lose: a, b, a
// gives a, b.
void AddOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// A user who answers nothing: questions are cancelled, messages pass, and
// acknowledgements pass or are cancelled as asked.
class QuietUser final : public refhost::UserSide {
 public:
  explicit QuietUser(bool acknowledges) : acknowledges_(acknowledges) {}
  Outcome Show(const refhost::Prompt&) override { return Outcome::Answered; }
  Outcome Acknowledge(const refhost::Prompt&) override {
    return acknowledges_ ? Outcome::Answered : Outcome::Cancelled;
  }
  Outcome Delay(const refhost::Prompt&, std::int32_t) override { return Outcome::Cancelled; }
  Reply SelectFromList(const refhost::Prompt&, const std::string&) override { return {Outcome::Cancelled, {}}; }
  Reply EnterDeviceValue(const refhost::Prompt&, const std::string&, const host::Variant&) override {
    return {Outcome::Cancelled, {}};
  }
  Reply EnterLocal(const refhost::Prompt&, std::int32_t) override { return {Outcome::Cancelled, {}}; }

 private:
  const bool acknowledges_;
};

// Sends nothing: notes the request's variables the host holds no value for
// and answers success without changing anything.
class ProbingDevice final : public refhost::DeviceSide {
 public:
  Response Send(const Exchange& exchange, refhost::Host& host) override {
    if (exchange.request)
      for (std::int32_t i = 0; i < exchange.request->Count(); ++i) {
        const auto item = std::dynamic_pointer_cast<refhost::DataItem>(exchange.request->Item(i));
        // Items of another type cast to null, and a data item without a reference names no
        // variable, so neither can be missing from the host.
        if (!item || !item->reference || refhost::ItemRef::IsEmpty(*item->reference)) continue;
        if ((*item->reference)->Kind() != host::ItemKind::Variable) continue;
        const std::string name = (*item->reference)->Name();
        // Looked up at the moment of sending, so a variable the method itself filled beforehand is
        // not noted.
        if (host.Value(name).IsEmpty()) AddOnce(unheld, name);
      }
    return {};
  }
  std::vector<std::string> unheld;
};

}  // namespace

namespace {
// Leaves `done` false and `code` empty; the caller adds a code when the device refused the write
// itself.
WriteResult Failed(std::string why) {
  WriteResult result;
  result.error = std::move(why);
  return result;
}
}  // namespace

std::shared_ptr<refhost::UserSide> SilentUser(bool acknowledges) { return std::make_shared<QuietUser>(acknowledges); }

std::vector<std::string> PostWriteActions(refhost::Host& host, const std::string& variable) {
  return view::Variable::MethodNames(view::Computed<view::Variable>(host, variable).PostWriteActions());
}

// Gathers the refresh lists of the relations that have the variable among their triggers. With a,
// b refreshing c, d and a refreshing d, e, writing a gives c, d, e.
std::vector<std::string> RefreshedBy(refhost::Host& host, const std::string& variable) {
  std::vector<std::string> refresh;
  for (const auto& item : host.Items()) {
    if (item.kind != host::ItemKind::RefreshRelation) continue;
    const auto relation = view::Computed<view::RefreshRelation>(host, item.name);
    // A relation without a trigger list counts as one with an empty list and is skipped; an entry
    // without a reference matches no name.
    const view::References triggers = relation.TriggerItems().value_or(view::References());
    if (std::none_of(triggers.begin(), triggers.end(),
                     [&](const std::optional<view::Reference>& r) { return r && r->name == variable; }))
      continue;
    for (const std::optional<view::Reference>& r : relation.RefreshItems().value_or(view::References()))
      if (r && r->kind == host::ItemKind::Variable) AddOnce(refresh, r->name);
  }
  return refresh;
}

std::vector<std::string> UnheldValuesMethodsSend(DeviceSession& session, const std::vector<std::string>& methods,
                                                 const std::string& variable, const host::Variant& value) {
  refhost::Host& host = session.HostOf();
  // A method may assign variables it never sends, so the values of all the host's variables are
  // saved, not just those the methods are known to use.
  std::map<std::string, host::Variant> saved;
  for (const auto& item : host.Items())
    if (item.kind == host::ItemKind::Variable) saved[item.name] = host.Value(item.name);
  const auto probe = std::make_shared<ProbingDevice>();
  // Set before the methods run, so that they see the host with the new value, as they will after
  // the write, and branch on it alike.
  host.SetValue(variable, value);
  for (const std::string& method : methods) {
    try {
      // One probe serves all methods, and they run in order on one host, so a value left by the
      // first is held when the second sends.
      session.RunWith(method, SilentUser(), probe);
    } catch (const host::Error&) {
      // A method that fails here fails again when it runs for real.
    }
  }
  for (const auto& [name, held] : saved) host.SetValue(name, held);
  // The write itself supplies this variable, so it must not turn up among the values to read
  // first.
  probe->unheld.erase(std::remove(probe->unheld.begin(), probe->unheld.end(), variable), probe->unheld.end());
  return probe->unheld;
}

std::vector<std::pair<std::string, std::vector<std::string>>> UnitDependents(refhost::Host& host,
                                                                             const std::string& variable) {
  std::vector<std::pair<std::string, std::vector<std::string>>> relations;
  for (const auto& relation : host.Items()) {
    if (relation.kind != host::ItemKind::UnitRelation) continue;
    const auto unit_relation = refhost::view::Computed<refhost::view::UnitRelation>(host, relation.name);
    const std::optional<refhost::view::Reference> unit = unit_relation.UnitVariable().value_or(std::nullopt);
    if (!unit || unit->name != variable) continue;
    std::vector<std::string> dependents;
    for (const std::optional<refhost::view::Reference>& reference :
         unit_relation.DependentItems().value_or(refhost::view::References()))
      if (reference) dependents.push_back(reference->name);
    relations.emplace_back(relation.name, std::move(dependents));
  }
  return relations;
}

WriteResult WriteVariable(DeviceSession& session, refhost::DeviceSide& device, const std::string& variable,
                          const host::Variant& value, const std::function<void(const std::string&)>& note,
                          const std::string& language) {
  refhost::Host& host = session.HostOf();
  // The same filter goes into each plan below, so that in a foreign session the reads around the
  // write are held to the same commands as the write.
  const auto allowed = session.Foreign() ? IsUniversalOrCommonPractice : nullptr;
  std::vector<std::string> others;
  const std::optional<PlannedRead> planned = PlanWrite(host, variable, &others, allowed);
  if (!planned)
    return Failed(session.Foreign() ? "no universal or common-practice command writes " + variable
                                     : "no command writes " + variable);
  const std::vector<std::string> actions = PostWriteActions(host, variable);

  // Everything the write and its actions send goes out as the device holds it.
  std::vector<std::string> needed;
  for (const std::string& name : others)
    if (host.Value(name).IsEmpty()) AddOnce(needed, name);
  for (const std::string& name : UnheldValuesMethodsSend(session, actions, variable, value)) AddOnce(needed, name);
  if (!needed.empty()) {
    const UploadPlan plan =
        PlanReads(host, needed, planned->index ? std::optional(planned->index->second) : std::nullopt, allowed);
    std::string refused;
    Upload(host, device, plan, [&](std::size_t, const PlannedRead& read, const refhost::DeviceSide::Response& response) {
      if (response.code != 0 && refused.empty()) refused = RefusalText(host, read, response.code);
    });
    if (!refused.empty()) return Failed("nothing written: " + refused);
    std::vector<std::string> unread;
    // A read that was not refused does not prove that its values came, so the host is asked once
    // more for each name.
    for (const std::string& name : needed)
      if (host.Value(name).IsEmpty()) unread.push_back(name);
    if (!unread.empty()) {
      std::string names;
      for (const std::string& name : unread) names += (names.empty() ? "" : ", ") + name;
      return Failed("nothing written: the device gave no value for " + names + ", which the write of " +
                         variable + " sends");
    }
  }

  // The values this one is the unit of, as they were.
  std::vector<std::string> dependents;
  for (const auto& [relation, names] : UnitDependents(host, variable))
    for (const std::string& name : names) AddOnce(dependents, name);
  std::map<std::string, std::pair<host::Variant, std::string>> unit_before;
  // The old text has to be made now, while the host still holds the old unit and the old numbers.
  for (const std::string& name : dependents) unit_before[name] = {host.Value(name), ShownValue(host, name, language)};

  const host::Variant before = host.Value(variable);
  // SendPlanned is given no value, so the host must hold the new one before the request is built.
  host.SetValue(variable, value);
  refhost::DeviceSide::Response response;
  try {
    response = SendPlanned(host, device, *planned);
  } catch (const host::Error&) {
    host.SetValue(variable, before);
    throw;
  }
  if (response.code != 0) {
    // The host shows what the device kept: read again, or as it was.
    WriteResult refused = Failed(RefusalText(host, *planned, response.code));
    refused.code = response.code;
    const auto command = host::Query<refhost::CommandItem>(host.Compute(planned->command, host::ItemKind::Command),
                                                           "ddhost");
    refused.code_text = refhost::ResponseCodeText(*command, response.code);
    host.SetValue(variable, before);
    const UploadPlan plan = PlanReads(host, {variable}, std::nullopt, allowed);
    // Starts false when the plan has no read for the variable; a single refused read also makes it
    // false, and the earlier value then stands.
    bool read = !plan.reads.empty();
    Upload(host, device, plan, [&](std::size_t, const PlannedRead&, const refhost::DeviceSide::Response& r) {
      read = read && r.code == 0;
    });
    if (!read) host.SetValue(variable, before);
    return refused;
  }

  // From here on the device has accepted the new value, so a failed result no longer means that
  // nothing was written. The first failing action ends the sequence: later actions and the refresh
  // are not run.
  for (const std::string& action : actions) {
    if (note) note("post-write action " + action);
    const MethodOutcome outcome = session.Run(action);
    if (outcome.Failed()) return Failed("post-write action " + action + " " + outcome.Described());
  }
  const std::vector<std::string> refresh = RefreshedBy(host, variable);
  if (!refresh.empty()) {
    if (note) note("refresh after " + variable);
    std::string refused;
    Upload(host, device, PlanReads(host, refresh, std::nullopt, allowed),
           [&](std::size_t, const PlannedRead& read, const refhost::DeviceSide::Response& r) {
             if (r.code != 0 && refused.empty()) refused = RefusalText(host, read, r.code);
           });
    if (!refused.empty()) return Failed("written, but the refresh failed: " + refused);
  }
  WriteResult written;
  written.done = true;
  if (!dependents.empty()) {
    // Whether the device converted them or only their unit changed.
    Upload(host, device, PlanReads(host, dependents, std::nullopt, allowed));
    for (const std::string& name : dependents) {
      const auto& [held, shown] = unit_before[name];
      const host::Variant now = host.Value(name);
      // Changing the unit alone leaves 1.0 as 1.0 and `converted` false; a device that turns 1.0
      // into 1000.0 sets it. Without an earlier value there is nothing to compare, so `before`
      // stays empty and `converted` false.
      written.units.push_back({name, held.IsEmpty() ? std::string() : shown, ShownValue(host, name, language),
                               !held.IsEmpty() && !held.Identical(now)});
    }
  }
  return written;
}

}  // namespace services
