/*
 * Watches HART devices, one thread for each address, and keeps what they report in a plant store.
 * A watcher identifies its device, then reads its status in cycles, turns changed bits into events
 * and uploads the configuration when it may have changed. Watchers do not write to the store: they
 * queue writes, which one writer thread takes in order and keeps while the store is away. The
 * write that stores a device has to precede the others for its address, because they need the
 * number it yields. One mutex guards the queue, both maps and the summary; one condition variable
 * serves writer and watchers.
 */
#include "services/monitor.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <variant>

#include <nlohmann/json.hpp>

#include "hart/fields.h"
#include "hart/frame.h"
#include "refhost/texts.h"
#include "refhost/views.h"
#include "services/session.h"
#include "services/shown.h"

namespace services {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The device status bit whose rise makes Watch upload the configuration.
constexpr std::uint8_t kStatusChanged = 0x40;
constexpr std::uint8_t kReadIdentity = 0;
constexpr std::uint8_t kReadTag = 13;
constexpr std::uint8_t kReadAdditionalStatus = 48;

// What the store must take, in the order the devices said it. Events and
// the time a device was seen name the device by its address; the writer
// knows the store's number for it once the device is stored.
struct DeviceWrite {
  PlantDevice device;
};
// The event's device number stays 0 until WriteOne fills it in. This is the one kind of write that
// Push may drop.
struct EventWrite {
  std::string address;
  PlantEvent event;
};
// `differences` is a JSON array as text, "[]" for a device's first version.
struct VersionWrite {
  std::string address;
  std::string at;
  std::string configuration;
  std::string differences;
};
struct SeenWrite {
  std::string address;
  std::string at;
};
using Write = std::variant<DeviceWrite, EventWrite, VersionWrite, SeenWrite>;

std::string Hex(std::uint8_t bit) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", bit);
  return text;
}

// A negative byte means the device status, otherwise it is the index into the command 48 data:
// (-1, 0x40) gives "status 0x40", (1, 0x08) gives "status 48 byte 1 bit 0x08".
std::string BitName(int byte, std::uint8_t bit) {
  return byte < 0 ? "status " + Hex(bit) : "status 48 byte " + std::to_string(byte) + " bit " + Hex(bit);
}

// The buffer holds six digits and the terminator with room to spare; a short id is padded, so
// 0x1A2B reads "001A2B".
std::string DeviceIdText(std::uint32_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(id));
  return text;
}

}  // namespace

// Compares two readings bit by bit and gives one event for each bit that differs, the device
// status first, then the additional bytes in order. Without an earlier reading all bits count as
// having been off, so only set bits give events.
std::vector<PlantEvent> Transitions(const std::optional<StatusReading>& before, const StatusReading& now,
                                    const BitTexts& texts, const std::string& at) {
  std::vector<PlantEvent> events;
  // Goes from the highest bit down. From 0x41 to 0x48, bit 0x40 is unchanged, 0x08 gives an "on"
  // event and then 0x01 an "off" event. A bit the model has no text for is described by its
  // BitName.
  const auto compare = [&](int byte, std::uint8_t was, std::uint8_t is) {
    for (int b = 7; b >= 0; --b) {
      const auto bit = static_cast<std::uint8_t>(1u << b);
      if ((was & bit) == (is & bit)) continue;
      const auto text = texts.find({byte, bit});
      events.push_back({0, 0, at, BitName(byte, bit), (is & bit) != 0,
                        text != texts.end() ? text->second : BitName(byte, bit)});
    }
  };
  compare(-1, before ? before->device_status : 0, now.device_status);
  for (std::size_t i = 0; i < now.additional.size(); ++i) {
    // A byte the earlier reading did not reach counts as 0, so a reply that grows longer reports
    // the bits set in its new bytes.
    const std::uint8_t was = before && i < before->additional.size() ? before->additional[i] : 0;
    compare(static_cast<int>(i), was, now.additional[i]);
  }
  return events;
}

