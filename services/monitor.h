// Watching a plant of devices: each device identified once, then its status
// read every interval (the status byte and command 48), and the transitions
// kept in a plant store; when a described device's configuration-changed bit
// rises (and on a full-check interval), its configuration is uploaded and
// stored as a new version if anything a download writes differs. The
// monitor only reads: it sends no write command to any device.
//
//   services::MonitorOptions options;
//   options.devices = {"hart-ip://10.0.0.7", "hart-ip://10.0.0.8"};
//   options.every = std::chrono::seconds(30);
//   services::Monitor monitor(*store, options);
//   monitor.Run(stop);   // until stop becomes true
//
// Every device has a thread of its own, so a slow or silent one never
// delays the others; one that stops answering is tried again with a
// backoff. Writes to the store go through one queue: while the store is
// away they wait (up to `queue_limit`), and are written, in order, when it
// is back.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/plugin.h"
#include "services/configuration.h"
#include "services/links.h"
#include "services/plant_store.h"

namespace services {

struct MonitorOptions {
  std::vector<std::string> devices;  // as --device names them (HART-IP, serial)
  std::chrono::milliseconds every{30'000};
  // Uploads each described device this often even without the changed bit; 0: never.
  std::chrono::milliseconds full_check{0};
  // The longest wait before a silent device is tried again.
  std::chrono::milliseconds longest_backoff{60'000};
  // How long one exchange may take.
  std::chrono::milliseconds timeout{2'000};
  LinkKeys keys;
  // Who keeps these devices, when several monitors share a store.
  std::string name;
  // The plug-in: its model (made anew for each upload) and what it says of
  // itself. Without a model the monitor keeps status only.
  std::function<host::DataModelPtr()> model;
  PlugInIdentity plugin;
  // Store writes kept while the store is away; beyond it the oldest events
  // are dropped (and counted).
  std::size_t queue_limit = 100'000;
  // Told each line worth a person's attention: a device found, lost or
  // back, a transition, a version stored, the store away or back.
  std::function<void(const std::string&)> say;
};

struct MonitorSummary {
  std::size_t devices = 0;
  std::size_t identified = 0;
  std::size_t status_reads = 0;
  std::size_t events = 0;
  std::size_t versions = 0;
  std::size_t failed_exchanges = 0;
  std::size_t dropped = 0;  // events dropped while the store was away
  std::size_t waiting = 0;  // writes not yet in the store at the end
  std::chrono::milliseconds longest_cycle{0};
  // "200 devices (198 identified), 4,000 status reads, 3 events, 1 version stored; ..."
  std::string Text() const;
};

// The transitions between two status readings of a device: each bit of the
// status byte and of command 48's bytes that came or went, named and in
// words. `texts` names the bits a model describes ({byte, bit} → text, byte
// -1 for the status byte); others are named by position.
struct StatusReading {
  std::uint8_t device_status = 0;
  std::vector<std::uint8_t> additional;  // command 48's data
};
using BitTexts = std::map<std::pair<int, std::uint8_t>, std::string>;
std::vector<PlantEvent> Transitions(const std::optional<StatusReading>& before, const StatusReading& now,
                                    const BitTexts& texts, const std::string& at);

// The texts of the status byte's and command 48's bits as the model gives
// them (English).
BitTexts ModelBitTexts(const host::DataModelPtr& model);

class Monitor {
 public:
  Monitor(PlantStore& store, MonitorOptions options);
  ~Monitor();
  // Watches until `stop` becomes true, then writes what waits (trying the
  // store once more) and returns.
  MonitorSummary Run(const std::atomic<bool>& stop);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace services
