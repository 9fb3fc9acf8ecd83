// Stored configurations: the values of the upload menu's variables, kept in
// one JSON document with the device they were made for, read back into a
// host as an upload would fill it, and compared.
//
//   services::Configuration stored = services::Capture(session, library_identity);
//   services::WriteFileAtomically("tank7.json", services::ToJson(stored, host).dump(2), false);
//   services::Configuration back = services::ParseConfiguration(text, "tank7.json", host, identity);
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "refhost/host.h"
#include "services/files.h"
#include "services/session.h"

namespace services {

// The schema this host writes and reads; a file of a newer one is refused.
constexpr int kConfigurationSchema = 1;

// What the plug-in says of itself, written into every configuration.
struct PlugInIdentity {
  std::string project;  // the project name it registers under
  std::string version;  // its file version
  ExpectedIdentity device;
};

// Where one stored value came from: read from a device, or typed offline.
struct ValueOrigin {
  enum class Kind { Read, Edited };
  Kind kind = Kind::Read;
  std::string device;                      // Read: the device as --device names it ("sim", "hart-ip://...")
  std::optional<std::uint32_t> device_id;  // Read: its device id, when known
  std::string at;                          // UTC, ISO 8601

  // "read from sim (device id 0A3F17)", "edited offline": without the time.
  std::string Where() const;
  // Where() and the time: "read from sim (device id 0A3F17) 2026-12-13 21:29:18 UTC".
  std::string Text() const;
};

struct Configuration {
  int schema = kConfigurationSchema;
  ExpectedIdentity device;                 // the device it was made for
  std::optional<std::uint32_t> device_id;  // when it came from a device
  std::optional<std::string> tag;
  std::string project;
  std::string plugin_version;
  std::string created;  // UTC, ISO 8601
  std::string source;   // where the values came from: the device named as --device names it
  // The upload menu's variables, in menu order, in the subtypes their types use.
  std::vector<std::pair<std::string, host::Variant>> values;
  // Each value's own origin. A file written before values kept theirs has
  // none: its values take the file's source and time (OriginOf).
  std::map<std::string, ValueOrigin> origins;
};

// Where `variable`'s stored value came from: its own origin, else the file's
// source, device id and time.
ValueOrigin OriginOf(const Configuration& configuration, const std::string& variable);

// "2026-12-13T21:29:18Z" as people read times: "2026-12-13 21:29:18 UTC";
// anything else as it is.
std::string TimeText(const std::string& iso);

// The upload menu's variables as the session's host holds them after its
// upload, with the device's identity. A variable without a value is left
// out.
Configuration Capture(DeviceSession& session, const PlugInIdentity& plugin);

// The document: identity, plug-in, time, and each value as a variant
// ({"type": "Single", "value": 42.0}) with its display text and unit for a
// person reading the file, and its origin ({"kind": "read", "device": "sim",
// "device_id": "0A3F17", "at": ...} or {"kind": "edited", "at": ...}).
nlohmann::json ToJson(const Configuration& configuration, refhost::Host& host, const std::string& language = "en");

// Reads a document (a value's origin may be missing: see OriginOf). Anything wrong (not JSON, truncated, a newer schema, made
// for another device or plug-in, a variable the model does not have, a value
// its variable cannot hold) raises host::Error naming `file` and what is wrong.
Configuration ParseConfiguration(const std::string& text, const std::string& file, refhost::Host& host,
                                 const PlugInIdentity& plugin);

// The time now, UTC, as configurations store it: "2026-12-13T21:29:18Z".
std::string NowUtc();

// Why `text` is no date the device's three date bytes hold (YYYY-MM-DD,
// 1900 to 2155) for `variable`, or "".
std::string DateProblem(const std::string& variable, const std::string& text);

// Why `value` cannot be `variable`'s (subtype, enumeration, range, a date
// the device's three date bytes cannot hold), or "".
std::string ValueProblem(refhost::Host& host, const std::string& variable, const host::Variant& value);

// A number as a person reads it, in the fewest digits that give it back
// ("999", "3.8"); any other value as refhost::VariantText shows it.
std::string NumberText(const host::Variant& value);

// Fills the host's variables from the configuration, as an upload would.
void Apply(const Configuration& configuration, refhost::Host& host);

// A variable whose values differ, with the menu it is shown in.
struct Difference {
  std::string variable;
  std::string menu;
  host::Variant first;
  host::Variant second;
};

// The variables whose values differ between two configurations, in the
// first's order. Only what a download writes counts (DownloadedVariables):
// measured values, values the device gives and echoes of other values never
// make two configurations differ.
std::vector<Difference> Compare(const Configuration& first, const Configuration& second, refhost::Host& host);

}  // namespace services
