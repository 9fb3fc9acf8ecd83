// The plant's history: the devices monitors found, the status transitions
// they saw and each configuration version they uploaded. One schema in an
// SQLite file (the default) or in a PostgreSQL database that several
// monitors share.
//
//   auto store = services::OpenPlantStore("plant.db");                       // SQLite
//   auto store = services::OpenPlantStore("postgresql:///plant?host=/run/pg");
//   std::int64_t id = store->Device(record);
//   store->Record({event});
//
// Opening a store creates its tables or upgrades an older store in place
// (one migration per schema version, each in its own transaction, taken by
// one monitor at a time). Every write is one transaction. Values go into
// statements as parameters, never as text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace services {

// The schema this host writes.
constexpr int kPlantSchema = 2;

// A store that cannot be opened or written: the database is away, or
// refused a statement. `what()` names the store and the reason.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A device as a monitor identified it.
struct PlantDevice {
  std::int64_t id = 0;   // the store's own number; 0 before it is stored
  std::string address;   // as --device names it: "hart-ip://10.0.0.7:5094", "serial:/dev/ttyUSB0#3"
  std::uint16_t manufacturer = 0;
  std::uint16_t device_type = 0;
  std::uint8_t device_revision = 0;
  std::uint32_t device_id = 0;
  std::string tag;
  bool described = false;  // the plug-in describes it (else a foreign device, never written to)
  std::string monitor;     // which monitor keeps it
  std::string last_seen;   // UTC, ISO 8601 ("" never)
};

// A transition a monitor saw: a status condition coming or going, the
// device lost or back, a configuration version stored.
struct PlantEvent {
  std::int64_t id = 0;
  std::int64_t device = 0;  // PlantDevice::id
  std::string at;           // UTC, ISO 8601
  std::string condition;    // "simulation", "configuration changed", "status 48 byte 1 bit 0x10", "communication", ...
  bool on = false;          // came (true) or went (false)
  std::string text;         // in a person's words, from the device's model where it has one
};

// A configuration as uploaded: the document `ddhost save` writes, and what
// differs from the version before (a JSON array of {variable, before, after}).
struct PlantVersion {
  std::int64_t device = 0;
  int version = 0;  // 1, 2, ... per device
  std::string at;
  std::string configuration;  // JSON
  std::string differences;    // JSON
};

struct PlantQuery {
  std::optional<std::int64_t> device;  // one device's, by PlantDevice::id
  std::optional<std::uint32_t> device_id;  // or by the HART device id
  std::string since;                   // UTC, ISO 8601; "" for all
};

// Safe to use from several threads: each call is one statement or one
// transaction on the store's one connection.
class PlantStore {
 public:
  virtual ~PlantStore() = default;
  // Where it is, for messages: the file, or the PostgreSQL address without
  // its password.
  virtual std::string Name() const = 0;
  virtual int SchemaVersion() = 0;
  // Adds the device, or updates the one stored at the same address; its id.
  virtual std::int64_t Device(const PlantDevice& device) = 0;
  virtual void Seen(std::int64_t device, const std::string& at) = 0;
  // All of them in one transaction.
  virtual void Record(const std::vector<PlantEvent>& events) = 0;
  // Stores `configuration` as the device's next version; its number.
  virtual int AddVersion(std::int64_t device, const std::string& at, const std::string& configuration,
                         const std::string& differences) = 0;
  virtual std::optional<PlantVersion> LastVersion(std::int64_t device) = 0;
  virtual std::optional<PlantVersion> Version(std::int64_t device, int version) = 0;
  virtual std::vector<PlantDevice> Devices() = 0;
  // Oldest first.
  virtual std::vector<PlantEvent> Events(const PlantQuery& query) = 0;
  // Without their documents' text where `with_documents` is false.
  virtual std::vector<PlantVersion> Versions(const PlantQuery& query, bool with_documents) = 0;
};

// "postgresql://..." or "postgres://..." (a libpq connection address) opens
// PostgreSQL; "sqlite:PATH" or a plain PATH an SQLite file, created when
// missing. `up_to` stops migrations at an older schema (for tests of the
// upgrade). Raises StoreError.
std::unique_ptr<PlantStore> OpenPlantStore(const std::string& address, int up_to = kPlantSchema);

// The address with any password replaced by "***".
std::string StoreNameWithoutPassword(const std::string& address);

}  // namespace services
