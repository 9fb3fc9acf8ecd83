#include "services/plant_store.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <functional>
#include <mutex>
#include <algorithm>
#include <cstring>
#include <utility>

namespace services {
namespace {

using Text = std::optional<std::string>;
using Row = std::vector<Text>;
using Rows = std::vector<Row>;

// The two databases as the store uses them: statements with `?` for each
// parameter, every parameter and column as text (or NULL).
class Database {
 public:
  virtual ~Database() = default;
  virtual Rows Query(const std::string& sql, const std::vector<Text>& parameters = {}) = 0;
  virtual void Begin() = 0;
  // Inside a transaction: holds off every other monitor's migration until it ends.
  virtual void LockForMigration() = 0;
  // The column type of a generated row number.
  virtual std::string IdColumn() const = 0;
  virtual std::string Name() const = 0;
};

class Sqlite final : public Database {
 public:
  explicit Sqlite(const std::string& path) : path_(path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("the store " + path + " cannot be opened: " + reason);
    }
    // Other monitors and `ddhost history` may hold the file for a moment.
    sqlite3_busy_timeout(db_, 5000);
    Query("PRAGMA foreign_keys = ON", {});
  }
  ~Sqlite() override { sqlite3_close(db_); }

  Rows Query(const std::string& sql, const std::vector<Text>& parameters) override {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) Fail("cannot prepare");
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      const int index = static_cast<int>(i + 1);
      const int done = parameters[i] ? sqlite3_bind_text(statement, index, parameters[i]->data(),
                                                         static_cast<int>(parameters[i]->size()), SQLITE_TRANSIENT)
                                     : sqlite3_bind_null(statement, index);
      if (done != SQLITE_OK) Fail("cannot bind");
    }
    Rows rows;
    for (;;) {
      const int step = sqlite3_step(statement);
      if (step == SQLITE_DONE) break;
      if (step != SQLITE_ROW) Fail("statement failed");
      Row row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
          row.emplace_back();
        } else {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
          row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }
  // Takes the write lock at once, so two writers never deadlock upgrading.
  void Begin() override { Query("BEGIN IMMEDIATE", {}); }
  void LockForMigration() override {}
  std::string IdColumn() const override { return "INTEGER PRIMARY KEY AUTOINCREMENT"; }
  std::string Name() const override { return path_; }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw StoreError("the store " + path_ + ": " + what + ": " + sqlite3_errmsg(db_));
  }
  std::string path_;
  sqlite3* db_ = nullptr;
};

class Postgres final : public Database {
 public:
  explicit Postgres(const std::string& address) : address_(address), name_(StoreNameWithoutPassword(address)) {
    connection_ = PQconnectdb(address.c_str());
    if (!connection_ || PQstatus(connection_) != CONNECTION_OK) {
      const std::string reason = connection_ ? Reason() : "out of memory";
      PQfinish(connection_);
      throw StoreError("the store " + name_ + " cannot be opened: " + reason);
    }
    Query("SET client_min_messages = warning", {});
  }
  ~Postgres() override { PQfinish(connection_); }

