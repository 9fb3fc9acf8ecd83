// Fuzzing the host's HART decoders. The first byte chooses the decoder, the
// rest is its input:
//
//   0 frame     hart::Decode; a frame it accepts encodes back and decodes equal
//   1 HART-IP   DecodeHeader and Decode; a message it accepts encodes back to
//               the same bytes; a PDU's frame and a session initiate's body
//   2 stream    the reassembler fed in pieces (each: a length byte, the bytes);
//               every byte fed comes out once, as a message, garbage or pending
//   3 reply     DecodeReply of one of the device's commands as the component
//               computes it, after setting up to three variables (index
//               variables change what a command's items refer to); and the
//               request's encoding from the same values
//
// Only the decoders' own errors (FrameError, IpError, CodecError) may escape.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "frame/data_model.h"
#include "fuzz/fuzz_bodies.h"
#include "fuzz/fuzz_input.h"
#include "hart/command_codec.h"
#include "hart/frame.h"
#include "hart/hartip.h"
#include "refhost/host.h"
#include "refhost/items.h"
#include "refhost/lists.h"
#include "refhost/recording.h"

namespace fuzz {
namespace {

using host::Variant;

void Expect(bool holds, const std::string& what) {
  if (!holds) throw Violation(what);
}

void FuzzFrame(std::span<const std::uint8_t> bytes) {
  hart::Frame frame;
  try {
    frame = hart::Decode(bytes);
  } catch (const hart::FrameError&) {
    return;
  }
  if (frame.HasStatus()) {
    frame.ResponseCode();
    frame.DeviceStatus();
  }
  frame.Payload();
  const auto again = hart::Decode(hart::Encode(frame, bytes.size() % 3));
  Expect(again == frame, "a decoded frame does not survive encoding");
}

void FuzzIp(std::span<const std::uint8_t> bytes) {
  try {
    hart::ip::DecodeHeader(bytes);
  } catch (const hart::ip::IpError&) {
  }
  hart::ip::Message message;
  try {
    message = hart::ip::Decode(bytes);
  } catch (const hart::ip::IpError&) {
    return;
  }
  const auto encoded = hart::ip::Encode(message);
  Expect(std::equal(encoded.begin(), encoded.end(), bytes.begin(), bytes.end()),
         "a decoded HART-IP message encodes to other bytes");
  Expect(hart::ip::DecodeHeader(bytes) == message.header, "the header decodes differently alone");
  if (message.header.id == hart::ip::MessageId::TokenPassingPdu) {
    try {
      hart::ip::PduFrame(message);
    } catch (const hart::FrameError&) {
    }
  }
  try {
    const auto body = hart::ip::DecodeSessionInitiate(message.body);
    Expect(hart::ip::EncodeSessionInitiate(body) == message.body,
           "a session initiate body encodes to other bytes");
  } catch (const hart::ip::IpError&) {
  }
}

void FuzzStream(Input& in) {
  hart::ip::StreamReassembler stream;
  std::size_t fed = 0;
  std::size_t out = 0;
  while (!in.Empty()) {
    const auto piece = in.Bytes(in.Byte());
    stream.Feed(piece);
    fed += piece.size();
    // Each piece handed out consumes bytes, so at most `fed` pieces come.
    for (std::size_t guard = 0;; ++guard) {
      Expect(guard <= fed, "the reassembler hands out more pieces than bytes");
      const std::optional<hart::ip::Header> front = stream.FrontHeader();
      const auto next = stream.Next();
      if (!next) break;
      if (const auto* message = std::get_if<hart::ip::Message>(&*next)) {
        Expect(message->header.byte_count == hart::ip::kHeaderSize + message->body.size(),
               "a reassembled message's byte count disagrees with its body");
        Expect(front && *front == message->header, "the front header is not the header of the message handed out");
        out += message->header.byte_count;
      } else {
        const auto& garbage = std::get<hart::ip::Garbage>(*next);
        Expect(!garbage.bytes.empty(), "the reassembler hands out empty garbage");
        out += garbage.bytes.size();
      }
    }
    Expect(out + stream.Pending() == fed, "the reassembler loses or invents bytes");
  }
}

// The device host's kernel as the component is handed it, answering each
// look-up once while the values stay as they are: the component keeps no
// state, so a second look-up would only compute the same item again (an
// enumeration that copies its texts from a code table looks the table up once
// for each of its values, 80 times for one variable).
class OnceKernel final : public host::Kernel {
 public:
  explicit OnceKernel(host::KernelPtr host) : host_(std::move(host)) {}
  // Values are about to change, or the input ends.
  void Forget() { answers_.clear(); }

  host::VariableItemPtr Variable(const host::ItemRefPtr& r) override {
    return Once<host::VariableItem>(Key(r), [&] { return host_->Variable(r); });
  }
  host::ArrayItemPtr Array(const host::ItemRefPtr& r) override {
    return Once<host::ArrayItem>(Key(r), [&] { return host_->Array(r); });
  }
  host::CollectionItemPtr Collection(const host::ItemRefPtr& r) override {
    return Once<host::CollectionItem>(Key(r), [&] { return host_->Collection(r); });
  }
  host::MethodItemPtr Method(const host::ItemRefPtr& r) override {
    return Once<host::MethodItem>(Key(r), [&] { return host_->Method(r); });
  }
  host::ModelItemPtr ArrayElement(const host::ArrayItemPtr& a, const Variant& i) override {
    const std::string key = a ? Key(a->AsModelItem()) + "[" + refhost::VariantText(i) + "]" : std::string();
    return Once<host::ModelItem>(key, [&] { return host_->ArrayElement(a, i); });
  }
  host::ModelItemPtr CollectionMember(const host::CollectionItemPtr& c, const std::string& m) override {
    const std::string key = c ? Key(c->AsModelItem()) + "." + m : std::string();
    return Once<host::ModelItem>(key, [&] { return host_->CollectionMember(c, m); });
  }

