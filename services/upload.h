// Reading the device's values into the host in the fewest commands: the
// variables a menu tree shows, the read commands whose replies carry them
// (a matrix read once per index it selects), the smallest set of those
// reads that carries them all, and the reads themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "refhost/host.h"
#include "refhost/method_services.h"

namespace refhost {
class CommandItem;
}

namespace services {

// Each computation of a command appends a transaction to the command's list
// for the command object's lifetime. A service that computes commands to
// send them (or to plan what to send) holds one of these meanwhile: when it
// ends, every command's list is as long as it was when it began, so that a
// session that reads a device for hours keeps a flat list. Nested ones each
// remove only what was appended while they were held.
class TransactionsConsumed {
 public:
  explicit TransactionsConsumed(refhost::Host& host);
  ~TransactionsConsumed();
  TransactionsConsumed(const TransactionsConsumed&) = delete;
  TransactionsConsumed& operator=(const TransactionsConsumed&) = delete;

 private:
  std::vector<std::pair<std::shared_ptr<refhost::CommandItem>, std::size_t>> kept_;
};

// One read: a command, with the value its index variable takes first.
struct PlannedRead {
  std::int16_t number = 0;
  std::string command;
  std::optional<std::pair<std::string, std::int32_t>> index;  // variable and value
  std::vector<std::string> carries;  // the wanted variables its reply carries
  std::string Text() const;          // "144 read_unit_parameter [variable_array_index=1]"
};

// A read or a write as a person follows it on a progress bar: the labels of
// the variables it carries in the language, the first three and how many
// more ("TAG, DESCRIPTOR, MESSAGE and 2 more"); the command's text when it
// carries none.
std::string CarriedLabels(refhost::Host& host, const PlannedRead& read, const std::string& language);

struct UploadPlan {
  std::vector<std::string> wanted;      // in menu order, each once
  std::vector<PlannedRead> reads;       // the fewest that carry every carried variable
  std::size_t candidates = 0;           // reads considered
  std::size_t forced = 0;               // reads that are the only carrier of some variable
  std::vector<std::string> uncarried;   // wanted variables no read carries (local ones)
};

// The variables a menu tree shows, menus expanded once, in order.
std::vector<std::string> MenuVariables(refhost::Host& host, const std::string& menu);

// The smallest set of read commands whose replies carry every wanted
// variable that any read carries. Reads that alone carry some variable are
// taken first; the rest are chosen by exhaustive search over the reads that
// still carry something, so the count is the least possible; among covers
// of that size, reads at index value `preferred_index` come first (the
// index a following write selects). Leaves the index variables as it found
// them.
// `allowed`, when given, keeps the reads of the command numbers it refuses
// out of the plan (their variables are then uncarried).
UploadPlan PlanReads(refhost::Host& host, const std::vector<std::string>& wanted,
                     std::optional<std::int32_t> preferred_index = std::nullopt,
                     bool (*allowed)(std::int32_t command) = nullptr);

// Sends the planned reads one by one (index variable set, command computed
// afresh), each reply stored into the host by `device`. `progress` is told
// after each read. Device errors reach the caller.
void Upload(refhost::Host& host, refhost::DeviceSide& device, const UploadPlan& plan,
            const std::function<void(std::size_t done, const PlannedRead& read,
                                     const refhost::DeviceSide::Response& response)>& progress = {});

// The write command that carries `variable` in its request, with the index
// value that selects it, choosing the one with the fewest request items;
// nullopt when no command writes it. `others` receives the other variables
// the request carries (their values go out too). Leaves the index variables
// as it found them.
std::optional<PlannedRead> PlanWrite(refhost::Host& host, const std::string& variable,
                                     std::vector<std::string>* others = nullptr,
                                     bool (*allowed)(std::int32_t command) = nullptr);

// The fewest write commands whose requests carry every one of `variables`
// (the matrix write once per index it selects), found as PlanReads finds
// reads: writes that alone carry some variable first, the rest by exhaustive
// search. Each write's `carries` lists the wanted variables it sends; the
// variables no write carries go to `unwritable`. Leaves the index variables
// as it found them.
std::vector<PlannedRead> PlanWrites(refhost::Host& host, const std::vector<std::string>& variables,
                                    std::vector<std::string>* unwritable = nullptr,
                                    bool (*allowed)(std::int32_t command) = nullptr);

// The variables a planned command's request carries besides its index, in
// request order (computed at the command's index value; the index variable is
// left as it was found).
std::vector<std::string> RequestVariables(refhost::Host& host, const PlannedRead& planned);

// Sends one planned command (index variable set, command computed afresh)
// and answers what the device answered.
refhost::DeviceSide::Response SendPlanned(refhost::Host& host, refhost::DeviceSide& device,
                                          const PlannedRead& planned);

// "144 read_unit_parameter [variable_array_index=1] answered response code 2
// "Invalid selection"": the text the command gives the code, in `language`.
std::string RefusalText(refhost::Host& host, const PlannedRead& planned, std::uint8_t code,
                        const std::string& language = "en");

}  // namespace services