  Rows Query(const std::string& sql, const std::vector<Text>& parameters) override {
    // A connection lost while the server was away is opened again here.
    if (PQstatus(connection_) != CONNECTION_OK) {
      PQreset(connection_);
      if (PQstatus(connection_) != CONNECTION_OK) throw StoreError("the store " + name_ + " is away: " + Reason());
    }
    std::vector<const char*> values;
    for (const Text& p : parameters) values.push_back(p ? p->c_str() : nullptr);
    const std::string numbered = Numbered(sql);
    const std::unique_ptr<PGresult, void (*)(PGresult*)> result(
        PQexecParams(connection_, numbered.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                     nullptr, 0),
        PQclear);
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw StoreError("the store " + name_ + ": statement failed: " + Reason());
    Rows rows;
    for (int r = 0; r < PQntuples(result.get()); ++r) {
      Row row;
      for (int c = 0; c < PQnfields(result.get()); ++c) {
        if (PQgetisnull(result.get(), r, c)) row.emplace_back();
        else row.emplace_back(std::string(PQgetvalue(result.get(), r, c),
                                          static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }
  void Begin() override { Query("BEGIN", {}); }
  void LockForMigration() override { Query("SELECT pg_advisory_xact_lock(7147001)", {}); }
  std::string IdColumn() const override { return "BIGSERIAL PRIMARY KEY"; }
  std::string Name() const override { return name_; }

 private:
  std::string Reason() const {
    std::string reason = PQerrorMessage(connection_);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    return reason;
  }
  // `?` → `$1`, `$2`, ... (no statement of the store has a `?` of its own).
  static std::string Numbered(const std::string& sql) {
    std::string out;
    int n = 0;
    for (const char c : sql) {
      if (c == '?') out += "$" + std::to_string(++n);
      else out += c;
    }
    return out;
  }
  std::string address_;
  std::string name_;
  PGconn* connection_ = nullptr;
};

// The statements that bring a store from the version before to each
// version; `{id}` is the database's generated row number.
struct Migration {
  int version;
  std::vector<std::string> statements;
};
const std::vector<Migration>& Migrations() {
  static const std::vector<Migration> migrations = {
      {1,
       {"CREATE TABLE devices (id {id}, address TEXT NOT NULL UNIQUE, manufacturer INTEGER NOT NULL, "
        "device_type INTEGER NOT NULL, device_revision INTEGER NOT NULL, device_id BIGINT NOT NULL, "
        "tag TEXT NOT NULL, described INTEGER NOT NULL, last_seen TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE events (id {id}, device BIGINT NOT NULL REFERENCES devices(id), at TEXT NOT NULL, "
        "subject TEXT NOT NULL, state INTEGER NOT NULL, text TEXT NOT NULL)",
        "CREATE INDEX events_by_device ON events (device, at)"}},
      // Several monitors on one store: which one keeps a device. Configuration versions.
      {2,
       {"ALTER TABLE devices ADD COLUMN monitor TEXT NOT NULL DEFAULT ''",
        "CREATE TABLE versions (device BIGINT NOT NULL REFERENCES devices(id), version INTEGER NOT NULL, "
        "at TEXT NOT NULL, configuration TEXT NOT NULL, differences TEXT NOT NULL, PRIMARY KEY (device, version))"}},
  };
  return migrations;
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

std::int64_t Integer(const Text& text) { return text ? std::stoll(*text) : 0; }
std::string Str(const Text& text) { return text.value_or(""); }
Text Number(std::int64_t value) { return std::to_string(value); }

class Store final : public PlantStore {
 public:
  Store(std::unique_ptr<Database> db, int up_to) : db_(std::move(db)) { Migrate(up_to); }

  std::string Name() const override { return db_->Name(); }

  int SchemaVersion() override {
    const std::lock_guard lock(mutex_);
    const Rows rows = db_->Query("SELECT version FROM plant_schema", {});
    return rows.empty() ? 0 : static_cast<int>(Integer(rows[0][0]));
  }

  std::int64_t Device(const PlantDevice& d) override {
    const std::lock_guard lock(mutex_);
    std::int64_t id = 0;
    Write([&] {
      const Rows rows = db_->Query(
          "INSERT INTO devices (address, manufacturer, device_type, device_revision, device_id, tag, described, "
          "monitor, last_seen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (address) DO UPDATE SET "
          "manufacturer = excluded.manufacturer, device_type = excluded.device_type, "
          "device_revision = excluded.device_revision, device_id = excluded.device_id, tag = excluded.tag, "
          "described = excluded.described, monitor = excluded.monitor, last_seen = excluded.last_seen RETURNING id",
          {d.address, Number(d.manufacturer), Number(d.device_type), Number(d.device_revision), Number(d.device_id),
           d.tag, Number(d.described ? 1 : 0), d.monitor, d.last_seen});
      id = Integer(rows.at(0).at(0));
    });
    return id;
  }

  void Seen(std::int64_t device, const std::string& at) override {
    const std::lock_guard lock(mutex_);
    Write([&] { db_->Query("UPDATE devices SET last_seen = ? WHERE id = ?", {at, Number(device)}); });
  }

  void Record(const std::vector<PlantEvent>& events) override {
    const std::lock_guard lock(mutex_);
    if (events.empty()) return;
    Write([&] {
      for (const PlantEvent& e : events)
        db_->Query("INSERT INTO events (device, at, subject, state, text) VALUES (?, ?, ?, ?, ?)",
                   {Number(e.device), e.at, e.condition, Number(e.on ? 1 : 0), e.text});
    });
  }

  int AddVersion(std::int64_t device, const std::string& at, const std::string& configuration,
                 const std::string& differences) override {
    const std::lock_guard lock(mutex_);
    int version = 0;
    Write([&] {
      const Rows rows =
          db_->Query("SELECT COALESCE(MAX(version), 0) + 1 FROM versions WHERE device = ?", {Number(device)});
      version = static_cast<int>(Integer(rows.at(0).at(0)));
      db_->Query("INSERT INTO versions (device, version, at, configuration, differences) VALUES (?, ?, ?, ?, ?)",
                 {Number(device), Number(version), at, configuration, differences});
    });
    return version;
  }

  std::optional<PlantVersion> LastVersion(std::int64_t device) override {
    const std::lock_guard lock(mutex_);
    const Rows rows = db_->Query(
        "SELECT device, version, at, configuration, differences FROM versions WHERE device = ? "
        "ORDER BY version DESC LIMIT 1",
        {Number(device)});
    if (rows.empty()) return std::nullopt;
    return VersionOf(rows[0], true);
  }

  std::optional<PlantVersion> Version(std::int64_t device, int version) override {
    const std::lock_guard lock(mutex_);
    const Rows rows = db_->Query(
        "SELECT device, version, at, configuration, differences FROM versions WHERE device = ? AND version = ?",
        {Number(device), Number(version)});
    if (rows.empty()) return std::nullopt;
    return VersionOf(rows[0], true);
  }

  std::vector<PlantDevice> Devices() override {
    const std::lock_guard lock(mutex_);
    std::vector<PlantDevice> out;
    for (const Row& r : db_->Query("SELECT id, address, manufacturer, device_type, device_revision, device_id, tag, "
                                   "described, monitor, last_seen FROM devices ORDER BY id",
                                   {})) {
      PlantDevice d;
      d.id = Integer(r[0]);
      d.address = Str(r[1]);
      d.manufacturer = static_cast<std::uint16_t>(Integer(r[2]));
      d.device_type = static_cast<std::uint16_t>(Integer(r[3]));
      d.device_revision = static_cast<std::uint8_t>(Integer(r[4]));
      d.device_id = static_cast<std::uint32_t>(Integer(r[5]));
      d.tag = Str(r[6]);
      d.described = Integer(r[7]) != 0;
      d.monitor = Str(r[8]);
      d.last_seen = Str(r[9]);
      out.push_back(std::move(d));
    }
    return out;
  }

  std::vector<PlantEvent> Events(const PlantQuery& query) override {
    const std::lock_guard lock(mutex_);
    std::string sql = "SELECT e.id, e.device, e.at, e.subject, e.state, e.text FROM events e JOIN devices d "
                      "ON d.id = e.device WHERE e.at >= ?";
    std::vector<Text> parameters = {query.since};
    Narrowed(query, sql, parameters);
    std::vector<PlantEvent> out;
    for (const Row& r : db_->Query(sql + " ORDER BY e.at, e.id", parameters))
      out.push_back({Integer(r[0]), Integer(r[1]), Str(r[2]), Str(r[3]), Integer(r[4]) != 0, Str(r[5])});
    return out;
  }

  std::vector<PlantVersion> Versions(const PlantQuery& query, bool with_documents) override {
    const std::lock_guard lock(mutex_);
    std::string sql = std::string("SELECT e.device, e.version, e.at, ") +
                      (with_documents ? "e.configuration, e.differences" : "'', e.differences") +
                      " FROM versions e JOIN devices d ON d.id = e.device WHERE e.at >= ?";
    std::vector<Text> parameters = {query.since};
    Narrowed(query, sql, parameters);
    std::vector<PlantVersion> out;
    for (const Row& r : db_->Query(sql + " ORDER BY e.at, e.device, e.version", parameters))
      out.push_back(VersionOf(r, with_documents));
    return out;
  }

 private:
  static void Narrowed(const PlantQuery& query, std::string& sql, std::vector<Text>& parameters) {
    if (query.device) {
      sql += " AND d.id = ?";
      parameters.push_back(Number(*query.device));
    }
    if (query.device_id) {
      sql += " AND d.device_id = ?";
      parameters.push_back(Number(*query.device_id));
    }
  }
  static PlantVersion VersionOf(const Row& r, bool with_documents) {
    return {Integer(r[0]), static_cast<int>(Integer(r[1])), Str(r[2]), with_documents ? Str(r[3]) : "", Str(r[4])};
  }

  void Write(const std::function<void()>& work) {
    db_->Begin();
    try {
      work();
      db_->Query("COMMIT", {});
    } catch (...) {
      try {
        db_->Query("ROLLBACK", {});
      } catch (const StoreError&) {
        // The connection is gone; the server dropped the transaction with it.
      }
      throw;
    }
  }

  void Migrate(int up_to) {
    Write([&] {
      db_->LockForMigration();
      db_->Query("CREATE TABLE IF NOT EXISTS plant_schema (version INTEGER NOT NULL)", {});
      Rows rows = db_->Query("SELECT version FROM plant_schema", {});
      if (rows.empty()) db_->Query("INSERT INTO plant_schema (version) VALUES (0)", {});
      const int from = rows.empty() ? 0 : static_cast<int>(Integer(rows[0][0]));
      if (from > kPlantSchema)
        throw StoreError("the store " + db_->Name() + " has schema " + std::to_string(from) +
                         ", newer than this ddhost's " + std::to_string(kPlantSchema));
      for (const Migration& m : Migrations()) {
        if (m.version <= from || m.version > up_to) continue;
        for (const std::string& statement : m.statements) db_->Query(Replaced(statement, "{id}", db_->IdColumn()), {});
        db_->Query("UPDATE plant_schema SET version = ?", {Number(m.version)});
      }
    });
  }

  // One connection: one statement or transaction at a time, whichever
  // thread asks.
  std::mutex mutex_;
  std::unique_ptr<Database> db_;
};

}  // namespace

std::string StoreNameWithoutPassword(const std::string& address) {
  // postgresql://user:secret@host/db → postgresql://user:***@host/db; password=... in the query too.
  std::string out = address;
  const std::size_t scheme = out.find("://");
  if (scheme != std::string::npos) {
    const std::size_t begin = scheme + 3;
    const std::size_t end = std::min(out.find_first_of("/?", begin), out.size());
    const std::size_t at = out.rfind('@', end);
    if (at != std::string::npos && at >= begin) {
      const std::size_t colon = out.find(':', begin);
      if (colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  for (const char* key : {"?password=", "&password="}) {
    const std::size_t found = out.find(key);
    if (found == std::string::npos) continue;
    const std::size_t value = found + std::strlen(key);
    const std::size_t next = std::min(out.find('&', value), out.size());
    out.replace(value, next - value, "***");
  }
  return out;
}

std::unique_ptr<PlantStore> OpenPlantStore(const std::string& address, int up_to) {
  if (address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0)
    return std::make_unique<Store>(std::make_unique<Postgres>(address), up_to);
  const std::string path = address.rfind("sqlite:", 0) == 0 ? address.substr(7) : address;
  if (path.empty()) throw StoreError("no store named: give a file or a postgresql:// address");
  return std::make_unique<Store>(std::make_unique<Sqlite>(path), up_to);
}

}  // namespace services