// Computes the texts in a temporary host of its own. A variable the model lacks, or one without a
// type, adds nothing, and Transitions then falls back to bit names.
BitTexts ModelBitTexts(const host::DataModelPtr& model) {
  BitTexts texts;
  refhost::Host host(model);
  host.Build();
  // The numbers are the byte keys Transitions looks up: -1 for the device status, 0 and 1 for the
  // first additional bytes. Both places must agree.
  const std::pair<int, const char*> variables[] = {
      {-1, "device_status"}, {0, "xmtr_specific_status_0"}, {1, "xmtr_specific_status_1"}};
  for (const auto& [byte, name] : variables) {
    if (!host.Find(name, host::ItemKind::Variable)) continue;
    const auto type = refhost::view::Computed<refhost::view::Variable>(host, name).Type();
    if (!type) continue;
    for (const auto& entry : type->BitEnumEntries()) {
      const auto value = entry.Value();
      const auto description = entry.Description();
      // The key holds one byte, so a value outside 1 to 0xFF would be cut to a wrong bit. A value
      // of several bits, such as 0x03, is kept but not found, since Transitions asks for single
      // bits.
      if (!value || !description || *value <= 0 || *value > 0xFF) continue;
      // The device's diagnostic texts are laid out for its display in
      // fixed-width fields: one blank between words is enough on a line.
      std::string text;
      // A blank is taken only after a non-blank, which also removes leading ones; the loop below
      // removes the one that may be left at the end. "  PV   HIGH " becomes "PV HIGH".
      for (const char c : refhost::TextInLanguage(*description, "en"))
        if (c != ' ' || (!text.empty() && text.back() != ' ')) text += c;
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (!text.empty()) texts[{byte, static_cast<std::uint8_t>(*value)}] = text;
    }
  }
  return texts;
}

std::string MonitorSummary::Text() const {
  std::string out = std::to_string(devices) + " devices (" + std::to_string(identified) + " identified), " +
                    std::to_string(status_reads) + " status reads, " + std::to_string(events) + " events, " +
                    std::to_string(versions) + " configuration versions stored, " +
                    std::to_string(failed_exchanges) + " failed exchanges; longest cycle " +
                    std::to_string(longest_cycle.count()) + " ms";
  if (dropped) out += "; " + std::to_string(dropped) + " events dropped while the store was away";
  if (waiting) out += "; " + std::to_string(waiting) + " writes not stored (the store is away)";
  return out;
}

// The state the watcher threads and the writer share. `options` and `texts` do not change once the
// threads run, so they are read without the mutex.
struct Monitor::Impl {
  PlantStore& store;
  MonitorOptions options;
  BitTexts texts;

  std::mutex mutex;
  std::condition_variable wake;  // the writer: something to write; devices: stop
  std::deque<Write> queue;
  std::map<std::string, std::int64_t> ids;                // address → the store's number
  // Updated when a version is queued, not when it is stored, so the next comparison is right even
  // while the store is away.
  std::map<std::string, std::string> last_configuration;  // address → the last version's document
  MonitorSummary summary;
  // Makes an outage and its end each be said once, not at every retry. Only the writer uses it,
  // and Run after the writer has ended, so it needs no lock.
  bool store_away = false;

  // Runs before any thread exists, hence without the lock. Loading the last versions keeps a
  // restart from storing an unchanged configuration as a new first version.
  Impl(PlantStore& s, MonitorOptions o) : store(s), options(std::move(o)) {
    if (options.model) texts = ModelBitTexts(options.model());
    // What is stored already: the devices and each one's last version.
    for (const PlantDevice& device : store.Devices()) {
      ids[device.address] = device.id;
      if (const auto last = store.LastVersion(device.id)) last_configuration[device.address] = last->configuration;
    }
  }

  // Called from the watchers and the writer without the mutex, so the callback has to cope with
  // calls from several threads at once.
  void Say(const std::string& line) {
    if (options.say) options.say(line);
  }

  void Push(Write write) {
    std::lock_guard lock(mutex);
    // Counted before the limit is applied, so an event dropped later is in both `events` and
    // `dropped`.
    if (std::holds_alternative<EventWrite>(write)) ++summary.events;
    queue.push_back(std::move(write));
    // With a limit of 3 and device, event, seen waiting, a further event makes four and the older
    // event goes. When no event is queued nothing is dropped, and the queue grows past the limit.
    if (queue.size() > options.queue_limit) {
      // The oldest event goes; devices, versions and the rest are kept.
      const auto oldest = std::find_if(queue.begin(), queue.end(),
                                       [](const Write& w) { return std::holds_alternative<EventWrite>(w); });
      if (oldest != queue.end()) {
        queue.erase(oldest);
        ++summary.dropped;
      }
    }
    // Watchers pause on the same condition variable, so waking just one thread could miss the
    // writer.
    wake.notify_all();
  }

