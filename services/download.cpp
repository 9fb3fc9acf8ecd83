/*
 * Writes a stored configuration to a device and reports, variable by variable, what became of it.
 * Download reads the device's present values, keeps the stored ones that differ by SameValue,
 * sends their writes in the order Ordered gives, and reads back what was accepted. The host's
 * variables are the state that all steps share: reads land in them and requests are filled from
 * them, so stored values go in after the first read and are emptied before the last. The pre- and
 * post-download methods run around the writes. Described and Outcome turn the finished report into
 * text for people.
 */
#include "services/download.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "refhost/items.h"
#include "refhost/views.h"
#include "services/menu_entries.h"
#include "services/offline_edit.h"
#include "services/shown.h"
#include "services/write.h"

namespace services {
namespace {

namespace view = refhost::view;
constexpr int kDynamicClass = 9;  // measured values

// The reason of NotDownloaded that needs no write plan; "" when none.
std::string NotConfiguration(refhost::Host& host, const std::string& variable,
                             const std::set<std::string>& shown_offline) {
  // An unknown name is turned away first, before a view is computed on it. The tests after it run
  // in order and the first that applies gives the reason, so a measured value that is also
  // read-only is reported as measured.
  if (!host.Find(variable, host::ItemKind::Variable)) return "no variable named \"" + variable + "\"";
  const auto exported = view::Computed<view::Variable>(host, variable);
  if (exported.InClass(kDynamicClass)) return "a measured value";
  if (exported.WriteForbidden()) return "read-only: the device gives it";
  // The set is passed in so that a caller with many names builds it once.
  if (!shown_offline.count(variable)) return "the device sets it (no offline menu shows it)";
  return {};
}

// The read-only flag is dropped: a variable an offline menu shows read-only still counts as shown.
// Whether it may be written is tested apart, by WriteForbidden in NotConfiguration.
std::set<std::string> ShownOffline(refhost::Host& host) {
  std::set<std::string> shown;
  for (const auto& [name, read_only] : OfflineMenuVariables(host)) shown.insert(name);
  return shown;
}

// Takes blanks off the end only, so leading ones still count in a comparison: "AB  " gives "AB".
// For a text of blanks alone find_last_not_of returns npos, npos + 1 wraps to 0, and the whole
// text is erased.
std::string Trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Equal as the device keeps them: texts without the blanks that pad them to
// their field, numbers by value (a Single as the float it travels as).
bool SameValue(const host::Variant& a, const host::Variant& b) {
  // An empty value equals only another empty one, so a variable the device gave no value for
  // counts as changed when the file has one.
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() == b.IsEmpty();
  const bool text_a = a.GetType() == host::Variant::Type::String;
  const bool text_b = b.GetType() == host::Variant::Type::String;
  // A text never equals a number, even when both would be shown alike: "42" and 42 differ.
  if (text_a || text_b) return text_a && text_b && Trimmed(a.AsString()) == Trimmed(b.AsString());
  if (!a.IsNumeric() || !b.IsNumeric()) return a.GetType() == b.GetType();
  const bool single = a.GetType() == host::Variant::Type::Single || b.GetType() == host::Variant::Type::Single;
  // Both sides are narrowed before comparing. A Double 0.1 and a Single 0.1 differ as doubles,
  // since the Single widens to about 0.1000000015, and would be written again at each download; as
  // floats they are equal.
  if (single) return static_cast<float>(a.ToNumber()) == static_cast<float>(b.ToNumber());
  return a.ToNumber() == b.ToNumber();
}

// Which variables must be written before which: a unit before the values it
// is the unit of, and a variable before those the device changes when it is
// written (its refresh relations read them again).
std::multimap<std::string, std::string> WrittenBefore(refhost::Host& host) {
  // Maps each variable to those that must follow it. A variable may have many followers, hence the
  // multimap.
  std::multimap<std::string, std::string> before;
  for (const auto& item : host.Items()) {
    if (item.kind == host::ItemKind::UnitRelation) {
      const auto relation = view::Computed<view::UnitRelation>(host, item.name);
      // Both a relation without a unit variable and a reference that leads to nothing end up as
      // nullopt here, and the relation then orders nothing.
      const std::optional<view::Reference> unit = relation.UnitVariable().value_or(std::nullopt);
      if (!unit) continue;
      for (const std::optional<view::Reference>& dependent : relation.DependentItems().value_or(view::References()))
        if (dependent) before.emplace(unit->name, dependent->name);
    } else if (item.kind == host::ItemKind::RefreshRelation) {
      const auto relation = view::Computed<view::RefreshRelation>(host, item.name);
      const view::References refreshed_items = relation.RefreshItems().value_or(view::References());
      // Each trigger is paired with each refreshed variable. A variable that is in both lists is
      // not paired with itself, as it cannot come before itself.
      for (const std::optional<view::Reference>& trigger : relation.TriggerItems().value_or(view::References()))
        for (const std::optional<view::Reference>& refreshed : refreshed_items)
          if (trigger && refreshed && trigger->name != refreshed->name) before.emplace(trigger->name, refreshed->name);
    }
  }
  return before;
}

// The writes in an order that keeps `before`, otherwise in the order of the
// first stored variable each carries.
std::vector<PlannedRead> Ordered(std::vector<PlannedRead> writes, const std::vector<std::string>& order,
                                 const std::multimap<std::string, std::string>& before) {
  // A write's place is that of its earliest carried variable in `order`. With the order A, B, C, a
  // write carrying C and A gets 0; one carrying none of them gets 3 and sorts to the end.
  const auto position = [&](const PlannedRead& write) {
    std::size_t first = order.size();
    for (const std::string& name : write.carries)
      first = std::min<std::size_t>(first, std::find(order.begin(), order.end(), name) - order.begin());
    return first;
  };
  // The stable sort keeps the planned order between writes with equal positions.
  std::stable_sort(writes.begin(), writes.end(),
                   [&](const PlannedRead& a, const PlannedRead& b) { return position(a) < position(b); });
  // Write i must wait for write j when j carries something i's variables follow.
  const auto waits_for = [&](const PlannedRead& i, const PlannedRead& j) {
    // With the pair unit, range: a write of the range waits for a write of the unit. If the unit's
    // write carries the range too, nothing waits for it on that account, since both values travel
    // in one request.
    for (const std::string& early : j.carries)
      for (auto [at, end] = before.equal_range(early); at != end; ++at)
        if (std::find(i.carries.begin(), i.carries.end(), at->second) != i.carries.end() &&
            std::find(j.carries.begin(), j.carries.end(), at->second) == j.carries.end())
          return true;
    return false;
  };
  // Each round places the first write in position order that waits for no unplaced one, then
  // starts again from the front. Take range, tag, unit, where the range waits for the unit: the
  // first round places tag, the second unit, the third range.
  std::vector<PlannedRead> sorted;
  std::vector<bool> placed(writes.size(), false);
  while (sorted.size() < writes.size()) {
    std::size_t next = writes.size();
    for (std::size_t i = 0; i < writes.size() && next == writes.size(); ++i) {
      if (placed[i]) continue;
      bool ready = true;
      for (std::size_t j = 0; j < writes.size() && ready; ++j)
        if (j != i && !placed[j] && waits_for(writes[i], writes[j])) ready = false;
      if (ready) next = i;
    }
    // When every write left waits for another, the first unplaced one is taken. Each round thus
    // places exactly one write and the loop ends even when relations contradict each other.
    if (next == writes.size())  // a cycle: the stored order decides
      next = static_cast<std::size_t>(std::find(placed.begin(), placed.end(), false) - placed.begin());
    placed[next] = true;
    sorted.push_back(writes[next]);
  }
  return sorted;
}

// At least six digits, padded with zeros: 0x0A3F17 gives "0A3F17". A larger value takes up to
// eight digits, which the buffer holds.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", value);
  return text;
}

}  // namespace

