#include "frame/lifetime.h"

#include <atomic>

namespace frame {
namespace {
std::atomic<long> live_objects{0};
}

LiveObject::LiveObject() { ++live_objects; }
LiveObject::LiveObject(const LiveObject&) { ++live_objects; }
LiveObject::~LiveObject() { --live_objects; }

long LiveObjectCount() { return live_objects.load(); }

}  // namespace frame
