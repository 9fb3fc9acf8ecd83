// The plant's history on both stores (an SQLite file and a PostgreSQL
// cluster the fixture starts), and monitors over simulated transmitters
// served on loopback HART-IP.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "hart/fields.h"
#include "hart/frame.h"
#include "services/links.h"
#include "services/monitor.h"
#include "services/plant_store.h"
#include "sim/transmitter.h"
#include "tests/plant/pg_cluster.h"
#include "tests/plugin_under_test.h"

namespace {

using services::PlantDevice;
using services::PlantEvent;
using std::chrono::milliseconds;

services::PlantQuery OfDevice(std::int64_t device) {
  services::PlantQuery query;
  query.device = device;
  return query;
}
services::PlantQuery OfDeviceId(std::uint32_t device_id) {
  services::PlantQuery query;
  query.device_id = device_id;
  return query;
}
services::PlantQuery Since(const std::string& time) {
  services::PlantQuery query;
  query.since = time;
  return query;
}

// ---- the stores under test ----

PgCluster& Cluster() {
  static PgCluster cluster;
  return cluster;
}

enum class Kind { Sqlite, Postgres };

std::string KindName(const testing::TestParamInfo<Kind>& info) {
  return info.param == Kind::Sqlite ? "Sqlite" : "Postgres";
}

// A fresh, empty store of the kind: a new file, or a new database in the cluster.
class StoreTest : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::Sqlite) {
      folder_ = std::filesystem::temp_directory_path() /
                ("ktx-plant-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
      std::filesystem::create_directories(folder_);
      address_ = (folder_ / "plant.db").string();
      return;
    }
    if (!Cluster().Available()) GTEST_SKIP() << Cluster().Why();
    const std::string name = "plant" + std::to_string(counter_++);
    Raw(Cluster().Address(), "CREATE DATABASE " + name);
    address_ = Cluster().Address();
    address_.replace(address_.find("/postgres?"), 10, "/" + name + "?");
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // A statement run on the store's database as another program would run
  // it (for rows an older ddhost wrote).
  void Raw(const std::string& address, const std::string& sql) {
    if (address.rfind("postgresql://", 0) == 0) {
      PGconn* connection = PQconnectdb(address.c_str());
      ASSERT_EQ(PQstatus(connection), CONNECTION_OK) << PQerrorMessage(connection);
      PGresult* result = PQexec(connection, sql.c_str());
      const ExecStatusType status = PQresultStatus(result);
      EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << PQerrorMessage(connection);
      PQclear(result);
      PQfinish(connection);
      return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(address.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }

  std::string address_;
  std::filesystem::path folder_;
  static inline int counter_ = 0;
};

PlantDevice Device(const std::string& address, std::uint32_t device_id, const std::string& tag) {
  PlantDevice d;
  d.address = address;
  d.manufacturer = 94;
  d.device_type = 8;
  d.device_revision = 1;
  d.device_id = device_id;
  d.tag = tag;
  d.described = true;
  d.monitor = "m1";
  d.last_seen = "2026-12-14T10:00:00Z";
  return d;
}

TEST_P(StoreTest, AnOlderStoreIsUpgradedInPlaceKeepingItsRows) {
  {
    auto old_store = services::OpenPlantStore(address_, 1);
    EXPECT_EQ(old_store->SchemaVersion(), 1);
  }
  // What a monitor of the first schema wrote: no monitor column, no versions.
  Raw(address_,
      "INSERT INTO devices (address, manufacturer, device_type, device_revision, device_id, tag, described, "
      "last_seen) VALUES ('hart-ip://10.0.0.7', 94, 8, 1, 668439, 'LT-101', 1, '2026-12-01T08:00:00Z')");
  Raw(address_, "INSERT INTO events (device, at, subject, state, text) VALUES (1, '2026-12-01T08:00:01Z', "
                "'status 0x40', 1, 'configuration changed')");

  auto store = services::OpenPlantStore(address_);
  EXPECT_EQ(store->SchemaVersion(), services::kPlantSchema);
  const auto devices = store->Devices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].tag, "LT-101");
  EXPECT_EQ(devices[0].monitor, "");
  ASSERT_EQ(store->Events({}).size(), 1u);
  EXPECT_EQ(store->Events({})[0].text, "configuration changed");
  // The new schema's parts work on the upgraded store.
  EXPECT_EQ(store->AddVersion(devices[0].id, "2026-12-02T00:00:00Z", "{}", "[]"), 1);
  // Opening it again changes nothing.
  EXPECT_EQ(services::OpenPlantStore(address_)->Devices().size(), 1u);
}

