// The record ddhost trace prints, on the real plug-in: the order of the host
// calls that the model export cannot show, the registrations of the
// initialisation operations, and the errors.
#include "tools/trace_view.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "refhost/host.h"
#include "refhost/recording.h"
#include "tools/plugin_library.h"

namespace {

using refhost::CallEntry;

class TraceTest : public testing::Test {
 protected:
  static tools::PluginLibrary& Library() {
    static tools::PluginLibrary library(KTX_PLUGIN_FILE);
    return library;
  }
  static tools::Trace Record(const tools::TraceRequest& request,
                             std::shared_ptr<refhost::Recorder> recorder = nullptr) {
    return tools::RecordTrace(Library().CreateDataModel(), request, std::move(recorder));
  }
  static tools::TraceRequest Item(const std::string& name, int times = 1) {
    tools::TraceRequest request;
    request.name = name;
    request.times = times;
    return request;
  }
  // Positions of the calls that match, in order.
  static std::vector<std::size_t> Where(const tools::Trace& trace,
                                        const std::function<bool(const CallEntry&)>& match) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < trace.calls.size(); ++i)
      if (match(trace.calls[i])) found.push_back(i);
    return found;
  }
  static std::vector<std::size_t> Where(const tools::Trace& trace, const std::string& object,
                                        const std::string& operation) {
    return Where(trace, [&](const CallEntry& c) { return c.object == object && c.operation == operation; });
  }
  static std::string Text(const tools::Trace& trace) {
    std::ostringstream out;
    tools::PrintTrace(trace, out);
    return out.str();
  }
};

// ---- call order of a variable's computation ----

TEST_F(TraceTest, DampedPressureResetsItsClassFlagsBeforeSettingThem) {
  const tools::Trace trace = Record(Item("damped_pressure"));
  ASSERT_FALSE(trace.error) << *trace.error;
  const auto flags = Where(trace, "damped_pressure (Variable)", "ClassFlags");
  ASSERT_FALSE(flags.empty()) << Text(trace);
  const std::string set = trace.calls[flags.front()].result;  // "FlagSet#1"
  const auto resets = Where(trace, [&](const CallEntry& c) {
    return c.object == set && c.operation == "Flag" && c.arguments.ends_with(", false");
  });
  const auto sets = Where(trace, [&](const CallEntry& c) {
    return c.object == set && c.operation == "Flag" && c.arguments.ends_with(", true");
  });
  ASSERT_FALSE(resets.empty()) << Text(trace);
  ASSERT_FALSE(sets.empty()) << Text(trace);
  EXPECT_LT(resets.back(), sets.front()) << Text(trace);
}

TEST_F(TraceTest, EachComputationInstallsANewTypeBeforeItsKindAndFormats) {
  for (const int times : {1, 2}) {
    const tools::Trace trace = Record(Item("damped_pressure", times));
    ASSERT_FALSE(trace.error) << *trace.error;
    const auto created = Where(trace, [](const CallEntry& c) { return c.operation == "CreateVariableType"; });
    ASSERT_EQ(created.size(), static_cast<std::size_t>(times)) << Text(trace);
    for (int n = 1; n <= times; ++n) {
      // Ids count every type the record shows, looked-up ones too.
      const std::string type = trace.calls[created[n - 1]].result;
      ASSERT_TRUE(type.starts_with("VariableType#")) << type;
      const auto installed = Where(trace, [&](const CallEntry& c) {
        return c.object == "damped_pressure (Variable)" && c.operation == "Type" && c.arguments == type;
      });
      ASSERT_EQ(installed.size(), 1u) << type << "\n" << Text(trace);
      EXPECT_LT(created[n - 1], installed.front());
      for (const char* attribute : {"Kind", "DisplayFormat", "EditFormat"}) {
        const auto written = Where(trace, type, attribute);
        ASSERT_FALSE(written.empty()) << type << "." << attribute << "\n" << Text(trace);
        EXPECT_LT(installed.front(), written.front()) << type << "." << attribute;
      }
    }
  }
}

