// TLS with pre-shared keys, as HART-IP version 2 runs it over TCP: the key
// file both ends read, and a TLS connection that works on bytes handed in
// and out (the caller owns the socket and its waits).
//
//   auto keys = hart::tls::ReadKeyFile("/etc/ktx/hartip.keys");   // IDENTITY HEX-KEY, a line each
//   hart::tls::Channel client(hart::tls::Context::Client(keys.Pick("plant-a")));
//   client.Handshake();  send(client.TakeOutput()); client.Feed(received); ...
//
// TLS 1.2 (PSK cipher suites, PSK-AES128-GCM-SHA256 among them) and TLS 1.3
// (the key as an external PSK for TLS_AES_128_GCM_SHA256) are both spoken;
// nothing older. The key is the only way either end authenticates: a client
// refuses any certificate and counts the handshake done only once the key
// has been used; a server answers an identity it does not know as it answers
// a wrong key. A key never appears in a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hart::tls {

// A key file that cannot be used: unreadable, no regular file, owned by
// another user, readable by others than its owner, or not a line of
// "IDENTITY HEXKEY" each. The message names the file
// (and the line), never a key.
class KeyFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One identity and its key; the key's bytes are wiped when it goes.
struct Psk {
  std::string identity;
  std::vector<std::uint8_t> key;
  Psk() = default;
  Psk(std::string identity, std::vector<std::uint8_t> key) : identity(std::move(identity)), key(std::move(key)) {}
  Psk(const Psk&) = default;
  Psk& operator=(const Psk&) = default;
  ~Psk();
};

class Keys {
 public:
  explicit Keys(std::vector<Psk> entries) : entries_(std::move(entries)) {}
  // The key of `identity`, looked for through every entry alike (the time
  // taken does not tell which identities exist); nullptr when none.
  const Psk* Find(std::span<const std::uint8_t> identity) const;
  // The entry `identity` names, or the file's only entry when none is named.
  // Throws KeyFileError naming the file.
  const Psk& Pick(const std::optional<std::string>& identity) const;
  const std::string& File() const { return file_; }
  std::size_t size() const { return entries_.size(); }

 private:
  friend Keys ReadKeyFile(const std::string& path);
  friend class Context;
  std::vector<Psk> entries_;
  std::string file_;
};

// Limits of what TLS carries, and the shortest key taken (128 bits).
constexpr std::size_t kMaxIdentity = 256;  // bytes
constexpr std::size_t kMinKey = 16;        // bytes
constexpr std::size_t kMaxKey = 512;       // bytes

// What makes `entry` unusable, in words ("the key is shorter than ..."), or
// nothing: an identity of 1 to 256 printable ASCII characters other than the
// blank, a key of 16 to 512 bytes.
std::optional<std::string> EntryFault(const Psk& entry);

// `identity` in double quotes, fit to print: a byte that is no printable
// ASCII character shows as \xHH.
std::string Quoted(std::string_view identity);

// Reads a key file: a line per identity, the identity (1 to 256 printable
// characters, no blanks), a blank, the key in hex (16 to 512 bytes); empty
// lines are passed over. The file must be a regular file, owned by the user
// running, of mode 0600 or stricter (no bits for group or others, nor
// execute); it is opened without blocking (a FIFO is refused, not waited on).
// Throws KeyFileError.
Keys ReadKeyFile(const std::string& path);

// A TLS handshake or connection that failed, with the cause in words.
class TlsError : public std::runtime_error {
 public:
  enum class Cause {
    UnknownIdentity,  // the server knows no key by the identity offered
    NoKeyAccepted,    // TLS 1.3: the server took no key and had no other way (or no common suite)
    WrongKey,         // the two ends hold different keys for the identity (or, from our server, it knows none)
    // The server finished the handshake without the key: it presented a
    // certificate, or the key was not used.
    KeyNotUsed,
    Other,            // anything else: no common version or cipher, bytes that are no TLS ...
  };
  TlsError(Cause cause, const std::string& what) : std::runtime_error(what), cause_(cause) {}
  Cause cause() const { return cause_; }

 private:
  Cause cause_;
};

// The TLS settings of one side, shared by its connections.
class Context {
 public:
  // A client presenting `key` (copied). `newest_version`: TLS1_2_VERSION
  // limits it to TLS 1.2; 0 offers 1.3 as well. Throws TlsError when
  // EntryFault(key) finds a fault.
  static std::shared_ptr<const Context> Client(const Psk& key, int newest_version = 0);
  // A server accepting the identities and keys of `keys` (copied), its own
  // order of cipher suites before the client's. Throws TlsError for an entry
  // EntryFault finds a fault in.
  static std::shared_ptr<const Context> Server(const Keys& keys);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

 private:
  friend class Channel;
  struct State;
  explicit Context(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// One TLS connection over bytes the caller carries.
class Channel {
 public:
  explicit Channel(std::shared_ptr<const Context> context);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Bytes received from the peer.
  void Feed(std::span<const std::uint8_t> bytes);
  // Bytes to send to the peer (handshake records, encrypted data, alerts).
  std::vector<std::uint8_t> TakeOutput();
  // Received bytes not yet read as a whole record.
  std::size_t Buffered() const;

  // Goes on with the handshake as far as the bytes fed allow: true once it
  // is done and the peer has shown it holds the key. Throws TlsError when it
  // failed (the alert that tells the peer is then in TakeOutput()).
  bool Handshake();
  bool Established() const { return established_; }
  // The data decrypted from the bytes fed so far. Nothing more comes once
  // the peer has closed (PeerClosed()). Throws TlsError.
  std::vector<std::uint8_t> Read();
  bool PeerClosed() const { return peer_closed_; }
  // Encrypts `data` for TakeOutput(). Throws TlsError.
  void Write(std::span<const std::uint8_t> data);
  // Queues the closing alert.
  void Close();
  // "TLSv1.3, TLS_AES_128_GCM_SHA256", once established.
  std::string Description() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool established_ = false;
  bool peer_closed_ = false;
};

}  // namespace hart::tls