TEST_P(StoreTest, AStoreOfANewerSchemaIsRefused) {
  services::OpenPlantStore(address_);
  Raw(address_, "UPDATE plant_schema SET version = 99");
  try {
    services::OpenPlantStore(address_);
    FAIL() << "opened a store of schema 99";
  } catch (const services::StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("newer"), std::string::npos) << error.what();
  }
}

TEST_P(StoreTest, DevicesEventsAndVersionsComeBackAsWritten) {
  auto store = services::OpenPlantStore(address_);
  const std::int64_t a = store->Device(Device("hart-ip://10.0.0.7", 0x0A3F17, "LT-101"));
  const std::int64_t b = store->Device(Device("hart-ip://10.0.0.8", 0x0A3F18, "LT-102"));
  EXPECT_NE(a, b);
  // The same address again is the same device, its identity brought up to date.
  EXPECT_EQ(store->Device(Device("hart-ip://10.0.0.7", 0x0A3F17, "LT-201")), a);

  store->Record({{0, a, "2026-12-14T10:00:00Z", "status 0x40", true, "configuration changed"},
                 {0, b, "2026-12-14T10:00:05Z", "status 48 byte 1 bit 0x10", true, "Simulation active"},
                 {0, a, "2026-12-14T11:00:00Z", "communication", true, "communication lost: timeout"}});
  // A text with quotes and a semicolon is kept as it is, never run.
  store->Record({{0, b, "2026-12-14T12:00:00Z", "note", false, "it's '); DROP TABLE events; --"}});

  const auto devices = store->Devices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].tag, "LT-201");
  EXPECT_EQ(devices[0].device_id, 0x0A3F17u);
  EXPECT_TRUE(devices[0].described);

  const auto all = store->Events({});
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3].text, "it's '); DROP TABLE events; --");
  EXPECT_FALSE(all[3].on);
  EXPECT_EQ(store->Events(OfDevice(a)).size(), 2u);
  EXPECT_EQ(store->Events(OfDeviceId(0x0A3F18)).size(), 2u);
  const auto since = store->Events(Since("2026-12-14T10:30:00Z"));
  ASSERT_EQ(since.size(), 2u);
  EXPECT_EQ(since[0].condition, "communication");

  EXPECT_EQ(store->AddVersion(a, "2026-12-14T10:00:01Z", R"({"v":1})", "[]"), 1);
  EXPECT_EQ(store->AddVersion(b, "2026-12-14T10:00:02Z", R"({"v":1})", "[]"), 1);
  EXPECT_EQ(store->AddVersion(a, "2026-12-14T10:05:00Z", R"({"v":2})", R"([{"variable":"tag"}])"), 2);
  ASSERT_TRUE(store->LastVersion(a));
  EXPECT_EQ(store->LastVersion(a)->version, 2);
  EXPECT_EQ(store->LastVersion(a)->configuration, R"({"v":2})");
  ASSERT_TRUE(store->Version(a, 1));
  EXPECT_EQ(store->Version(a, 1)->configuration, R"({"v":1})");
  EXPECT_FALSE(store->Version(a, 3));
  const auto listed = store->Versions(OfDevice(a), false);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].differences, R"([{"variable":"tag"}])");
  EXPECT_EQ(listed[1].configuration, "");
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, testing::Values(Kind::Sqlite, Kind::Postgres), KindName);

TEST(PlantStoreName, APasswordNeverShows) {
  const struct {
    const char* address;
    const char* shown;
  } cases[] = {
      {"postgresql://ops:s3cret@db.plant/history", "postgresql://ops:***@db.plant/history"},
      {"postgresql://db.plant/history?user=ops&password=s3cret&sslmode=require",
       "postgresql://db.plant/history?user=ops&password=***&sslmode=require"},
      {"postgresql:///plant?host=/run/postgresql", "postgresql:///plant?host=/run/postgresql"},
      {"plant.db", "plant.db"},
  };
  for (const auto& c : cases) EXPECT_EQ(services::StoreNameWithoutPassword(c.address), c.shown) << c.address;
  try {
    services::OpenPlantStore("postgresql://ops:s3cret@127.0.0.1:1/history");
    FAIL() << "a store without a server opened";
  } catch (const services::StoreError& error) {
    EXPECT_EQ(std::string(error.what()).find("s3cret"), std::string::npos) << error.what();
  }
}

// ---- transitions ----

