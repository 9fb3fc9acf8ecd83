/*
 * Plans which device commands to send so that a set of variables is read or written in few
 * exchanges, and sends them. Planning walks the host's commands, computes each at every value of
 * the index variable it selects by, notes the wanted variables it carries, and hands these
 * candidates to a set-cover search. Sending repeats the same steps for one chosen command: set its
 * index, compute it afresh, pass the newest transaction to the device. The host is shared state
 * throughout, since index variables and transaction lists change while commands are computed, so
 * planning restores the indices and a scoped guard trims the lists.
 */
#include "services/upload.h"

#include <algorithm>
#include <map>
#include <set>

#include "refhost/items.h"
#include "refhost/texts.h"
#include "refhost/views.h"
#include "services/menu_entries.h"
#include "services/typed_values.h"

namespace services {
namespace {

namespace view = refhost::view;

// The variable names of a data item list, in order; empty references and
// constants left out.
std::vector<std::string> Variables(const view::DataItems& items) {
  // Repeats are kept: a variable listed twice appears twice, so the size of the result counts
  // items that name a variable, not distinct variables. Callers that need each name once filter it
  // themselves.
  std::vector<std::string> names;
  for (const view::DataItem& item : items)
    if (const std::optional<std::string> variable = item.Variable()) names.push_back(*variable);
  return names;
}

// A transaction's request or reply items; none when they are unwritten or Nothing.
view::DataItems RequestOf(const view::Transaction& transaction) {
  return transaction.RequestItems().value_or(view::DataItems());
}
view::DataItems ReplyOf(const view::Transaction& transaction) {
  return transaction.ReplyItems().value_or(view::DataItems());
}

// The values an index variable takes: its list of valid values, else the
// indices of the array it indexes.
std::vector<std::int32_t> IndexValues(refhost::Host& host, const std::string& variable) {
  const std::optional<view::Type> type = view::Computed<view::Variable>(host, variable).Type();
  std::vector<std::int32_t> values;
  // Without a type there are no values, and ForEachCommand then never visits a command that
  // selects by this variable.
  if (!type) return values;
  if (const auto listed = type->IndexValues().value_or(std::nullopt))
    for (const host::Variant& value : *listed)
      if (value.IsNumeric() && !value.IsEmpty() && value.GetType() != host::Variant::Type::Boolean)
        values.push_back(static_cast<std::int32_t>(value.ToNumber()));
  // The array is a fallback, used only when the list of valid values gave no number. Elements
  // without an index of their own are skipped.
  const std::optional<view::Reference> array = type->IndexedArray().value_or(std::nullopt);
  if (values.empty() && array && array->kind == host::ItemKind::Array) {
    for (const view::ArrayElement& element :
         view::Computed<view::Array>(host, array->name).Elements().value_or(view::ArrayElements()))
      if (const std::optional<std::int16_t> index = element.Index()) values.push_back(*index);
  }
  return values;
}

void SetIndex(refhost::Host& host, const std::string& variable, std::int32_t value) {
  // Going through the setting text lets ApplySetting compute the variable's attributes and pick
  // the subtype its type expects, instead of storing a bare 32-bit number. For value 1 the text is
  // "variable_array_index=1".
  ApplySetting(host, variable + "=" + std::to_string(value));
}

// How a command's request selects what it carries.
struct Indexing {
  bool usable = true;                // false: the command is left out
  std::optional<std::string> index;  // the index variable it selects by
};

// A read asks nothing, or only an index of what it reads.
Indexing ReadIndexing(const view::DataItems& request) {
  const std::vector<std::string> asked = Variables(request);
  // Variables drops constants, so a request made only of constants also counts as asking nothing,
  // and the read is usable without an index.
  if (asked.empty()) return {};
  // Both counts are needed: asked.size() sees only variables, Count() sees constants too. A
  // request of one index and one constant gives 1 and 2, so the read is left out.
  const bool indexed = asked.size() == 1 && request.Count() == 1 && request[0].IsIndex().value_or(false);
  return indexed ? Indexing{true, asked.front()} : Indexing{false, std::nullopt};
}

// A write sends whatever it asks; an index among it selects the rest.
Indexing WriteIndexing(const view::DataItems& request) {
  // A write is never ruled out by its request. If the request holds several index items, the last
  // one with a reference becomes the index that is stepped through.
  Indexing indexing;
  for (const view::DataItem& item : request)
    if (item.IsIndex().value_or(false))
      if (const std::optional<view::Reference> reference = item.Reference().value_or(std::nullopt))
        indexing.index = reference->name;
  return indexing;
}

// Calls `visit` for every command of `operation` that `allowed` (when given)
// and `indexing` let through, with the command's number and name and its last
// transaction as computed now; a command that selects by an index variable
// once per value of the index, computed at that value (and `index` set).
// Leaves the index variables as it found them.
void ForEachCommand(refhost::Host& host, host::CommandOperation operation, bool (*allowed)(std::int32_t),
                    Indexing (*indexing)(const view::DataItems& request),
                    const std::function<void(PlannedRead planned, const view::Transaction& transaction)>& visit) {
  std::map<std::string, host::Variant> saved;  // index variables as found
  for (const auto& id : host.Items()) {
    if (id.kind != host::ItemKind::Command) continue;
    const auto command = view::Computed<view::Command>(host, id.name);
    if (command.Operation() != operation) continue;
    const view::Transactions transactions = command.TransactionList();
    if (transactions.Empty()) continue;
    // A command without a number is offered to the filter as -1, so the filter decides whether it
    // stays.
    if (allowed && !allowed(command.Number().value_or(-1))) continue;
    // Each computation appends a transaction to the command's list, so Back() is the one computed
    // just now. Earlier ones may reflect other index values.
    const Indexing request = indexing(RequestOf(transactions.Back()));
    if (!request.usable) continue;
    PlannedRead planned{static_cast<std::int16_t>(command.Number().value_or(0)), id.name, std::nullopt, {}};
    if (!request.index) {
      visit(planned, transactions.Back());
      continue;
    }
    const std::string& index = *request.index;
    // Saved only the first time an index is met. A second command using the same index would
    // otherwise save the value the first command's loop left behind, and the restore at the end
    // would put back the wrong one.
    if (!saved.count(index)) saved[index] = host.Value(index);
    for (const std::int32_t value : IndexValues(host, index)) {
      SetIndex(host, index, value);
      planned.index = {index, value};
      // The command is computed again because its request and reply items can depend on the index
      // just set. `planned` is passed by value, so what a visitor adds to `carries` does not leak
      // into the next index value.
      visit(planned, view::Computed<view::Command>(host, id.name).TransactionList().Back());
    }
  }
  for (const auto& [index, value] : saved) host.SetValue(index, value);
}

// The smallest subset of `pool` (indices into `sets`) covering `left`, by
// exhaustive search in order of size.
std::vector<std::size_t> SmallestCover(const std::vector<std::set<std::string>>& sets,
                                       const std::vector<std::size_t>& pool, const std::set<std::string>& left) {
  if (left.empty()) return {};
  std::vector<std::size_t> best;
  std::vector<std::size_t> chosen;
  // Depth-first search: each level takes one read that carries the first uncovered variable and
  // recurses on what is left. An empty `best` means no cover has been found yet, which is
  // unambiguous because an empty `left` has already returned.
  const std::function<void(std::size_t, std::set<std::string>)> search = [&](std::size_t from,
                                                                            std::set<std::string> uncovered) {
    if (uncovered.empty()) {
      // Only a strictly smaller cover replaces `best`, so among equals the first one found stays.
      // The ordering of the pool in FewestCarrying relies on this.
      if (best.empty() || chosen.size() < best.size()) best = chosen;
      return;
    }
    // Something is still uncovered, so at least one more read is needed. With a best of 3 and 2
    // chosen, the result could be 3 at the least, no improvement, and the branch is cut.
    if (!best.empty() && chosen.size() + 1 >= best.size()) return;
    // Branch on the first uncovered variable: some read carrying it is taken.
    const std::string& first = *uncovered.begin();
    for (std::size_t i = from; i < pool.size(); ++i) {
      const std::set<std::string>& carries = sets[pool[i]];
      if (!carries.count(first)) continue;
      std::set<std::string> rest;
      std::set_difference(uncovered.begin(), uncovered.end(), carries.begin(), carries.end(),
                          std::inserter(rest, rest.end()));
      chosen.push_back(pool[i]);
      // The search restarts at 0 because the next uncovered variable may be carried by a read
      // earlier in the pool. No read is taken twice: once chosen, all it carries has left
      // `uncovered`. Each step removes at least `first`, so the recursion ends.
      search(0, std::move(rest));
      chosen.pop_back();
    }
  };
  search(0, left);
  return best;
}

struct Cover {
  std::vector<PlannedRead> chosen;     // in the device's command order
  std::size_t forced = 0;              // those that alone carry some variable
  std::vector<std::string> uncarried;  // wanted variables no candidate carries
};

// The fewest candidates that together carry every wanted variable some
// candidate carries: those that alone carry a variable (they are in every
// cover), then the smallest cover of the rest, preferring candidates at index
// value `preferred_index`.
Cover FewestCarrying(const std::vector<PlannedRead>& candidates, const std::vector<std::string>& wanted,
                     std::optional<std::int32_t> preferred_index) {
  // Worked example: A carries x and y, B carries y and z, C carries z. Only A has x, so A is
  // forced and y is covered with it. That leaves z, with B and C in the pool; the search takes B,
  // giving two reads, one of them forced.
  Cover cover;
  std::vector<std::set<std::string>> sets;
  // Maps each variable to the positions of the candidates carrying it. The callers list a name at
  // most once per candidate, so a list of length 1 really means a sole carrier.
  std::map<std::string, std::vector<std::size_t>> carriers;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    sets.emplace_back(candidates[i].carries.begin(), candidates[i].carries.end());
    for (const std::string& name : candidates[i].carries) carriers[name].push_back(i);
  }
  for (const std::string& name : wanted)
    if (!carriers.count(name)) cover.uncarried.push_back(name);