  // Writes one queued item; false when the store is away (the item stays).
  bool WriteOne(const Write& write) {
    try {
      if (const auto* d = std::get_if<DeviceWrite>(&write)) {
        // The store is called without the lock, so a slow store does not hold up the watchers;
        // only the map update needs it.
        const std::int64_t id = store.Device(d->device);
        std::lock_guard lock(mutex);
        ids[d->device.address] = id;
      } else if (const auto* e = std::get_if<EventWrite>(&write)) {
        // A copy takes the number, because the queued write is const and may have to be tried
        // again.
        PlantEvent event = e->event;
        event.device = Id(e->address);
        store.Record({event});
      } else if (const auto* v = std::get_if<VersionWrite>(&write)) {
        store.AddVersion(Id(v->address), v->at, v->configuration, v->differences);
      } else if (const auto* s = std::get_if<SeenWrite>(&write)) {
        store.Seen(Id(s->address), s->at);
      }
      if (store_away) {
        store_away = false;
        Say("the store " + store.Name() + " is back; writing what waited");
      }
      return true;
    } catch (const StoreError& error) {
      if (!store_away) {
        store_away = true;
        Say(std::string(error.what()) + "; keeping what is to be written until it is back");
      }
      return false;
    }
  }

  // Locks the mutex itself, so the caller must not hold it. A missing address means the writes
  // were queued in the wrong order; that exception is not a StoreError and passes through
  // WriteOne.
  std::int64_t Id(const std::string& address) {
    std::lock_guard lock(mutex);
    const auto found = ids.find(address);
    if (found == ids.end()) throw std::logic_error("a write for " + address + " before the device was stored");
    return found->second;
  }

  // Writes the queue in order until `stop`; when the store is away, tries
  // again every second.
  void Writer(const std::atomic<bool>& stop) {
    for (;;) {
      std::unique_lock lock(mutex);
      // Run sets the writer's stop flag without the mutex, so its wake-up can fall just before
      // this wait begins; the 200 ms limit bounds the delay.
      wake.wait_for(lock, std::chrono::milliseconds(200), [&] { return !queue.empty() || stop; });
      // Stop ends the loop here only when nothing is left to write.
      if (queue.empty()) {
        if (stop) return;
        continue;
      }
      Write next = queue.front();
      lock.unlock();
      if (WriteOne(next)) {
        lock.lock();
        queue.pop_front();
        continue;
      }
      // The store is away and nobody will wait for it: what remains is left to Run.
      if (stop) return;
      lock.lock();
      // The condition looks at stop alone, so new writes do not cut the second short and retries
      // stay spaced.
      wake.wait_for(lock, std::chrono::seconds(1), [&] { return stop.load(); });
    }
  }