const char* StateName(DownloadedVariable::State state) {
  switch (state) {
    case DownloadedVariable::State::Written: return "written";
    case DownloadedVariable::State::Unchanged: return "unchanged";
    case DownloadedVariable::State::WouldWrite: return "would write";
    case DownloadedVariable::State::Refused: return "refused";
    case DownloadedVariable::State::Different: return "different";
    case DownloadedVariable::State::NotWritten: return "not written";
  }
  // Reached only by a value outside the enumeration. The switch has no default label, so a
  // compiler can warn when a state is added without a name.
  return "?";
}

// The reasons that need no plan come first; only a variable that passes them is planned, alone, to
// learn whether any command carries it.
std::string NotDownloaded(refhost::Host& host, const std::string& variable) {
  if (std::string why = NotConfiguration(host, variable, ShownOffline(host)); !why.empty()) return why;
  std::vector<std::string> unwritable;
  PlanWrites(host, {variable}, &unwritable);
  return unwritable.empty() ? std::string() : "no command writes it";
}

// Looks at the names in the configuration and not at their values, which lets Download pass one
// with empty values. The result keeps the configuration's order, and all candidates are planned
// together in one call.
std::vector<std::string> DownloadedVariables(refhost::Host& host, const Configuration& configuration) {
  const std::set<std::string> shown = ShownOffline(host);
  std::vector<std::string> candidates;
  for (const auto& [name, value] : configuration.values)
    if (NotConfiguration(host, name, shown).empty()) candidates.push_back(name);
  std::vector<std::string> unwritable;
  PlanWrites(host, candidates, &unwritable);
  std::vector<std::string> written;
  for (const std::string& name : candidates)
    if (std::find(unwritable.begin(), unwritable.end(), name) == unwritable.end()) written.push_back(name);
  return written;
}

