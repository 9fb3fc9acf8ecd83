// Writing a variable to the device as a host does: the values the write
// carries besides it, and those its post-write actions will send, are read
// from the device first (nothing is written when that fails); then the
// write, the post-write actions and the reads its refresh relations ask for.
#pragma once

#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/session.h"

namespace services {

// A user who answers nothing: questions are cancelled, messages pass. For
// the actions a host runs on its own (edit and write actions, download hooks);
// without `acknowledges` a dry run's displays are stopped too.
std::shared_ptr<refhost::UserSide> SilentUser(bool acknowledges = true);

// The post-write actions of a variable (method names, in order).
std::vector<std::string> PostWriteActions(refhost::Host& host, const std::string& variable);

// The variables a refresh relation says are read again after `variable`
// is written.
std::vector<std::string> RefreshedBy(refhost::Host& host, const std::string& variable);

// The variables the given methods would send to the device without the host
// holding a value for them, found by running each method against a device
// that records requests and sends nothing, after giving `variable` `value`
// (a user that cancels every question). The host's values are as they were
// afterwards.
std::vector<std::string> UnheldValuesMethodsSend(DeviceSession& session, const std::vector<std::string>& methods,
                                                 const std::string& variable, const host::Variant& value);

// The unit relations whose unit is `variable`: each one's name and the
// variables it gives that unit.
std::vector<std::pair<std::string, std::vector<std::string>>> UnitDependents(refhost::Host& host,
                                                                             const std::string& variable);

// A value whose unit was written: as shown before and after (read again).
struct UnitChange {
  std::string variable;
  std::string before, after;
  bool converted = false;  // the device changed its number, not just its unit
};

struct WriteResult {
  bool done = false;
  std::string error;  // why not, when not done
  std::optional<std::uint8_t> code;  // the device's response code, when it refused the write
  std::string code_text;             // the command's text for it (all languages)
  std::vector<UnitChange> units;     // the values the variable is the unit of
};

// Writes `value` to `variable` through `device` (the session's device, or
// something that passes each command on to it); the session's user answers
// the actions' questions. `note` is told each step a person follows
// ("post-write action NAME", "refresh after NAME").
// When `variable` is a unit, the values it is the unit of are read again
// afterwards and told in `units`, shown in `language`.
WriteResult WriteVariable(DeviceSession& session, refhost::DeviceSide& device, const std::string& variable,
                          const host::Variant& value, const std::function<void(const std::string&)>& note = {},
                          const std::string& language = "en");

}  // namespace services