  // Waits `wait` or until stop; false on stop.
  bool Pause(std::chrono::milliseconds wait, const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, wait, [&] { return stop.load(); });
  }

  void Count(std::size_t MonitorSummary::*field) {
    std::lock_guard lock(mutex);
    ++(summary.*field);
  }

  // The life of one device's thread. The identity and the last reading outlast a broken link, so
  // after an outage the status is compared with the one before it.
  void Watch(const std::string& address, const std::atomic<bool>& stop) {
    std::unique_ptr<hart::Transport> link;
    const std::size_t preambles = IsHartIp(address) ? 0 : hart::kDefaultPreambles;
    std::optional<hart::Address> long_address;
    std::optional<PlantDevice> device;
    std::optional<StatusReading> last;
    bool lost = false;
    bool check_configuration = true;  // the first reading stores a version when none is
    Clock::time_point last_full = Clock::now();
    const std::chrono::milliseconds first_backoff = std::min(std::chrono::milliseconds(1000), options.longest_backoff);
    std::chrono::milliseconds backoff = first_backoff;

    // Sends one command and returns its checked reply. Anything unusable throws, which puts it on
    // the same path as a lost link. The first two data bytes carry the response code and the
    // device status, so a shorter reply cannot be read.
    const auto exchange = [&](const hart::Address& to, std::uint8_t command) {
      hart::Frame request;
      request.address = to;
      request.command = command;
      const std::vector<std::uint8_t> bytes = link->Exchange(hart::Encode(request, preambles), options.timeout);
      hart::Frame reply = hart::Decode(bytes);
      if (reply.type != hart::FrameType::SlaveToMaster || reply.command != command || reply.data.size() < 2)
        throw hart::LinkError(hart::LinkError::Kind::Malformed, "no reply to command " + std::to_string(command));
      if (reply.ResponseCode() & 0x80)
        throw hart::LinkError(hart::LinkError::Kind::Malformed,
                              "communication error " + Hex(reply.ResponseCode()) + " at command " +
                                  std::to_string(command));
      return reply;
    };

    while (!stop) {
      const Clock::time_point started = Clock::now();
      try {
        // Opened on the first pass and again after a failure or an upload, both of which reset it.
        if (!link) link = OpenLink(address, {}, options.keys);
        if (!device) {
          // The long address is not known yet, so the first command goes to short address 0; its
          // reply yields the long one used from then on.
          const hart::Frame zero = exchange(hart::Address::Short(0), kReadIdentity);
          const auto payload = zero.Payload();
          const hart::DeviceIdentity identity = hart::IdentityFromCommand0(payload);
          long_address = hart::LongAddressFromIdentity(payload);
          PlantDevice found;
          found.address = address;
          found.manufacturer = identity.manufacturer;
          found.device_type = identity.device_type;
          found.device_revision = identity.device_revision;
          found.device_id = identity.device_id;
          found.monitor = options.name;
          // Uploads need a model that fits, so manufacturer, type and revision must all match;
          // otherwise the device is watched for status only.
          found.described = options.model && identity.manufacturer == options.plugin.device.manufacturer &&
                            identity.device_type == options.plugin.device.device_type &&
                            identity.device_revision == options.plugin.device.device_revision;
          const hart::Frame tag = exchange(*long_address, kReadTag);
          // Packed ASCII uses 6 bits a character, so 6 bytes hold 8 characters. A shorter reply
          // leaves the tag empty.
          if (tag.Payload().size() >= 6) found.tag = hart::DecodePackedAscii(tag.Payload().subspan(0, 6), 8);
          while (!found.tag.empty() && found.tag.back() == ' ') found.tag.pop_back();
          found.last_seen = NowUtc();
          // Set only after both commands succeeded; a failure between them repeats the
          // identification.
          device = found;
          Push(DeviceWrite{found});
          Count(&MonitorSummary::identified);
          Say(address + ": tag " + found.tag + ", device id " + DeviceIdText(found.device_id) +
              (found.described ? "" : ", a device the plug-in does not describe: status only"));
        }
        const hart::Frame status = exchange(*long_address, kReadAdditionalStatus);
        Count(&MonitorSummary::status_reads);
        StatusReading now{status.DeviceStatus(), {status.Payload().begin(), status.Payload().end()}};
        const std::string at = NowUtc();
        std::vector<PlantEvent> events;
        if (lost) events.push_back({0, 0, at, "communication", false, "communication back"});
        lost = false;
        backoff = first_backoff;
        for (PlantEvent& event : Transitions(last, now, texts, at)) events.push_back(std::move(event));
        // The first reading of a device is no transition for bits that are off.
        for (const PlantEvent& event : events) {
          Push(EventWrite{address, event});
          Say(address + ": " + event.text + (event.on ? " (on)" : " (off)"));
        }
        // Only the change from off to on counts, so a bit that stays set does not cause an upload
        // each cycle. Set at the first reading, it counts as a rise. This must be worked out
        // before `last` is replaced.
        const bool rose = (now.device_status & kStatusChanged) && !(last && (last->device_status & kStatusChanged));
        last = now;
        Push(SeenWrite{address, at});
        // An interval of 0 turns the periodic check off; otherwise it runs from the last completed
        // upload, or from the start of the watch.
        const bool full_due = options.full_check.count() > 0 && Clock::now() - last_full >= options.full_check;
        if (device->described && (rose || check_configuration || full_due)) {
          link.reset();  // a serial line is opened once at a time
          StoreConfiguration(address, *device);
          check_configuration = false;
          last_full = Clock::now();
        }
      } catch (const std::exception& error) {
        link.reset();
        Count(&MonitorSummary::failed_exchanges);
        // Only the first failure of an outage is reported. Before the device is identified it is
        // said but not queued, as the store would have no number for it.
        if (!lost) {
          lost = true;
          const std::string at = NowUtc();
          const std::string text = std::string("communication lost: ") + error.what();
          if (device) Push(EventWrite{address, {0, 0, at, "communication", true, text}});
          Say(address + ": " + text);
        }
        if (!Pause(backoff, stop)) break;
        // The wait doubles up to the limit: with a longest backoff of 10 s it is 1, 2, 4, 8, 10,
        // 10 seconds. A good status reading resets it.
        backoff = std::min(backoff * 2, options.longest_backoff);
        continue;
      }
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
      {
        std::lock_guard lock(mutex);
        summary.longest_cycle = std::max(summary.longest_cycle, took);
      }
      // The cycle's own time is taken off: with 5000 ms wanted and 1200 ms used, it waits 3800 ms.
      // After an overlong cycle the wait is 0, but stop is still checked.
      if (!Pause(options.every > took ? options.every - took : std::chrono::milliseconds(0), stop)) break;
    }
  }

  // Uploads the device; stores the configuration as a version when it is
  // the first or differs in anything a download writes.
  void StoreConfiguration(const std::string& address, PlantDevice& device) {
    SessionOptions session_options;
    session_options.device = address;
    session_options.keys = options.keys;
    session_options.expected = options.plugin.device;
    DeviceSession session(options.model(), nullptr, session_options);
    refhost::Host& host = session.HostOf();
    const Configuration now = Capture(session, options.plugin);
    std::string before;
    {
      // Other watchers may be changing the map, so the text is copied out and the lock released
      // before the slow parsing and comparing.
      std::lock_guard lock(mutex);
      const auto found = last_configuration.find(address);
      if (found != last_configuration.end()) before = found->second;
    }
    // The document first: what follows shows values through the host.
    const std::string document = ToJson(now, host).dump(2);
    json differences = json::array();
    if (!before.empty()) {
      const Configuration last = ParseConfiguration(before, "the last stored version", host, options.plugin);
      const auto shown = [&](const std::string& name, const host::Variant& value) {
        if (value.IsEmpty()) return std::string("(none)");
        host.SetValue(name, value);
        std::string text = ShownValue(host, name, "en");
        // For a text of blanks only, npos + 1 wraps to 0 and the whole text is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
      };
      for (const Difference& d : Compare(last, now, host))
        differences.push_back({{"variable", d.variable},
                               {"menu", d.menu},
                               {"before", shown(d.variable, d.first)},
                               {"after", shown(d.variable, d.second)}});
      // Nothing a download writes has changed, so no version is stored. This also makes an empty
      // list further down mean the first version.
      if (differences.empty()) return;
    }
    {
      std::lock_guard lock(mutex);
      last_configuration[address] = document;
      ++summary.versions;
    }
    Push(VersionWrite{address, NowUtc(), document, differences.dump()});
    // A new tag is the device's tag from now on.
    if (now.tag) {
      std::string tag = *now.tag;
      tag.erase(tag.find_last_not_of(' ') + 1);
      // Both tags have their trailing blanks removed, so padding alone is no change. `device` is
      // the watcher's own record, so the new tag stays for later comparisons.
      if (tag != device.tag) {
        device.tag = tag;
        device.last_seen = NowUtc();
        Push(DeviceWrite{device});
      }
    }
    Say(address + ": configuration stored" +
        (differences.empty() ? std::string(" (the first version)")
                             : " (" + std::to_string(differences.size()) + " values differ)"));
  }
};