// Works on the texts that Described filled in. A value of 42 to be replaced by 50 reads "42 ->
// 50"; a refused or unwritten variable has only its detail to show.
std::string DownloadLine::Outcome() const {
  switch (state) {
    case DownloadedVariable::State::Written:
    case DownloadedVariable::State::Unchanged: return stored;
    case DownloadedVariable::State::WouldWrite: return device_before + " -> " + stored;
    case DownloadedVariable::State::Different: return "stored " + stored + ", read back " + device_after;
    case DownloadedVariable::State::Refused:
    case DownloadedVariable::State::NotWritten: break;
  }
  return detail;
}

std::vector<DownloadLine> Described(refhost::Host& host, const DownloadReport& report, const std::string& language) {
  const auto shown = [&](const std::string& name, const host::Variant& value) {
    if (value.IsEmpty()) return std::string("(no value)");
    // ShownValue shows what the host holds, so the value is put into the host for the call and the
    // one held before is put back. Without that, describing a report would change the host's
    // values.
    const host::Variant held = host.Value(name);
    host.SetValue(name, value);
    std::string text = ShownValue(host, name, language);
    host.SetValue(name, held);
    // For a text of blanks alone find_first_not_of returns npos, which erases everything; the next
    // line then has an empty text and leaves it so.
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  std::vector<DownloadLine> lines;
  for (const DownloadedVariable& variable : report.variables) {
    DownloadLine line;
    line.variable = variable.variable;
    line.label = LabelOf(host, variable.variable, host::ItemKind::Variable, language);
    line.state = variable.state;
    line.stored = shown(variable.variable, variable.stored);
    line.device_before = shown(variable.variable, variable.device_before);
    line.device_after = shown(variable.variable, variable.device_after);
    line.detail = variable.detail;
    lines.push_back(std::move(line));
  }
  return lines;
}

// A stop counts as failure even if every write was accepted, as when the read-back fails, or on a
// dry run against a protected device. WouldWrite by itself is no failure.
bool DownloadReport::Failed() const {
  if (!stopped.empty()) return true;
  return std::any_of(variables.begin(), variables.end(), [](const DownloadedVariable& v) {
    return v.state == DownloadedVariable::State::Refused || v.state == DownloadedVariable::State::Different ||
           v.state == DownloadedVariable::State::NotWritten;
  });
}

DownloadReport Download(DeviceSession& session, const Configuration& configuration, const DownloadOptions& options) {
  refhost::Host& host = session.HostOf();
  // A device given in the options takes the place of the session's for reads, writes and the
  // methods alike, so that all of them talk to the same one.
  const std::shared_ptr<refhost::DeviceSide> device = options.device ? options.device : session.DevicePtr();
  DownloadReport report;
  const auto tell = [&](const std::string& step, std::size_t done, std::size_t total, const std::string& what) {
    if (options.progress) options.progress(step, done, total, what);
  };
  // Reads the plan, told as `step`; "" when every read was answered, else
  // `failure` and the first refusal or the link's fault.
  const auto read_all = [&](const UploadPlan& plan, const char* step, const std::string& failure) {
    // The callback keeps the first refusal and only notes it; later answers are still reported as
    // progress. Callers assign the result to report.stopped, where an empty text means to go on.
    std::string refused;
    try {
      Upload(host, *device, plan, [&](std::size_t done, const PlannedRead& read,
                                      const refhost::DeviceSide::Response& response) {
        if (response.code != 0 && refused.empty()) refused = RefusalText(host, read, response.code, options.language);
        tell(step, done, plan.reads.size(), options.progress_by_label ? CarriedLabels(host, read, options.language) : read.Text());
      });
    } catch (const host::Error& error) {
      return failure + error.Description();
    }
    return refused.empty() ? std::string() : failure + refused;
  };

  // A configuration is for one device type: another type (possible with
  // --any-device) takes none of it, whatever its device id.
  if (const auto identity = session.Identity();
      identity && (identity->manufacturer != configuration.device.manufacturer ||
                   identity->device_type != configuration.device.device_type ||
                   identity->device_revision != configuration.device.device_revision)) {
    report.stopped = "nothing written: the device is another device type (" +
                     IdentityText(identity->manufacturer, identity->device_type, identity->device_revision) +
                     ") than the configuration's (" +
                     IdentityText(configuration.device.manufacturer, configuration.device.device_type,
                                  configuration.device.device_revision) +
                     ")";
    return report;
  }
  // Another device of the same type is allowed: the report only notes the replacement and the
  // download goes on. The note needs both ids, so a configuration made offline without one gives
  // none.
  if (const auto identity = session.Identity(); identity && configuration.device_id &&
                                                identity->device_id != *configuration.device_id)
    report.replacement = "replacement: the configuration was read from device id " + Hex(*configuration.device_id) +
                         (configuration.tag ? " (tag " + *configuration.tag + ")" : std::string()) +
                         "; this device's id is " + Hex(identity->device_id);

  std::map<std::string, host::Variant> stored(configuration.values.begin(), configuration.values.end());
  const std::vector<std::string> configured = DownloadedVariables(host, configuration);
  {
    // What a download would write of a whole configuration, less what the file holds.
    Configuration whole;
    // The values stay empty because DownloadedVariables reads only names.
    for (const std::string& name : MenuVariables(host, "UploadMenuDTM")) whole.values.emplace_back(name, host::Variant());
    for (const std::string& name : DownloadedVariables(host, whole))
      if (!stored.count(name)) report.not_in_file.push_back(name);
  }

  // What the device holds now: the stored variables, what their writes carry
  // besides them, and the write-protect switch.
  std::vector<std::string> wanted = configured;
  // Passes over names the model does not have and those already wanted, so each variable is asked
  // for once.
  const auto add = [&](const std::string& name) {
    if (host.Find(name, host::ItemKind::Variable) && std::find(wanted.begin(), wanted.end(), name) == wanted.end())
      wanted.push_back(name);
  };
  // A request may hold variables beside the ones it is sent for. They are read first so that the
  // write returns the device's own values for them instead of whatever the host held.
  for (const PlannedRead& write : PlanWrites(host, configured))
    for (const std::string& name : RequestVariables(host, write)) add(name);
  add("write_protect");
  const UploadPlan before = PlanReads(host, wanted);
  report.reads_before = before.reads;
  report.stopped = read_all(before, "pre-read", "nothing written: reading the device's values failed: ");
  // The variables are listed before the failure is acted on, so a report that stopped at the
  // pre-read still names what was to be written.
  for (const std::string& name : configured) {
    DownloadedVariable variable;
    variable.variable = name;
    variable.stored = stored[name];
    variable.device_before = host.Value(name);
    report.variables.push_back(variable);
  }
  if (!report.stopped.empty()) return report;

  std::vector<std::string> changed;
  for (DownloadedVariable& variable : report.variables) {
    if (SameValue(variable.stored, variable.device_before)) {
      variable.state = DownloadedVariable::State::Unchanged;
    } else {
      // NotWritten is the starting state, and later steps replace it. A variable whose write is
      // never reached because something failed earlier is therefore reported correctly without
      // further work.
      variable.state = options.dry_run ? DownloadedVariable::State::WouldWrite : DownloadedVariable::State::NotWritten;
      changed.push_back(variable.variable);
    }
  }
  // Only the changed variables are planned, so a configuration the device already matches leads to
  // no writes.
  report.writes = Ordered(PlanWrites(host, changed), configured, WrittenBefore(host));
  // A protected device takes no write: what differs is listed, and not written.
  if (host.Find("write_protect", host::ItemKind::Variable) && host.Value("write_protect").IsNumeric() &&
      host.Value("write_protect").ToNumber() == 1) {
    report.write_protected = true;
    const std::string why = "the device is write protected (write_protect is Yes)";
    report.stopped = "nothing written: " + why;
    // A dry run keeps the planned writes, which show what would be sent to an unprotected device.
    if (!options.dry_run) report.writes.clear();  // none was sent
    for (DownloadedVariable& variable : report.variables)
      if (variable.state == DownloadedVariable::State::NotWritten) variable.detail = "not written: " + why;
    return report;
  }
  // Returning here also leaves out the pre- and post-download methods: they run only when
  // something is to be written.
  if (options.dry_run || changed.empty()) return report;
  // The order written is the order reported.
  std::vector<DownloadedVariable> in_order;
  // Variables come in the order of the writes that carry them, and the unchanged ones follow at
  // the end.
  for (const PlannedRead& write : report.writes)
    for (const std::string& name : write.carries)
      for (const DownloadedVariable& variable : report.variables)
        if (variable.variable == name) in_order.push_back(variable);
  for (const DownloadedVariable& variable : report.variables)
    if (variable.state == DownloadedVariable::State::Unchanged) in_order.push_back(variable);
  report.variables = std::move(in_order);
  // The name must be one that report.variables lists. Look-ups start after the reordering above,
  // and the list is not rearranged afterwards.
  const auto state_of = [&](const std::string& name) -> DownloadedVariable& {
    return *std::find_if(report.variables.begin(), report.variables.end(),
                         [&](const DownloadedVariable& v) { return v.variable == name; });
  };

  // Must come after the pre-read, which would overwrite these values, and before the first write,
  // which sends them. Unchanged variables keep what the device gave.
  for (const std::string& name : changed) host.SetValue(name, stored[name]);
  const auto run = [&](const std::string& method) {
    // Recorded before the run, so a method that fails is listed too. Its failure becomes a
    // host::Error and takes the same way out as a fault of the link.
    report.hooks.push_back(method);
    const MethodOutcome outcome = session.RunWith(method, SilentUser(), device);
    if (outcome.Failed()) throw host::Error(host::kFail, "ddhost", method + " " + outcome.Described());
  };
  std::vector<std::string> written;
  // Set only while a request is under way, so the handler below can tell a write without an answer
  // from a failure in a method or a repeated read.
  const PlannedRead* in_flight = nullptr;
  try {
    run("__KTX__pre_download");
    std::size_t done = 0;
    std::set<std::string> stale;  // changed by the device after an earlier write
    for (const PlannedRead& write : report.writes) {
      // A value this write carries besides its own, which an earlier write
      // made the device change, goes out as the device holds it now.
      std::vector<std::string> again;
      // A variable this write is meant to change is left out: reading it again would replace the
      // stored value in the host with the device's. If writing a unit changed a range limit, a
      // later request that merely includes the limit fetches it first.
      for (const std::string& name : RequestVariables(host, write))
        if (stale.count(name) && std::find(write.carries.begin(), write.carries.end(), name) == write.carries.end())
          again.push_back(name);
      if (!again.empty()) {
        const UploadPlan refresh = PlanReads(host, again);
        report.refreshes.insert(report.refreshes.end(), refresh.reads.begin(), refresh.reads.end());
        std::string refused;
        Upload(host, *device, refresh, [&](std::size_t, const PlannedRead& read,
                                          const refhost::DeviceSide::Response& response) {
          if (response.code != 0 && refused.empty()) refused = RefusalText(host, read, response.code, options.language);
        });
        // Sending the request with an outdated value could undo what the device changed, so a
        // refused read ends the writing here.
        if (!refused.empty()) throw host::Error(host::kFail, "ddhost", "reading again what " + write.Text() +
                                                                           " carries failed: " + refused);
        // The host is up to date for these again; a later write may put them back in the set.
        for (const std::string& name : again) stale.erase(name);
      }
      in_flight = &write;
      const refhost::DeviceSide::Response response = SendPlanned(host, *device, write);
      // Cleared as soon as the answer is there, before progress, refusal texts or actions can
      // raise an error that would otherwise mark this write as unanswered.
      in_flight = nullptr;
      tell("write", ++done, report.writes.size(),
           options.progress_by_label ? CarriedLabels(host, write, options.language) : write.Text());
      // A refusal concerns this write alone. Its variables are marked, kept out of `written` and
      // so not read back, and the next write is still sent.
      if (response.code != 0) {
        const std::string refusal = RefusalText(host, write, response.code, options.language);
        for (const std::string& name : write.carries) {
          state_of(name).state = DownloadedVariable::State::Refused;
          state_of(name).detail = refusal;
        }
        continue;
      }
      for (const std::string& name : write.carries) {
        state_of(name).state = DownloadedVariable::State::Written;
        written.push_back(name);
        for (const std::string& changed_too : RefreshedBy(host, name)) stale.insert(changed_too);
      }
      // A second loop, so that all variables of the write are marked Written before an action can
      // fail. The device accepted them whatever the action does.
      for (const std::string& name : write.carries)
        for (const std::string& action : PostWriteActions(host, name)) {
          tell("post-write action " + action, 0, 0, name);
          run(action);
        }
    }
  } catch (const host::Error& error) {
    report.stopped = error.Description();
    // The device may or may not have taken a write it did not answer.
    if (in_flight)
      for (const std::string& name : in_flight->carries)
        state_of(name).detail = "unknown: no answer to " + in_flight->Text() + ": " + error.Description();
  }
  // The download ends for the component whatever happened to the writes.
  try {
    // Runs even when the pre-download method or a write failed. If it fails as well, the earlier
    // error is kept, as that one explains the stop.
    run("__KTX__post_download");
  } catch (const host::Error& error) {
    if (report.stopped.empty()) report.stopped = error.Description();
  }
  // Fills in what has no detail yet; the variables of an unanswered write keep their "unknown"
  // text.
  for (DownloadedVariable& variable : report.variables)
    if (variable.state == DownloadedVariable::State::NotWritten && variable.detail.empty())
      variable.detail = report.stopped.empty() ? "not written" : "not written: " + report.stopped;
  if (!report.stopped.empty() || written.empty()) return report;

  // What the device holds now of what was written.
  for (const std::string& name : written) host.SetValue(name, host::Variant());
  // The host was emptied of the written values first. Otherwise a variable the device did not
  // return would still hold the stored value and pass for confirmed; now it is empty and reported
  // as "not read back".
  const UploadPlan after = PlanReads(host, written);
  report.reads_after = after.reads;
  report.stopped = read_all(after, "read back", "written, but the read-back failed: ");
  for (const std::string& name : written) {
    DownloadedVariable& variable = state_of(name);
    variable.device_after = host.Value(name);
    // An accepted write may still leave another value in the device, and then the state goes from
    // Written to Different. Padding blanks and Single rounding do not count as differences, as in
    // the first comparison.
    if (!SameValue(variable.stored, variable.device_after)) {
      variable.state = DownloadedVariable::State::Different;
      variable.detail = variable.device_after.IsEmpty() ? "not read back" : "read back another value";
    }
  }
  return report;
}

}  // namespace services
