// The methods guide's examples of ddhost run, run as a reader runs them: each
// is found in the guide and ends the way its comment says.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using tools_test::Ddhost;
using tools_test::RunResult;

// The commands of the guide's "Running methods" block, without the program
// name and the comment.
std::vector<std::string> RunExamples() {
  std::ifstream in(KTX_METHODS_GUIDE);
  std::vector<std::string> examples;
  bool in_section = false;
  bool in_block = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#", 0) == 0 && !in_block) in_section = line.find("Running methods") != std::string::npos;
    if (!in_section) continue;
    if (line.rfind("```", 0) == 0) {
      if (in_block) break;
      in_block = true;
      continue;
    }
    const std::string program = "build/tools/ddhost ";
    if (!in_block || line.rfind(program, 0) != 0) continue;
    std::string command = line.substr(program.size(), line.find('#') - program.size());
    command.erase(command.find_last_not_of(' ') + 1);
    examples.push_back(command);
  }
  return examples;
}

TEST(ReadmeRunExamples, EachEndsAsItsCommentSays) {
  // The exit each example ends with, and what shows it did what its comment
  // says.
  struct Expected {
    int exit_code;
    std::string shown;
  };
  const std::map<std::string, Expected> expected = {
      {"run", {0, "  temp_value_max_meth"}},
      {"run switch_simulation --answer 1", {0, "switch_sim = ON"}},
      // The simulation loops end when the user ends the entry: their normal
      // end, with simulation still on.
      {"run switch_simulation sim_level --answer ON --answer 55 --answer 60.5 --answer cancel",
       {0, "simulation_level = 60.50"}},
      {"run switch_simulation sim_current --trace --answer 1 --answer 12 --answer cancel",
       {0, "-- host calls of sim_current"}},
      // An entry the method refuses itself is asked again; the next is written.
      {"run security_locking_meth --answer 12000 --answer 2457", {0, "security_locking = 2457"}},
      // The device refuses the write (response code 7) and the method ends on it.
      {"run security_locking_meth --device-set write_protect=1 --answer 5", {1, "response code 7"}},
      {"run temp_value_max_meth --updates 3 --answer Nein --lang de", {0, "choice> Nein"}},
  };
  const std::vector<std::string> examples = RunExamples();
  std::vector<std::string> known;
  for (const auto& [command, outcome] : expected) known.push_back(command);
  std::vector<std::string> found = examples;
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, known) << "the guide's examples and this table differ";
  for (const std::string& command : examples) {
    const auto outcome = expected.find(command);
    if (outcome == expected.end()) continue;
    SCOPED_TRACE(command);
    const RunResult run = Ddhost(command + " </dev/null");
    EXPECT_EQ(run.exit_code, outcome->second.exit_code) << run.out << run.err;
    EXPECT_NE(run.out.find(outcome->second.shown), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("answer(s) not used"), std::string::npos) << run.err;
  }
}

}  // namespace