// A command keeps one transaction list for its lifetime: computing it twice
// adds two transactions to the same list.
TEST_F(TraceTest, ComputingACommandTwiceAddsTwoTransactionsToItsOneList) {
  const tools::Trace trace = Record(Item("read_pv", 2));
  ASSERT_FALSE(trace.error) << *trace.error;
  std::set<std::string> lists;
  std::size_t added = 0;
  for (const CallEntry& call : trace.calls)
    if (call.object.rfind("TransactionList#", 0) == 0) {
      lists.insert(call.object);
      if (call.operation == "Add") ++added;
    }
  EXPECT_EQ(lists.size(), 1u) << Text(trace);
  EXPECT_EQ(added, 2u) << Text(trace);
}

// ---- command lists and nested look-ups ----

TEST_F(TraceTest, ReadUnitParameterInsertsReplyItemsInFrontLastFieldFirst) {
  tools::TraceRequest request = Item("read_unit_parameter");
  request.settings = {"variable_array_index=1"};
  const tools::Trace trace = Record(request);
  ASSERT_FALSE(trace.error) << *trace.error;
  const auto replies = Where(trace, [](const CallEntry& c) { return c.operation == "ReplyItems"; });
  ASSERT_EQ(replies.size(), 1u) << Text(trace);
  const std::string list = trace.calls[replies.front()].arguments;  // "DataItemList#2"
  const auto adds = Where(trace, list, "Add");
  ASSERT_EQ(adds.size(), 5u) << Text(trace);
  // Each item goes in front; the reference each item was given, in the
  // order the items were added: the last field first.
  std::vector<std::string> references;
  for (const std::size_t add : adds) {
    const std::string& arguments = trace.calls[add].arguments;
    EXPECT_TRUE(arguments.ends_with(", 1, 0")) << arguments;
    const std::string item = arguments.substr(0, arguments.find(','));
    const auto referenced = Where(trace, item, "Reference");
    ASSERT_EQ(referenced.size(), 1u) << item << "\n" << Text(trace);
    references.push_back(trace.calls[referenced.front()].arguments);
  }
  EXPECT_EQ(references, (std::vector<std::string>{"empty_value (Variable)", "displayed_unit (Variable)",
                                                  "variable_array_index (Variable)", "device_status (Variable)",
                                                  "response_code (Variable)"}))
      << Text(trace);
}

TEST_F(TraceTest, ReadUnitParameterReadsTheIndexVariableForEachMatrixItem) {
  tools::TraceRequest request = Item("read_unit_parameter");
  request.settings = {"variable_array_index=1"};
  const tools::Trace trace = Record(request);
  ASSERT_FALSE(trace.error) << *trace.error;
  // Both indexed fields of the reply (and the indexed request field of none)
  // look the index variable up and read its value; the element look-up
  // that follows names that value.
  const auto lookups = Where(trace, [](const CallEntry& c) {
    return c.interface == "Kernel" && c.operation == "Variable" &&
           c.arguments == "variable_array_index (Variable)";
  });
  const auto reads = Where(trace, "variable_array_index (Variable)", "Value");
  const auto elements = Where(trace, [](const CallEntry& c) { return c.operation == "ArrayElement"; });
  ASSERT_EQ(elements.size(), 2u) << Text(trace);
  ASSERT_GE(lookups.size(), 2u) << Text(trace);
  ASSERT_GE(reads.size(), 2u) << Text(trace);
  for (const std::size_t element : elements) {
    EXPECT_TRUE(trace.calls[element].arguments.ends_with(", Integer 1")) << trace.calls[element].arguments;
    const auto read_before = std::count_if(reads.begin(), reads.end(), [&](std::size_t r) { return r < element; });
    EXPECT_GE(read_before, element == elements.front() ? 1 : 2) << Text(trace);
  }
}

TEST_F(TraceTest, ALookUpThatComputesAnItemNestsItsCallsUnderTheLookUp) {
  tools::TraceRequest request = Item("read_unit_parameter");
  request.settings = {"variable_array_index=1"};
  const tools::Trace trace = Record(request);
  const auto arrays = Where(trace, [](const CallEntry& c) {
    return c.interface == "Kernel" && c.operation == "Array" && c.result != "Nothing";
  });
  ASSERT_FALSE(arrays.empty()) << Text(trace);
  const std::size_t lookup = arrays.front();
  ASSERT_LT(lookup + 1, trace.calls.size());
  // The array's own computation runs inside the look-up, one level deeper,
  // on the array the look-up answers.
  const CallEntry& first_nested = trace.calls[lookup + 1];
  EXPECT_EQ(first_nested.depth, trace.calls[lookup].depth + 1) << Text(trace);
  const auto on_array = Where(trace, trace.calls[lookup].result, "Elements");
  ASSERT_FALSE(on_array.empty()) << Text(trace);
  EXPECT_GT(trace.calls[on_array.front()].depth, trace.calls[lookup].depth);
}