Monitor::Monitor(PlantStore& store, MonitorOptions options)
    : impl_(std::make_unique<Impl>(store, std::move(options))) {}
// Defined here, where Impl is complete, because the unique_ptr has to delete it.
Monitor::~Monitor() = default;

// Blocks until `stop` is set, then shuts down in order: watchers first, as they still queue
// writes, then the writer, then a last attempt at what it left.
MonitorSummary Monitor::Run(const std::atomic<bool>& stop) {
  Impl& m = *impl_;
  m.summary.devices = m.options.devices.size();
  // A flag of its own keeps the writer going until the watchers have ended.
  std::atomic<bool> writer_stop{false};
  std::thread writer([&] { m.Writer(writer_stop); });
  std::vector<std::thread> watchers;
  watchers.reserve(m.options.devices.size());
  for (const std::string& address : m.options.devices) watchers.emplace_back([&m, address, &stop] { m.Watch(address, stop); });
  {
    // Devices pause on `wake`, so that stop ends their waits at once.
    std::unique_lock lock(m.mutex);
    while (!stop) m.wake.wait_for(lock, std::chrono::milliseconds(100));
    // Sent with the mutex held: a watcher is either already waiting and is woken, or checks stop
    // afterwards and sees it set.
    m.wake.notify_all();
  }
  for (std::thread& t : watchers) t.join();
  // What waits is written now, or said to be lost.
  writer_stop = true;
  m.wake.notify_all();
  writer.join();
  // Each pass writes until the first failure, so a store that is away gets two tries before the
  // rest is counted as waiting. The threads have ended, so the queue is read without the lock.
  for (std::size_t i = 0; i < 2 && !m.queue.empty(); ++i)
    while (!m.queue.empty() && m.WriteOne(m.queue.front())) m.queue.pop_front();
  m.summary.waiting = m.queue.size();
  return m.summary;
}

}  // namespace services