  // An ordered set of positions: a candidate that is the sole carrier of several variables counts
  // once, and the result comes out in candidate order, whatever order the search picked.
  std::set<std::size_t> chosen;
  for (const auto& [name, by] : carriers)
    if (by.size() == 1) chosen.insert(by.front());
  cover.forced = chosen.size();
  std::set<std::string> left;
  for (const auto& [name, by] : carriers)
    if (std::none_of(by.begin(), by.end(), [&](std::size_t i) { return chosen.count(i) > 0; })) left.insert(name);
  // Candidates that add nothing to `left` stay out of the pool, which keeps the exhaustive search
  // small.
  std::vector<std::size_t> pool;
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (!chosen.count(i) && std::any_of(candidates[i].carries.begin(), candidates[i].carries.end(),
                                        [&](const std::string& name) { return left.count(name) > 0; }))
      pool.push_back(i);
  // The search keeps the first smallest cover it meets.
  std::stable_partition(pool.begin(), pool.end(), [&](std::size_t i) {
    return preferred_index && candidates[i].index && candidates[i].index->second == *preferred_index;
  });
  for (const std::size_t i : SmallestCover(sets, pool, left)) chosen.insert(i);
  for (const std::size_t i : chosen) cover.chosen.push_back(candidates[i]);
  return cover;
}

}  // namespace