TEST(PlantTransitions, EachBitThatCameOrWentIsOneEvent) {
  const services::BitTexts texts = {{{-1, 0x40}, "Configuration changed"}, {{1, 0x10}, "Simulation active"}};
  const struct {
    const char* name;
    std::optional<services::StatusReading> before;
    services::StatusReading now;
    std::vector<std::pair<std::string, bool>> events;  // condition, on
    std::vector<std::string> shown;
  } cases[] = {
      {"first reading, all clear", std::nullopt, {0x00, {0, 0}}, {}, {}},
      {"first reading: what is on is told",
       std::nullopt,
       {0x40, {0, 0x10}},
       {{"status 0x40", true}, {"status 48 byte 1 bit 0x10", true}},
       {"Configuration changed", "Simulation active"}},
      {"unchanged", services::StatusReading{0x40, {0, 0x10}}, {0x40, {0, 0x10}}, {}, {}},
      {"one went, one came",
       services::StatusReading{0x40, {0, 0}},
       {0x00, {0, 0x10}},
       {{"status 0x40", false}, {"status 48 byte 1 bit 0x10", true}},
       {"Configuration changed", "Simulation active"}},
      {"a bit the model does not name, and a longer reply",
       services::StatusReading{0x00, {0, 0}},
       {0x80, {0, 0, 0x01}},
       {{"status 0x80", true}, {"status 48 byte 2 bit 0x01", true}},
       {"status 0x80", "status 48 byte 2 bit 0x01"}},
  };
  for (const auto& c : cases) {
    const auto events = services::Transitions(c.before, c.now, texts, "2026-12-14T10:00:00Z");
    ASSERT_EQ(events.size(), c.events.size()) << c.name;
    for (std::size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].condition, c.events[i].first) << c.name;
      EXPECT_EQ(events[i].on, c.events[i].second) << c.name;
      EXPECT_EQ(events[i].text, c.shown[i]) << c.name;
      EXPECT_EQ(events[i].at, "2026-12-14T10:00:00Z") << c.name;
    }
  }
}

TEST(PlantTransitions, TheModelNamesTheSimulationAndStatusBits) {
  const services::BitTexts texts = services::ModelBitTexts(test_support::Library().CreateDataModel());
  // Texts the device's model gives: the configuration-changed bit of the
  // status byte, and the transmitter's simulation bit in command 48.
  ASSERT_TRUE(texts.count({-1, 0x40}));
  EXPECT_NE(texts.at({-1, 0x40}).find("onfiguration"), std::string::npos) << texts.at({-1, 0x40});
  ASSERT_TRUE(texts.count({1, 0x10}));
  std::string simulation = texts.at({1, 0x10});
  std::transform(simulation.begin(), simulation.end(), simulation.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_NE(simulation.find("simulation"), std::string::npos) << texts.at({1, 0x10});
}

// ---- monitors over served transmitters ----

// A simulated transmitter shared by its server and the test: every frame
// answered under a lock, which the test takes to change the device; it can
// fall silent as a device that lost power.
class SharedDevice final : public hart::Responder {
 public:
  explicit SharedDevice(std::uint32_t device_id) : device_(sim::Identity{.device_id = device_id}) {}
  std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& request) override {
    std::lock_guard lock(mutex_);
    if (silent_) return {};
    return device_.Answer(request);
  }
  void Change(const std::function<void(sim::Transmitter&)>& change) {
    std::lock_guard lock(mutex_);
    change(device_);
  }
  void Silent(bool on) {
    std::lock_guard lock(mutex_);
    silent_ = on;
  }
  // A master writes the tag (command 18), as a technician's tool would.
  void WriteTag(const std::string& tag) {
    std::lock_guard lock(mutex_);
    hart::Frame request;
    request.address = device_.LongAddress();
    request.command = 18;
    request.data = hart::EncodePackedAscii(tag, 8);
    const hart::Bytes descriptor = hart::EncodePackedAscii(device_.Descriptor(), 16);
    request.data.insert(request.data.end(), descriptor.begin(), descriptor.end());
    const hart::Bytes date = hart::EncodeDate(device_.Date());
    request.data.insert(request.data.end(), date.begin(), date.end());
    const hart::Frame reply = hart::Decode(device_.Answer(hart::Encode(request)));
    ASSERT_EQ(reply.ResponseCode(), 0);
  }

 private:
  std::mutex mutex_;
  sim::Transmitter device_;
  bool silent_ = false;
};

