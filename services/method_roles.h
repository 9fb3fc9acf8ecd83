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

// A method the user starts, as a list of tasks shows it.
struct OfferedMethod {
  std::string name;
  std::string label;  // in the language; the name without one
  std::string help;   // in the language; "" without one
};

// The methods a menu offers the user: `menu` "" for those no menu offers.
struct MethodGroup {
  std::string menu;
  std::string label;  // the menu's, in the language
  std::vector<OfferedMethod> methods;
};

// The methods the user starts (by `roles`, from MethodRoles), each once,
// grouped by the menu that offers it: the first menu below `root` whose
// entries list it (depth first in entry order), else the first other
// registered menu that lists it (the host's diagnosis menu lists the reset
// of the configuration-changed flag), else the first menu below `root` that
// shows the variable the method is named for (the same English label:
// sim_level "SIM. LEVEL" beside simulation_level "SIM. LEVEL"). Methods of
// the host's framework ("__" names) that no menu lists are left out;
// methods that only run at the host's points (edit actions, abort methods,
// download hooks) never show. Device methods found nowhere come last, in a
// group with `menu` "".
std::vector<MethodGroup> MethodsByMenu(refhost::Host& host, const std::vector<MethodRole>& roles,
                                       const std::string& root, const std::string& language);

// The device variable a method's local stands for, by the device
// description's naming: "security_locking_local" holds a value of
// "security_locking". "" when no registered variable has that name.
std::string VariableOfLocal(refhost::Host& host, const std::string& local);

}  // namespace services