// Records the list length of every command that has a transaction list now. The shared pointers
// keep those command objects alive until the destructor trims them.
TransactionsConsumed::TransactionsConsumed(refhost::Host& host) {
  for (const refhost::Host::ItemId& item : host.Items()) {
    if (item.kind != host::ItemKind::Command) continue;
    auto command = std::dynamic_pointer_cast<refhost::CommandItem>(host.Find(item.name, item.kind));
    if (command && command->transactions) kept_.emplace_back(command, command->transactions->Items().size());
  }
}

// Cuts each list back to its recorded length. Guards end in reverse order of creation, so an inner
// one removes its own additions first: Upload holds one for the whole run while SendPlanned trims
// after every read.
TransactionsConsumed::~TransactionsConsumed() {
  for (const auto& [command, count] : kept_)
    if (command->transactions) command->transactions->Truncate(count);
}

std::string PlannedRead::Text() const {
  std::string text = std::to_string(number) + " " + command;
  if (index) text += " [" + index->first + "=" + std::to_string(index->second) + "]";
  return text;
}

std::string CarriedLabels(refhost::Host& host, const PlannedRead& read, const std::string& language) {
  constexpr std::size_t kNamed = 3;
  std::vector<std::string> labels;
  for (const std::string& name : read.carries) {
    const std::string label = LabelOf(host, name, host::ItemKind::Variable, language);
    // Labels are compared, not variable names, so variables sharing a label are shown and counted
    // once. Six variables with five distinct labels end in "and 2 more".
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
  }
  if (labels.empty()) return read.Text();
  std::string text;
  for (std::size_t i = 0; i < labels.size() && i < kNamed; ++i) text += (i ? ", " : "") + labels[i];
  if (labels.size() > kNamed) text += " and " + std::to_string(labels.size() - kNamed) + " more";
  return text;
}

