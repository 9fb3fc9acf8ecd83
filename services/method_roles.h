// What each registered method is run as: started by the user, or run by the
// host at a point of its own (a variable's edit action, an abort method, a
// download hook).
#pragma once

#include <string>
#include <vector>

#include "refhost/host.h"

namespace services {

struct MethodRole {
  std::string name;
  std::string label;  // in the language; "" without one
  // "" for a method the user starts; otherwise what runs it:
  // "pre-edit action of empty_value", "abort method of sim_level",
  // "download hook".
  std::string role;
  bool UserStarts() const { return role.empty(); }
};

// Every registered method in registration order, with its role. The
// variables' action lists say which are edit actions; the download hooks
// are the host's by name; the abort methods are found by running each
// remaining method in a host of its own against a device that accepts
// everything and changes nothing and a user who cancels every question, and
// seeing which methods its abort handling runs.
std::vector<MethodRole> MethodRoles(refhost::Host& host, const std::string& language);

// The device variable a method's local stands for, by the device
// description's naming: "security_locking_local" holds a value of
// "security_locking". "" when no registered variable has that name.
std::string VariableOfLocal(refhost::Host& host, const std::string& local);

}  // namespace services