// ---- initialisation ----

TEST_F(TraceTest, InitRegistersEveryItemInTheHostsOrderWithBindArguments) {
  tools::TraceRequest request;
  request.init = true;
  const tools::Trace trace = Record(request);
  ASSERT_FALSE(trace.error) << *trace.error;
  std::vector<std::string> added;
  for (const std::size_t add : Where(trace, [](const CallEntry& c) {
         return c.interface == "ItemCollection" && c.operation == "Add";
       }))
    added.push_back(trace.calls[add].arguments);
  // The record shows every registration once, in order, as a host that
  // builds the component without a recorder holds its items.
  refhost::Host host(Library().CreateDataModel());
  host.Build();
  std::vector<std::string> registered;
  std::size_t commands = 0;
  for (const refhost::Host::ItemId& item : host.Items()) {
    registered.push_back(item.name + " (" + refhost::KindText(item.kind) + ")");
    if (item.kind == host::ItemKind::Command) ++commands;
  }
  ASSERT_FALSE(registered.empty());
  EXPECT_EQ(added, registered);
  // Binds carry the reference and, where the interface has them, the two
  // numbers: one per command.
  const auto binds = Where(trace, [](const CallEntry& c) {
    return c.interface == "CommandItem" && c.operation == "Bind";
  });
  ASSERT_EQ(binds.size(), commands);
  ASSERT_FALSE(binds.empty());
  EXPECT_TRUE(trace.calls[binds.front()].arguments.ends_with("(Command), 0, 0"))
      << trace.calls[binds.front()].arguments;
}

// Each of the eight operations is marked where it starts: its registrations
// lie between its mark and the next, in the text (a header line) and in JSON
// (an object of its own); a run that fails marks only what started.
TEST_F(TraceTest, InitMarksWhereEachOperationStarts) {
  tools::TraceRequest request;
  request.init = true;
  request.all = true;  // positions in the record are call numbers
  const tools::Trace trace = Record(request);
  ASSERT_FALSE(trace.error) << *trace.error;
  const std::pair<const char*, const char*> kOperations[] = {
      {"InitVariables", "(Variable)"}, {"InitCommands", "(Command)"},      {"InitCollections", "(Collection)"},
      {"InitMenus", "(Menu)"},         {"InitEditDisplays", "(EditDisplay)"}, {"InitMethods", "(Method)"},
      {"InitRelations", "Relation)"},  {"InitArrays", "(Array)"}};
  ASSERT_EQ(trace.operations.size(), std::size(kOperations));
  for (std::size_t i = 0; i < trace.operations.size(); ++i) {
    const auto& [name, kind] = kOperations[i];
    EXPECT_EQ(trace.operations[i].first, name);
    const std::size_t end = i + 1 < trace.operations.size() ? trace.operations[i + 1].second : trace.calls.size();
    for (const std::size_t add : Where(trace, [&](const CallEntry& c) {
           return c.interface == "ItemCollection" && c.operation == "Add" && c.arguments.ends_with(kind);
         })) {
      EXPECT_GE(add, trace.operations[i].second) << name;
      EXPECT_LT(add, end) << name;
    }
  }
  // The text: a header line before the operation's first call.
  const std::string text = Text(trace);
  EXPECT_EQ(text.rfind("== InitVariables\n", 0), 0u) << text.substr(0, 200);
  std::size_t line_of_commands = 0;
  for (std::size_t at = 0, line = 0; at < text.size(); at = text.find('\n', at) + 1, ++line)
    if (text.compare(at, 16, "== InitCommands\n") == 0) line_of_commands = line;
  EXPECT_EQ(line_of_commands, trace.operations[1].second + 1);  // the calls before it and one header
  // JSON: the same marks, as objects of their own.
  std::ostringstream json;
  tools::PrintTraceJson(trace, json);
  std::vector<std::string> marks;
  std::istringstream lines(json.str());
  for (std::string line; std::getline(lines, line);)
    if (const auto object = nlohmann::json::parse(line); object.contains("init")) marks.push_back(object["init"]);
  EXPECT_EQ(marks.size(), std::size(kOperations));
  EXPECT_EQ(marks.back(), "InitArrays");

  // A failure in the second operation: the first two are marked, no other.
  request.fail_at = trace.operations[1].second + 1;
  const tools::Trace failed = Record(request);
  ASSERT_TRUE(failed.error);
  ASSERT_EQ(failed.operations.size(), 2u);
  EXPECT_EQ(failed.operations[1].first, "InitCommands");
}