std::vector<std::string> MenuVariables(refhost::Host& host, const std::string& menu) {
  // Checked up front so that an unknown menu raises an error instead of passing for a menu without
  // variables.
  if (!host.Find(menu, host::ItemKind::Menu))
    throw host::Error(host::kNotFound, "ddhost", "no menu named \"" + menu + "\"");
  std::vector<std::string> variables;
  std::set<std::string> seen;
  ForEachMenuVariable(host, {menu}, [&](const std::string&, const std::string& variable, const view::MenuEntry&) {
    if (seen.insert(variable).second) variables.push_back(variable);
  });
  return variables;
}

UploadPlan PlanReads(refhost::Host& host, const std::vector<std::string>& wanted,
                     std::optional<std::int32_t> preferred_index, bool (*allowed)(std::int32_t)) {
  const TransactionsConsumed consumed(host);
  UploadPlan plan;
  plan.wanted = wanted;
  const std::set<std::string> wanted_set(wanted.begin(), wanted.end());

  // Every read the device offers, with the wanted variables its reply carries.
  std::vector<PlannedRead> reads;
  // The read's own index variable is not counted as carried when the reply contains it, since this
  // code sets that variable itself to select the read.
  ForEachCommand(host, host::CommandOperation::Read, allowed, ReadIndexing,
                 [&](PlannedRead read, const view::Transaction& transaction) {
                   for (const std::string& name : Variables(ReplyOf(transaction)))
                     if (wanted_set.count(name) &&
                         std::find(read.carries.begin(), read.carries.end(), name) == read.carries.end() &&
                         (!read.index || name != read.index->first))
                       read.carries.push_back(name);
                   // Reads carrying nothing wanted are kept as well. They count in `candidates`
                   // but can never be chosen, having no entry among the carriers.
                   reads.push_back(std::move(read));
                 });
  plan.candidates = reads.size();
  Cover cover = FewestCarrying(reads, wanted, preferred_index);
  plan.reads = std::move(cover.chosen);
  plan.forced = cover.forced;
  plan.uncarried = std::move(cover.uncarried);
  return plan;
}

refhost::DeviceSide::Response SendPlanned(refhost::Host& host, refhost::DeviceSide& device,
                                          const PlannedRead& planned) {
  const TransactionsConsumed consumed(host);
  // The index must be set before the command is computed, or the items would be those of another
  // index value. It is not put back afterwards: the variable keeps this value when the call
  // returns.
  if (planned.index) SetIndex(host, planned.index->first, planned.index->second);
  auto& command = *host::Query<refhost::CommandItem>(host.Compute(planned.command, host::ItemKind::Command), "ddhost");
  refhost::DeviceSide::Exchange exchange{planned.number, &command, nullptr, nullptr};
  // The last transaction is the one Compute just appended. Without any, the exchange goes out with
  // null request and reply items. `consumed` trims the list only after Send has returned.
  if (command.transactions && !command.transactions->Items().empty())
    if (const auto transaction = std::dynamic_pointer_cast<refhost::Transaction>(command.transactions->Items().back())) {
      exchange.request = transaction->request_items.value_or(nullptr);
      exchange.reply = transaction->reply_items.value_or(nullptr);
    }
  return device.Send(exchange, host);
}

void Upload(refhost::Host& host, refhost::DeviceSide& device, const UploadPlan& plan,
            const std::function<void(std::size_t, const PlannedRead&, const refhost::DeviceSide::Response&)>&
                progress) {
  const TransactionsConsumed consumed(host);
  std::size_t done = 0;
  for (const PlannedRead& read : plan.reads) {
    // An error from the device leaves the loop here: `progress` is not told of that read, the
    // later reads are not sent, and replies already stored remain.
    const refhost::DeviceSide::Response response = SendPlanned(host, device, read);
    ++done;
    if (progress) progress(done, read, response);
  }
}

