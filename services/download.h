// Loading a stored configuration into a device, as a host downloads one:
// the device's current values are read first (with its write-protect
// switch: a protected device is refused before anything is written), then,
// between the download hooks "__KTX__pre_download" and
// "__KTX__post_download", the values that differ are written in the fewest
// write commands (units before the values they are the unit of, a value
// before those its write makes the device change), each followed by its
// post-write actions; the hooks run also after a failed write. Then what was
// written is read back and compared.
//
//   services::DownloadReport report = services::Download(session, stored, {});
//   for (const services::DownloadedVariable& v : report.variables) ...
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/configuration.h"
#include "services/session.h"
#include "services/upload.h"

namespace services {

// Why a download does not write a stored variable, or "" when it does: the
// configuration of a device is the variables the offline menus show that a
// command writes and the device keeps (not its measured values).
std::string NotDownloaded(refhost::Host& host, const std::string& variable);

// The stored variables a download writes, in the file's order.
std::vector<std::string> DownloadedVariables(refhost::Host& host, const Configuration& configuration);

struct DownloadedVariable {
  enum class State {
    Written,       // written, and read back as stored
    Unchanged,     // the device held the stored value already: not written
    WouldWrite,    // --dry-run: differs, would be written
    Refused,       // the device refused the write (detail: command, code, text)
    Different,     // written, but read back with another value (device_after)
    NotWritten,    // its write was not reached, failed on the link or the device is write protected (detail)
  };
  std::string variable;
  State state = State::NotWritten;
  host::Variant stored;
  host::Variant device_before;  // as read before the writes
  host::Variant device_after;   // as read back
  std::string detail;
};
const char* StateName(DownloadedVariable::State state);

struct DownloadOptions {
  bool dry_run = false;  // read and compare only; send no write
  // Told as each step goes: "pre-read", "write", "post-write action NAME",
  // "read back"; `done` of `total` steps of that kind.
  std::function<void(const std::string& step, std::size_t done, std::size_t total, const std::string& what)> progress;
  // `what` of a read or a write: its command ("144 read_unit_parameter
  // [variable_array_index=1]"), or the labels of what it carries (CarriedLabels).
  bool progress_by_label = false;
  // The device side writes and hooks go through (the session's device when
  // null): something that shows or records each command and passes it on.
  std::shared_ptr<refhost::DeviceSide> device;
  std::string language = "en";
};

struct DownloadReport {
  // One line when the device is another one of the type the configuration
  // was read from (the replacement case); "" otherwise. A device of another
  // type is refused (`stopped`), never a replacement.
  std::string replacement;
  // The variables a download writes that the file does not hold: the device
  // keeps its own values of them.
  std::vector<std::string> not_in_file;
  // Set when the device is write protected: nothing was (or, on a dry run,
  // would be) written; the values that differ are still listed.
  bool write_protected = false;
  std::vector<DownloadedVariable> variables;  // in the order written
  std::vector<PlannedRead> reads_before;      // what was read first
  std::vector<PlannedRead> writes;            // the write commands planned, in the order sent
  // Reads made between the writes: a value a write carries that an earlier
  // write made the device change (the unit a matrix write carries, after the
  // unit was written).
  std::vector<PlannedRead> refreshes;
  std::vector<std::string> hooks;             // the methods run, in order (hooks and post-write actions)
  std::vector<PlannedRead> reads_after;       // the read-back
  // Why the download stopped before its end (write protection, a refused
  // read, a link fault); "" when it ran through.
  std::string stopped;
  // True when anything failed: stopped, a write refused, a value different
  // after the read-back.
  bool Failed() const;
};

// A downloaded variable as a person reads it, in one language: its label
// and its values in their display formats and units (blanks trimmed, "(no
// value)" for none), shown under the host's values now.
struct DownloadLine {
  std::string variable;
  std::string label;
  DownloadedVariable::State state = DownloadedVariable::State::NotWritten;
  std::string stored;         // the configuration's value
  std::string device_before;  // the device's, read before the writes
  std::string device_after;   // read back ("(no value)" when it was not)
  std::string detail;
  // What became of it: the value written or kept; "BEFORE -> STORED" for a
  // dry run; "stored X, read back Y"; why it was refused or not written.
  std::string Outcome() const;
};
// Leaves the host's values as it found them.
std::vector<DownloadLine> Described(refhost::Host& host, const DownloadReport& report,
                                    const std::string& language = "en");

// Downloads `configuration` into the device of `session` (opened without an
// upload). A device of another type than the configuration's is refused
// before anything is read. Device faults do not escape: they end the download and are told
// in `stopped`, with every variable whose write had not been answered marked
// NotWritten. The configuration is only read.
DownloadReport Download(DeviceSession& session, const Configuration& configuration, const DownloadOptions& options);

}  // namespace services