// ---- errors ----

TEST_F(TraceTest, AnUnknownItemOrKindIsAnErrorBeforeAnythingIsRecorded) {
  struct Case {
    const char* name;
    const char* kind;
  };
  for (const Case& c : {Case{"no_such_item", nullptr}, Case{"damped_pressure", "command"},
                        Case{"damped_pressure", "gadget"}}) {
    tools::TraceRequest request = Item(c.name);
    if (c.kind) request.kind = c.kind;
    EXPECT_THROW(Record(request), host::Error) << c.name << " " << (c.kind ? c.kind : "");
  }
  EXPECT_EQ(tools::ParseKind("unit-relation"), host::ItemKind::UnitRelation);
  EXPECT_EQ(tools::ParseKind("RefreshRelation"), host::ItemKind::RefreshRelation);
}

// A host error in the middle of the computation reaches the caller unchanged:
// the failing call is the last one recorded, the calls before it stay, and
// the error is the record's last line.
TEST_F(TraceTest, AHostErrorEndsTheRecordAndIsItsLastLine) {
  tools::TraceRequest all = Item("damped_pressure");
  all.all = true;  // calls are counted with the Factory() calls
  const tools::Trace clean = Record(all);
  ASSERT_FALSE(clean.error);
  for (const std::size_t fail_at : {std::size_t{1}, std::size_t{4}, clean.calls.size()}) {
    SCOPED_TRACE(fail_at);
    tools::TraceRequest request = all;
    request.fail_at = fail_at;
    const tools::Trace trace = Record(request);
    ASSERT_TRUE(trace.error);
    EXPECT_EQ(*trace.error, "failure injected at call " + std::to_string(fail_at));
    ASSERT_EQ(trace.calls.size(), fail_at);
    EXPECT_TRUE(trace.calls.back().injected);
    for (std::size_t i = 0; i + 1 < fail_at; ++i) {
      EXPECT_EQ(trace.calls[i].operation, clean.calls[i].operation) << i;
      EXPECT_EQ(trace.calls[i].arguments, clean.calls[i].arguments) << i;
    }
    std::ostringstream printed;
    tools::PrintTrace(trace, printed);
    const std::string text = printed.str();
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), "error: " + *trace.error + "\n");
  }
}

// ---- through ddhost ----

struct TraceRun {
  int exit_code;
  std::string out;
  std::string err;
};

TraceRun Ddhost(const std::string& arguments) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("ktx-trace-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string command = "'" + std::string(DDHOST_FILE) + "' " + arguments + " >'" +
                              (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
  const int status = std::system(command.c_str());
  const auto slurp = [](const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  TraceRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "out"), slurp(dir / "err")};
  fs::remove_all(dir);
  return run;
}

TEST(DdhostTrace, PrintsTheRecordOrAOneLineError) {
  const TraceRun json = Ddhost("trace current_unit_relation --json");
  ASSERT_EQ(json.exit_code, 0) << json.err;
  std::istringstream lines(json.out);
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const nlohmann::json call = nlohmann::json::parse(line);
    for (const char* key : {"depth", "interface", "operation", "args", "result"})
      EXPECT_TRUE(call.contains(key)) << key << " in " << line;
  }
  EXPECT_GT(count, 0u);

  const TraceRun failed = Ddhost("trace damped_pressure --fail-at 3");
  EXPECT_NE(failed.exit_code, 0);
  EXPECT_NE(failed.out.find("(injected)\nerror: failure injected at call 3\n"), std::string::npos) << failed.out;

  for (const char* arguments : {"trace no_such_item", "trace damped_pressure --kind gadget", "trace",
                                "trace --method no_such_method"}) {
    const TraceRun run = Ddhost(arguments);
    EXPECT_NE(run.exit_code, 0) << arguments;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << arguments << ": " << run.err;
    EXPECT_TRUE(run.out.empty()) << arguments;
  }
}

}  // namespace