std::optional<PlannedRead> PlanWrite(refhost::Host& host, const std::string& variable, std::vector<std::string>* others,
                                     bool (*allowed)(std::int32_t)) {
  const TransactionsConsumed consumed(host);
  std::optional<PlannedRead> best;
  std::size_t best_size = 0;
  std::vector<std::string> best_others;
  ForEachCommand(host, host::CommandOperation::Write, allowed, WriteIndexing,
                 [&](PlannedRead planned, const view::Transaction& transaction) {
                   const view::DataItems request = RequestOf(transaction);
                   const std::vector<std::string> carried = Variables(request);
                   if (std::find(carried.begin(), carried.end(), variable) == carried.end()) return;
                   // On a tie the earlier command wins. With matching requests naming 4, 2 and 2
                   // variables, the second is kept.
                   if (best && carried.size() >= best_size) return;
                   planned.carries = {variable};
                   best = std::move(planned);
                   best_size = carried.size();
                   best_others.clear();
                   for (std::size_t i = 0; i < carried.size(); ++i)
                     if (carried[i] != variable && !request[static_cast<std::int32_t>(i)].IsIndex().value_or(false) &&
                         std::find(best_others.begin(), best_others.end(), carried[i]) == best_others.end())
                       best_others.push_back(carried[i]);
                 });
  // Written even when no command was found, in which case the caller's list becomes empty.
  if (others) *others = best_others;
  return best;
}

std::vector<PlannedRead> PlanWrites(refhost::Host& host, const std::vector<std::string>& variables,
                                    std::vector<std::string>* unwritable, bool (*allowed)(std::int32_t)) {
  const TransactionsConsumed consumed(host);
  const std::set<std::string> wanted(variables.begin(), variables.end());
  // Every write the device offers, with the wanted variables its request carries.
  std::vector<PlannedRead> writes;
  ForEachCommand(host, host::CommandOperation::Write, allowed, WriteIndexing,
                 [&](PlannedRead planned, const view::Transaction& transaction) {
                   // Index items are skipped because they select what is written; a wanted
                   // variable appearing only as an index does not count as carried.
                   for (const view::DataItem& item : RequestOf(transaction))
                     if (!item.IsIndex().value_or(false))
                       if (const std::optional<std::string> name = item.Variable())
                         if (wanted.count(*name) &&
                             std::find(planned.carries.begin(), planned.carries.end(), *name) == planned.carries.end())
                           planned.carries.push_back(*name);
                   // Unlike PlanReads, writes that carry nothing wanted are dropped at once, as no
                   // count of candidates is reported here.
                   if (!planned.carries.empty()) writes.push_back(std::move(planned));
                 });
  Cover cover = FewestCarrying(writes, variables, std::nullopt);
  if (unwritable) *unwritable = std::move(cover.uncarried);
  return std::move(cover.chosen);
}

std::vector<std::string> RequestVariables(refhost::Host& host, const PlannedRead& planned) {
  const TransactionsConsumed consumed(host);
  std::optional<host::Variant> saved;
  if (planned.index) {
    saved = host.Value(planned.index->first);
    SetIndex(host, planned.index->first, planned.index->second);
  }
  const view::Transactions transactions = view::Computed<view::Command>(host, planned.command).TransactionList();
  // Put back directly after the computation, so the early return below also leaves the index as it
  // was found.
  if (saved) host.SetValue(planned.index->first, *saved);
  std::vector<std::string> names;
  if (transactions.Empty()) return names;
  for (const view::DataItem& item : RequestOf(transactions.Back()))
    if (!item.IsIndex().value_or(false))
      if (const std::optional<std::string> name = item.Variable())
        if (std::find(names.begin(), names.end(), *name) == names.end()) names.push_back(*name);
  return names;
}

std::string RefusalText(refhost::Host& host, const PlannedRead& planned, std::uint8_t code,
                        const std::string& language) {
  const TransactionsConsumed consumed(host);
  const auto command =
      host::Query<refhost::CommandItem>(host.Compute(planned.command, host::ItemKind::Command), "ddhost");
  // std::to_string takes the code as an integer, so code 2 prints as the digit 2 and not as a
  // control character. The command was computed at whatever index value is current; this method
  // does not set the planned one.
  return planned.Text() + " answered response code " + std::to_string(code) + " \"" +
         refhost::TextInLanguage(refhost::ResponseCodeText(*command, code), language) + "\"";
}

}  // namespace services