// Transmitters served on loopback, one server each.
class Plant {
 public:
  explicit Plant(int count) {
    for (int i = 0; i < count; ++i) {
      auto device = std::make_shared<SharedDevice>(0x0B0000 + static_cast<std::uint32_t>(i));
      std::promise<std::uint16_t> bound;
      auto port = bound.get_future();
      servers_.emplace_back([this, device, bound = std::move(bound)]() mutable {
        services::Serve(*device, {.port = 0}, stop_, [&](std::uint16_t p) { bound.set_value(p); });
      });
      addresses_.push_back("hart-ip://127.0.0.1:" + std::to_string(port.get()));
      devices_.push_back(device);
    }
  }
  ~Plant() {
    stop_ = true;
    for (std::thread& t : servers_) t.join();
  }
  const std::vector<std::string>& Addresses() const { return addresses_; }
  SharedDevice& operator[](std::size_t i) { return *devices_[i]; }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::shared_ptr<SharedDevice>> devices_;
  std::vector<std::thread> servers_;
  std::vector<std::string> addresses_;
};

// A monitor running in a thread of its own until the test ends it.
class Running {
 public:
  Running(services::PlantStore& store, const std::vector<std::string>& devices) {
    services::MonitorOptions options;
    options.devices = devices;
    options.every = milliseconds(50);
    options.timeout = milliseconds(300);
    options.longest_backoff = milliseconds(200);
    options.name = "test";
    options.model = [] { return test_support::Library().CreateDataModel(); };
    options.plugin = test_support::PlugIn();
    options.say = [this](const std::string& line) {
      std::lock_guard lock(said_mutex_);
      said_.push_back(line);
    };
    monitor_ = std::make_unique<services::Monitor>(store, options);
    done_ = std::async(std::launch::async, [this] { return monitor_->Run(stop_); });
  }
  ~Running() { End(); }
  // The lines of transitions it told so far.
  std::size_t TransitionsTold() {
    std::lock_guard lock(said_mutex_);
    return static_cast<std::size_t>(std::count_if(said_.begin(), said_.end(), [](const std::string& line) {
      return line.ends_with(" (on)") || line.ends_with(" (off)");
    }));
  }
  services::MonitorSummary End() {
    if (!ended_) {
      stop_ = true;
      summary_ = done_.get();
      ended_ = true;
    }
    return summary_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::mutex said_mutex_;
  std::vector<std::string> said_;
  std::unique_ptr<services::Monitor> monitor_;
  std::future<services::MonitorSummary> done_;
  services::MonitorSummary summary_;
  bool ended_ = false;
};

// Waits (up to a generous bound, for a loaded machine) until `holds` is
// true of the store read afresh.
bool Eventually(const std::function<bool()>& holds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (holds()) return true;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return holds();
}

std::int64_t IdOf(services::PlantStore& store, const std::string& address) {
  for (const PlantDevice& d : store.Devices())
    if (d.address == address) return d.id;
  return 0;
}

bool HasEvent(services::PlantStore& store, std::int64_t device, const std::string& condition, bool on) {
  for (const PlantEvent& e : store.Events(OfDevice(device)))
    if (e.condition == condition && e.on == on) return true;
  return false;
}

TEST_P(StoreTest, AMonitorKeepsTransitionsAndAVersionPerChange) {
  Plant plant(3);
  auto store = services::OpenPlantStore(address_);
  Running monitor(*store, plant.Addresses());

  // Each device identified and its configuration kept once.
  ASSERT_TRUE(Eventually([&] {
    for (const std::string& address : plant.Addresses()) {
      const std::int64_t id = IdOf(*store, address);
      if (!id || !store->LastVersion(id)) return false;
    }
    return true;
  }));
  const std::int64_t a = IdOf(*store, plant.Addresses()[0]);
  const std::int64_t b = IdOf(*store, plant.Addresses()[1]);
  const std::int64_t c = IdOf(*store, plant.Addresses()[2]);
  for (const PlantDevice& d : store->Devices()) {
    EXPECT_TRUE(d.described) << d.address;
    EXPECT_EQ(d.monitor, "test");
  }
  EXPECT_EQ(store->Devices()[1].tag, "LT-101");

  // One put into simulation, another's tag written by a technician.
  plant[0].Change([](sim::Transmitter& t) { t.SetParameter(150, 1); });
  plant[1].WriteTag("LT-999");
  ASSERT_TRUE(Eventually([&] { return HasEvent(*store, a, "status 48 byte 1 bit 0x10", true); }));
  ASSERT_TRUE(Eventually([&] { return store->LastVersion(b) && store->LastVersion(b)->version == 2; }));
  EXPECT_TRUE(HasEvent(*store, b, "status 0x40", true));
  const auto differences = nlohmann::json::parse(store->LastVersion(b)->differences);
  ASSERT_EQ(differences.size(), 1u) << differences.dump();
  EXPECT_EQ(differences[0]["variable"], "tag");
  EXPECT_EQ(differences[0]["after"], "LT-999");

  // Simulation off again is an event; no device but b has a second version.
  plant[0].Change([](sim::Transmitter& t) { t.SetParameter(150, 0); });
  ASSERT_TRUE(Eventually([&] { return HasEvent(*store, a, "status 48 byte 1 bit 0x10", false); }));
  const auto summary = monitor.End();
  EXPECT_EQ(store->LastVersion(a)->version, 1);
  EXPECT_EQ(store->LastVersion(c)->version, 1);
  EXPECT_TRUE(store->Events(OfDevice(c)).empty());
  EXPECT_EQ(summary.devices, 3u);
  EXPECT_EQ(summary.identified, 3u);
  EXPECT_EQ(summary.waiting, 0u);
  EXPECT_EQ(summary.dropped, 0u);
}

TEST_P(StoreTest, ADeviceThatFallsSilentIsLostAndBackWhileTheOthersGoOn) {
  Plant plant(2);
  auto store = services::OpenPlantStore(address_);
  Running monitor(*store, plant.Addresses());
  ASSERT_TRUE(Eventually([&] { return IdOf(*store, plant.Addresses()[1]) != 0; }));
  const std::int64_t silent = IdOf(*store, plant.Addresses()[1]);
  const std::int64_t other = IdOf(*store, plant.Addresses()[0]);

  plant[1].Silent(true);
  ASSERT_TRUE(Eventually([&] { return HasEvent(*store, silent, "communication", true); }));
  // While it is silent, the other still answers and its change is seen.
  plant[0].Change([](sim::Transmitter& t) { t.SetParameter(150, 1); });
  ASSERT_TRUE(Eventually([&] { return HasEvent(*store, other, "status 48 byte 1 bit 0x10", true); }));
  plant[1].Silent(false);
  ASSERT_TRUE(Eventually([&] { return HasEvent(*store, silent, "communication", false); }));
  const auto summary = monitor.End();
  EXPECT_GT(summary.failed_exchanges, 0u);
  // Lost once, back once.
  std::size_t lost = 0;
  for (const PlantEvent& e : store->Events(OfDevice(silent))) lost += e.condition == "communication" && e.on;
  EXPECT_EQ(lost, 1u);
}

TEST(PlantPostgres, NothingIsLostWhileTheServerIsAway) {
  if (!Cluster().Available()) GTEST_SKIP() << Cluster().Why();
  {
    PGconn* connection = PQconnectdb(Cluster().Address().c_str());
    PQclear(PQexec(connection, "CREATE DATABASE plant_away"));
    PQfinish(connection);
  }
  std::string address = Cluster().Address();
  address.replace(address.find("/postgres?"), 10, "/plant_away?");
  Plant plant(1);
  auto store = services::OpenPlantStore(address);
  Running monitor(*store, plant.Addresses());
  ASSERT_TRUE(Eventually([&] {
    const std::int64_t id = IdOf(*store, plant.Addresses()[0]);
    return id && store->LastVersion(id);
  }));
  const std::int64_t id = IdOf(*store, plant.Addresses()[0]);

  ASSERT_TRUE(Cluster().Stop());
  // Transitions while the store is away: simulation on and off, then on.
  // Each seen by the monitor (simulation, and more status available with
  // it) before the next.
  for (int value : {1, 0, 1}) {
    const std::size_t told = monitor.TransitionsTold();
    plant[0].Change([value](sim::Transmitter& t) { t.SetParameter(150, value); });
    ASSERT_TRUE(Eventually([&] { return monitor.TransitionsTold() >= told + 2; }));
  }
  ASSERT_TRUE(Cluster().Start());
  const auto simulation_events = [&] {
    std::vector<bool> states;
    for (const PlantEvent& e : store->Events(OfDevice(id)))
      if (e.condition == "status 48 byte 1 bit 0x10") states.push_back(e.on);
    return states;
  };
  ASSERT_TRUE(Eventually([&] {
    try {
      return simulation_events().size() >= 3;
    } catch (const services::StoreError&) {
      return false;  // the test's own connection comes back too
    }
  }));
  const auto summary = monitor.End();
  EXPECT_EQ(simulation_events(), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(summary.dropped, 0u);
  EXPECT_EQ(summary.waiting, 0u);
}

}  // namespace
