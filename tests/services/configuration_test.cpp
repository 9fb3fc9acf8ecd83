// Stored configurations on the real plug-in: what an upload from the
// simulated transmitter stores reads back the same, comparisons count only
// configuration values, and every kind of bad file is refused naming it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "../plugin_under_test.h"
#include "services/configuration.h"

namespace {

namespace fs = std::filesystem;

using test_support::Library;
using test_support::PlugIn;

// Runs documents through capture, JSON text, parsing, comparison and application. A live session
// with its own data model produces the JSON, a test changes it in memory, and ParseConfiguration
// reads it back against model_, which has no device behind it. What reads back therefore depends
// on the stored text and not on the session's state. Googletest builds the fixture anew for each
// test, so values applied to model_ in one test don't reach the next.
class StoredConfiguration : public testing::Test {
 protected:
  StoredConfiguration() : model_(Library().CreateDataModel()) { model_.Build(); }

  // What an upload from the simulated transmitter on the wire stores.
  nlohmann::json Saved() {
    // The session must outlive the ToJson call, which works on the session's own host; only the
    // finished JSON leaves this function.
    services::DeviceSession session(Library().CreateDataModel(), nullptr, test_support::Options());
    const services::Configuration captured = services::Capture(session, PlugIn());
    return services::ToJson(captured, session.HostOf());
  }
  // Dumping to text first makes the parser see what a file would hold. No file is opened:
  // "tank.json" is just the name that error messages are expected to carry.
  services::Configuration Parsed(const nlohmann::json& document) {
    return services::ParseConfiguration(document.dump(), "tank.json", model_, PlugIn());
  }
  // Returns a reference into the document, so assigning through it edits the stored row. The row's
  // "value" is itself an object with "type" and "value": a test changes just the content with
  // Value(d, name)["value"], or replaces both by assigning to Value(d, name). An unknown name
  // throws, so a misspelt variable can't leave a document silently unchanged.
  static nlohmann::json& Value(nlohmann::json& document, const std::string& name) {
    for (nlohmann::json& row : document["values"])
      if (row["name"] == name) return row["value"];
    throw std::out_of_range(name);
  }