 private:
  static std::string Key(const host::ItemRefPtr& r) { return r ? refhost::ReferenceText(r) : std::string(); }
  static std::string Key(const host::ModelItemPtr& item) { return item ? Key(item->Reference()) : std::string(); }

  // The answer given to `key` before, else the host's (an empty key: not kept).
  template <class T, class F>
  std::shared_ptr<T> Once(const std::string& key, F&& ask) {
    if (key.empty()) return ask();
    if (const auto known = answers_.find(key); known != answers_.end())
      return std::dynamic_pointer_cast<T>(known->second);
    std::shared_ptr<T> answer = ask();
    answers_.emplace(key, answer);
    return answer;
  }

  host::KernelPtr host_;
  std::map<std::string, host::ObjectPtr> answers_;
};

// The device's model, built once: the component keeps no state, and a reply
// input puts back what it changed (ReplyInput).
struct Device {
  std::shared_ptr<OnceKernel> kernel;
  refhost::Host host{std::make_shared<frame::DDDataModel>(),
                     [this](const host::KernelPtr& own, const host::ComponentModelPtr& model) {
                       kernel = std::make_shared<OnceKernel>(own);
                       return refhost::Host::HandedOut{kernel, model, {}};
                     }};
  std::vector<std::int16_t> commands;  // every command's number, in registration order
  std::vector<std::string> variables;

  Device() {
    host.Build();
    std::map<std::int16_t, std::string> names;
    for (const auto& item : host.Items()) {
      if (item.kind == host::ItemKind::Variable) variables.push_back(item.name);
      if (item.kind != host::ItemKind::Command) continue;
      const auto command =
          std::dynamic_pointer_cast<refhost::CommandItem>(host.Compute(item.name, item.kind));
      if (!command || !command->number) continue;
      const auto number = static_cast<std::int16_t>(*command->number);
      commands.push_back(number);
      names.emplace(number, item.name);  // the first command of each number
    }
    // Finding a command by its number then computes that command alone.
    host.LearnCommandNames(std::move(names));
    kernel->Forget();
  }
};

Device& TheDevice() {
  static Device device;
  return device;
}

// What a reply input changes in the device's host, put back when it ends:
// the variables it sets, the diagnostics the component adds and the
// transactions its computations append to the commands' lists. Inputs then
// do not depend on the ones before them, and the host does not grow.
class ReplyInput {
 public:
  explicit ReplyInput(Device& device) : device_(device) {
    for (const auto& item : device_.host.Items())
      if (item.kind == host::ItemKind::Command)
        if (auto command = std::dynamic_pointer_cast<refhost::CommandItem>(device_.host.Find(item.name, item.kind)))
          transactions_.emplace_back(command, command->transactions->Items().size());
  }
  ~ReplyInput() {
    device_.kernel->Forget();
    for (auto at = saved_.rbegin(); at != saved_.rend(); ++at) device_.host.SetValue(at->first, at->second);
    std::dynamic_pointer_cast<refhost::DiagnosticList>(device_.host.Model()->Diagnostics())->Clear();
    for (const auto& [command, count] : transactions_) command->transactions->Truncate(count);
  }
  ReplyInput(const ReplyInput&) = delete;
  ReplyInput& operator=(const ReplyInput&) = delete;

  void Set(const std::string& variable, Variant value) {
    saved_.emplace_back(variable, device_.host.Value(variable));
    device_.host.SetValue(variable, std::move(value));
    device_.kernel->Forget();
  }

 private:
  Device& device_;
  std::vector<std::pair<std::string, Variant>> saved_;
  std::vector<std::pair<std::shared_ptr<refhost::CommandItem>, std::size_t>> transactions_;
};

Variant SmallValue(Input& in) {
  switch (in.Byte() % 5) {
    case 0: return Variant();
    case 1: return Variant::Integer(static_cast<std::int16_t>(static_cast<std::int8_t>(in.Byte())));
    case 2: return Variant::Long(static_cast<std::int32_t>(in.U32()));
    case 3: return Variant::Single(static_cast<float>(static_cast<std::int16_t>(in.U16())) / 8);
    default: return Variant::String(in.Text(12));
  }
}

void FuzzReply(Input& in) {
  Device& device = TheDevice();
  const std::int16_t number = device.commands[in.Pick(device.commands.size())];
  ReplyInput input(device);
  for (std::size_t n = in.Byte() % 4; n > 0; --n)
    input.Set(device.variables[in.Pick(device.variables.size())], SmallValue(in));
  const auto data = in.Rest();
  const auto exchange = hart::ComputeExchange(device.host, number);
  try {
    hart::EncodeRequest(device.host, exchange.request);
  } catch (const hart::CodecError&) {
  }
  try {
    const hart::DecodedReply reply = hart::DecodeReply(device.host, exchange.reply, data);
    Expect(data.size() >= 2, "a reply without its status bytes decoded");
    Expect(reply.response_code == data[0] && reply.device_status == data[1],
           "the decoded status bytes are not the first two bytes");
  } catch (const hart::CodecError&) {
  }
}

}  // namespace

int FuzzHart(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  switch (in.Byte() % 4) {
    case 0: FuzzFrame(in.Rest()); break;
    case 1: FuzzIp(in.Rest()); break;
    case 2: FuzzStream(in); break;
    default: FuzzReply(in); break;
  }
  return 0;
}

}  // namespace fuzz
