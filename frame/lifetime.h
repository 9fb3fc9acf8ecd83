// Count of the library's own objects that are alive (data models, identity
// objects, class factories), for DllCanUnloadNow. This counter is the one piece
// of state the library keeps; it says nothing about the device model.
#pragma once

namespace frame {

class LiveObject {
 public:
  LiveObject();
  LiveObject(const LiveObject&);
  LiveObject& operator=(const LiveObject&) = default;
  ~LiveObject();
};

long LiveObjectCount();

}  // namespace frame