  refhost::Host model_;
};

TEST_F(StoredConfiguration, WhatAnUploadStoresReadsBackTheSame) {
  const nlohmann::json document = Saved();
  EXPECT_EQ(document["schema"], 1);
  EXPECT_EQ(document["device"]["manufacturer"], 94);
  EXPECT_EQ(document["device"]["device_id"], "0A3F17");
  EXPECT_EQ(document["device"]["tag"], "LT-101");
  std::string created = document["created"];  // its shape: every digit a 9
  // The capture time differs on each run, so only its layout can be compared. The lambda takes
  // unsigned char because isdigit is undefined for negative char values.
  std::replace_if(created.begin(), created.end(), [](unsigned char c) { return std::isdigit(c) != 0; }, '9');
  EXPECT_EQ(created, "9999-99-99T99:99:99Z");
  EXPECT_EQ(document["values"].size(), 34u);
  EXPECT_EQ(Value(const_cast<nlohmann::json&>(document), "temperature_value_min")["type"], "Single");

  const services::Configuration back = Parsed(document);
  EXPECT_EQ(back.values.size(), 34u);
  // Written with model_ in place of the session's host, the rows must still come out equal, in
  // type, value and origin as well as in name.
  EXPECT_EQ(services::ToJson(back, model_)["values"], document["values"]);
  services::Apply(back, model_);
  // Only the first six characters are compared, so anything the host holds after the tag's text
  // doesn't matter.
  EXPECT_EQ(model_.Value("tag").AsString().substr(0, 6), "LT-101");
  EXPECT_TRUE(services::Compare(back, back, model_).empty());
}

// Every stored value says where it came from; a file written before values
// kept their own origin gives each the file's source and time.
TEST_F(StoredConfiguration, EachValueKeepsWhereItCameFrom) {
  nlohmann::json document = Saved();
  for (const nlohmann::json& row : document["values"]) {
    EXPECT_EQ(row["origin"]["kind"], "read") << row["name"];
    EXPECT_EQ(row["origin"]["device"], "sim") << row["name"];
    EXPECT_EQ(row["origin"]["device_id"], "0A3F17") << row["name"];
    // One capture gives all its values the same time, the one in the file's "created" field.
    EXPECT_EQ(row["origin"]["at"], document["created"]) << row["name"];
  }
  // An edited origin has no device or device id, unlike a read one. Changing a single row leaves
  // both kinds in one document for the round trip below.
  for (nlohmann::json& row : document["values"])
    if (row["name"] == "level_damping") row["origin"] = {{"kind", "edited"}, {"at", "2026-12-02T09:15:00Z"}};
  const services::Configuration back = Parsed(document);
  EXPECT_EQ(services::ToJson(back, model_)["values"], document["values"]);
  const services::ValueOrigin edited = services::OriginOf(back, "level_damping");
  EXPECT_EQ(edited.kind, services::ValueOrigin::Kind::Edited);
  EXPECT_EQ(edited.Text(), "edited offline 2026-12-02 09:15:00 UTC");

  // The file's own time and source stand for values without one.
  nlohmann::json old = document;
  // Time and source are set to values that no row had, so the text expected below can only come
  // from these two fields; the device id comes from the file's device entry.
  old["created"] = "2026-11-30T07:00:00Z";
  old["source"] = "hart-ip://10.0.0.7";
  for (nlohmann::json& row : old["values"]) row.erase("origin");
  const services::Configuration read = Parsed(old);
  EXPECT_EQ(services::OriginOf(read, "level_damping").Text(),
            "read from hart-ip://10.0.0.7 (device id 0A3F17) 2026-11-30 07:00:00 UTC");
  // Writing the file again gives each row an origin of its own. The level_damping row, edited
  // above, also counts as read now, because its origin was erased with the others.
  const nlohmann::json rewritten = services::ToJson(read, model_);
  for (const nlohmann::json& row : rewritten["values"])
    EXPECT_EQ(row["origin"], (nlohmann::json{{"kind", "read"}, {"device", "hart-ip://10.0.0.7"}, {"device_id", "0A3F17"},
                                             {"at", "2026-11-30T07:00:00Z"}}))
        << row["name"];
}

// Measured values may differ; configuration values make two differ.
TEST_F(StoredConfiguration, ComparisonsCountOnlyConfigurationValues) {
  nlohmann::json first = Saved();
  // A JSON assignment copies the whole document, so the edits to second leave first as it was.
  nlohmann::json second = first;
  Value(second, "measured_parameter")["value"] = 77.0;
  EXPECT_TRUE(services::Compare(Parsed(first), Parsed(second), model_).empty());
  // The changed measured_parameter stays in place, so finding exactly one difference also shows
  // that it is still left out beside a real one.
  Value(second, "empty_value")["value"] = 12.5;
  const auto differences = services::Compare(Parsed(first), Parsed(second), model_);
  // Fatal on purpose: the lines below index the first element.
  ASSERT_EQ(differences.size(), 1u);
  EXPECT_EQ(differences[0].variable, "empty_value");
  EXPECT_FALSE(differences[0].menu.empty());
  EXPECT_DOUBLE_EQ(differences[0].second.ToNumber(), 12.5);
}

// Each case builds its text from a good document with one fault, so the expected message can be
// traced to that fault alone.
TEST_F(StoredConfiguration, BadFilesAreRefusedNamingTheFileAndTheFault) {
  const nlohmann::json good = Saved();
  struct Case {
    const char* title;
    // Takes the document by value, so a case edits its own copy and the next one starts from the
    // intact original.
    std::function<std::string(nlohmann::json)> text;
    // Part of the expected message, not all of it.
    const char* error;
  };
  // The out-of-range numbers are picked to look valid once cut down: 4294967297 leaves 1 in 32
  // bits, the accepted schema; 65544 leaves 8 in 16 bits, the right device type; -65442 + 65536 is
  // 94, the right manufacturer. The date limits follow from a one-byte year: 1900 + 0 to 1900 +
  // 255 = 2155, so 1899 and 2156 are the nearest years outside.
  const Case cases[] = {
      {"not JSON", [](nlohmann::json) { return std::string("hello"); }, "tank.json: not a configuration"},
      {"truncated", [](nlohmann::json d) { const std::string t = d.dump(); return t.substr(0, t.size() / 2); },
       "tank.json: not a configuration"},
      {"newer schema", [](nlohmann::json d) { d["schema"] = 2; return d.dump(); }, "written with schema 2, newer"},
      // Numbers that would wrap into accepted ones if narrowed unchecked.
      {"schema 2^32 + 1", [](nlohmann::json d) { d["schema"] = 4294967297LL; return d.dump(); },
       "written with schema 4294967297, newer"},
      {"device type 65536 + 8", [](nlohmann::json d) { d["device"]["device_type"] = 65544; return d.dump(); },
       "tank.json: the device or plug-in it was made for is missing or malformed"},
      {"negative manufacturer", [](nlohmann::json d) { d["device"]["manufacturer"] = -65442; return d.dump(); },
       "tank.json: the device or plug-in it was made for is missing or malformed"},
      {"device id beyond three bytes", [](nlohmann::json d) { d["device"]["device_id"] = "100000001"; return d.dump(); },
       "tank.json: the device or plug-in it was made for is missing or malformed"},
      {"device id not hex", [](nlohmann::json d) { d["device"]["device_id"] = "-1"; return d.dump(); },
       "tank.json: the device or plug-in it was made for is missing or malformed"},
      {"another device", [](nlohmann::json d) { d["device"]["device_type"] = 9; return d.dump(); },
       "tank.json: made for another device: manufacturer 94 (0x5E), device type 9 (0x09)"},
      {"another plug-in", [](nlohmann::json d) { d["plugin"]["project"] = "OTHER"; return d.dump(); },
       "made for the plug-in OTHER"},
      {"unknown variable", [](nlohmann::json d) { d["values"][0]["name"] = "nosuch"; return d.dump(); },
       "names a variable the device does not have: nosuch"},
      {"no choice", [](nlohmann::json d) { Value(d, "linearisation_mode")["value"] = 99; return d.dump(); },
       "99 is not one of linearisation_mode's choices"},
      {"text for a number", [](nlohmann::json d) { Value(d, "empty_value") = {{"type", "String"}, {"value", "5"}}; return d.dump(); },
       "String is no value for empty_value (a number)"},
      {"beyond its subtype", [](nlohmann::json d) { Value(d, "linearisation_mode") = {{"type", "Integer"}, {"value", 1e9}}; return d.dump(); },
       "linearisation_mode: the value is no variant"},
      // A date the device's day, month and year-since-1900 bytes cannot hold.
      {"no date", [](nlohmann::json d) { Value(d, "date")["value"] = "12.03.2024"; return d.dump(); },
       "date: \"12.03.2024\" is no date (YYYY-MM-DD, 1900 to 2155)"},
      {"date before 1900", [](nlohmann::json d) { Value(d, "date")["value"] = "1899-12-31"; return d.dump(); },
       "date: \"1899-12-31\" is no date"},
      {"date after 2155", [](nlohmann::json d) { Value(d, "date")["value"] = "2156-01-01"; return d.dump(); },
       "date: \"2156-01-01\" is no date"},
      {"origin of no kind", [](nlohmann::json d) { d["values"][0]["origin"] = {{"at", "2026-12-02T09:15:00Z"}}; return d.dump(); },
       "its origin is malformed"},
      {"read from no device", [](nlohmann::json d) { d["values"][0]["origin"] = {{"kind", "read"}, {"at", "x"}}; return d.dump(); },
       "its origin is malformed"},
      {"month 13", [](nlohmann::json d) { Value(d, "date")["value"] = "2024-13-01"; return d.dump(); },
       "date: \"2024-13-01\" is no date"},
  };
  for (const Case& c : cases) {
    // Only host::Error is caught. An exception of the JSON library escaping from the truncated
    // text would end the test as a failure, so the parser has to turn it into a host::Error.
    try {
      services::ParseConfiguration(c.text(good), "tank.json", model_, PlugIn());
      // Doesn't end the loop, so the remaining cases still run after one is wrongly accepted.
      ADD_FAILURE() << c.title << ": read";
    } catch (const host::Error& error) {
      EXPECT_NE(error.Description().find(c.error), std::string::npos) << c.title << ": " << error.Description();
    }
  }
}

TEST(ConfigurationFile, IsWrittenWholeAndNotOverwrittenWithoutForce) {
  // The process id keeps test runs going on at the same time out of each other's folder, which
  // matters for the entry count below.
  const fs::path folder = fs::temp_directory_path() / ("ktx-config-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "tank.json";
  services::WriteFileAtomically(file, "first", false);
  // The last argument is the force flag: without it an existing file is refused, and the read
  // below checks that the refusal left the old content alone.
  EXPECT_THROW(services::WriteFileAtomically(file, "second", false), host::Error);
  // Opens the file anew on each call, so it returns what is on disk at that moment.
  const auto read = [&] {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  EXPECT_EQ(read(), "first");
  services::WriteFileAtomically(file, "second", true);
  EXPECT_EQ(read(), "second");
  // Counts the folder's entries after a first write, a refused one and a forced one; the single
  // entry is tank.json itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);  // no temporary left
  // A missing parent folder is an error; the write doesn't create it.
  EXPECT_THROW(services::WriteFileAtomically(folder / "missing" / "x.json", "x", false), host::Error);
  fs::remove_all(folder);
}

}  // namespace
