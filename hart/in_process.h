// A link to a device in the same process: the request frame is handed to a
// Responder and its answer comes back at once.
//
//   auto device = std::make_shared<sim::Transmitter>();
//   auto link = std::make_shared<hart::InProcessTransport>(device);
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hart/transport.h"

namespace hart {

class InProcessTransport final : public Transport {
 public:
  explicit InProcessTransport(std::shared_ptr<Responder> device, std::string name = "sim")
      : device_(std::move(device)), name_(std::move(name)) {}

  // A device that stays silent is a timeout, as on a real link.
  std::vector<std::uint8_t> Exchange(const std::vector<std::uint8_t>& request,
                                     std::chrono::milliseconds timeout) override {
    std::vector<std::uint8_t> reply = device_->Answer(request);
    if (reply.empty())
      throw LinkError(LinkError::Kind::Timeout,
                      "no answer from " + name_ + " within " + std::to_string(timeout.count()) + " ms");
    return reply;
  }

  std::string Name() const override { return name_; }

 private:
  std::shared_ptr<Responder> device_;
  std::string name_;
};

}  // namespace hart
