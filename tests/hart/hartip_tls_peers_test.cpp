// HART-IP version 2 against TLS peers made here with OpenSSL by hand: a
// server that authenticates with a certificate instead of the pre-shared key,
// and a client that offers what ours never would (its own order of suites,
// identities with NUL or control bytes, a renegotiation, a key update).
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hart/hartip.h"
#include "hart/hartip_link.h"
#include "hart/hartip_server.h"
#include "hart/psk_tls.h"
#include "hex.h"
#include "link_test_support.h"
#include "raw_client.h"

namespace hart_test {
namespace {

using hart::posix::UniqueFd;

const std::string kKeyHex = "00112233445566778899aabbccddeeff";

struct OpenSslFree {
  void operator()(SSL* p) const { SSL_free(p); }
  void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, OpenSslFree>;

void SendAll(int fd, const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return;
  ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// ---------------------------------------------------------------------------
// A server without the key.

// A throwaway key and a self-signed certificate for it, made in memory.
struct Certificate {
  Owned<EVP_PKEY> key;
  Owned<X509> x509;
};

Certificate SelfSigned() {
  Certificate made{Owned<EVP_PKEY>(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")), Owned<X509>(X509_new())};
  if (!made.key || !made.x509) throw std::runtime_error("cannot make a key and certificate");
  X509* x509 = made.x509.get();
  X509_set_version(x509, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
  X509_gmtime_adj(X509_getm_notBefore(x509), 0);
  X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
  X509_set_pubkey(x509, made.key.get());
  X509_NAME* name = X509_get_subject_name(x509);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(x509, name);
  if (X509_sign(x509, made.key.get(), EVP_sha256()) == 0) throw std::runtime_error("cannot sign the certificate");
  return made;
}

// Answers one connection's plain session initiate as our server does, then
// speaks TLS of `version` with a self-signed certificate and no key, and
// counts the bytes it reads inside TLS.
class CertificateServer {
 public:
  explicit CertificateServer(int version) : listener_(ListenOnLoopback(port_)), certificate_(SelfSigned()) {
    ctx_.reset(SSL_CTX_new(TLS_server_method()));
    if (!ctx_ || !SSL_CTX_set_min_proto_version(ctx_.get(), version) ||
        !SSL_CTX_set_max_proto_version(ctx_.get(), version) ||
        SSL_CTX_use_certificate(ctx_.get(), certificate_.x509.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx_.get(), certificate_.key.get()) != 1)
      throw std::runtime_error("cannot make the certificate server's TLS context");
    thread_ = std::thread([this] { Serve(); });
  }
  ~CertificateServer() { Join(); }
  // Waits for the connection to end (the client's drop ends it).
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  std::uint16_t port() const { return port_; }
  bool answered_initiate() const { return answered_initiate_.load(); }
  bool handshake_done() const { return handshake_done_.load(); }
  std::size_t received_inside_tls() const { return received_.load(); }

 private:
  void Serve() {
    pollfd waiting{listener_.get(), POLLIN, 0};
    if (::poll(&waiting, 1, 10000) <= 0) return;
    UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    const auto initiate = ReadUntil(fd.get(), kTimeout, [](const std::vector<std::uint8_t>& got) { return got.size() >= 13; });
    if (initiate.size() != 13) return;
    hart::ip::Message answer = hart::ip::Decode(initiate, 2);
    answer.header.type = hart::ip::MessageType::Response;
    const auto bytes = hart::ip::Encode(answer);
    if (::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) return;
    answered_initiate_ = true;
    const timeval limit{10, 0};  // a failsafe against a client that neither sends nor closes
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    Owned<SSL> ssl(SSL_new(ctx_.get()));
    SSL_set_fd(ssl.get(), fd.get());
    if (SSL_accept(ssl.get()) == 1) {
      handshake_done_ = true;
      std::uint8_t buffer[512];
      for (int n; (n = SSL_read(ssl.get(), buffer, sizeof buffer)) > 0;) received_ += static_cast<std::size_t>(n);
    }
    ERR_clear_error();
  }

  std::uint16_t port_ = 0;
  UniqueFd listener_;
  Certificate certificate_;
  Owned<SSL_CTX> ctx_;
  std::atomic<bool> answered_initiate_{false};
  std::atomic<bool> handshake_done_{false};
  std::atomic<std::size_t> received_{0};
  std::thread thread_;
};

// The client fails the handshake of a server that shows a certificate
// instead of the key, and sends it nothing inside TLS: no request reaches a
// server that could answer it with made-up values.
TEST(HartIpTlsPeers, RefusesAServerThatShowsACertificateInsteadOfTheKey) {
  const struct {
    const char* what;
    int version;
    std::string error;  // after "hart-ips://127.0.0.1:PORT: TLS handshake failed: "
  } kCases[] = {
      {"TLS 1.3", TLS1_3_VERSION,
       "the server did not prove it holds the key of the identity \"plant-a\": it presented a certificate, and none "
       "is accepted: the alert \"bad certificate\" was sent to the peer: certificate verify failed"},
      // Only PSK suites are offered: a server with a certificate alone has none.
      {"TLS 1.2", TLS1_2_VERSION,
       "the server accepted no key for the identity \"plant-a\" (it knows none by that name, or shares no TLS "
       "version or cipher suite with this client; the peer sent the alert \"handshake failure\")"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.what);
    CertificateServer server(test.version);
    const std::string error =
        WhatOf([&] { hart::HartIpTransport({.port = server.port(), .psk = hart::tls::Psk("plant-a", Hex(kKeyHex))}); });
    server.Join();
    EXPECT_EQ(error, "hart-ips://127.0.0.1:" + std::to_string(server.port()) + ": TLS handshake failed: " + test.error);
    EXPECT_TRUE(server.answered_initiate());
    EXPECT_FALSE(server.handshake_done());
    EXPECT_EQ(server.received_inside_tls(), 0u);
  }
}


// ---------------------------------------------------------------------------
// A client made by hand.

// A TLS client over memory with the test's version, suites and identity
// bytes; the key is taken as ours takes it (TLS 1.2: a PSK suite; TLS 1.3:
// an external PSK for TLS_AES_128_GCM_SHA256).
class HandClient {
 public:
  HandClient(std::string identity, int version, const char* tls12_ciphers = nullptr, const char* tls13_suites = nullptr)
      : identity_(std::move(identity)), key_(Hex(kKeyHex)), ctx_(SSL_CTX_new(TLS_client_method())) {
    if (!ctx_ || !SSL_CTX_set_min_proto_version(ctx_.get(), version) ||
        !SSL_CTX_set_max_proto_version(ctx_.get(), version) ||
        (tls12_ciphers && !SSL_CTX_set_cipher_list(ctx_.get(), tls12_ciphers)) ||
        (tls13_suites && !SSL_CTX_set_ciphersuites(ctx_.get(), tls13_suites)))
      throw std::runtime_error("cannot make the hand client's TLS context");
    if (!tls12_ciphers) SSL_CTX_set_cipher_list(ctx_.get(), "PSK");
    SSL_CTX_set_psk_client_callback(ctx_.get(), Tls12Key);
    SSL_CTX_set_psk_use_session_callback(ctx_.get(), Tls13Key);
    ssl_.reset(SSL_new(ctx_.get()));
    in_ = BIO_new(BIO_s_mem());
    out_ = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(in_, -1);
    SSL_set_bio(ssl_.get(), in_, out_);
    SSL_set_app_data(ssl_.get(), this);
    SSL_set_connect_state(ssl_.get());
  }

  SSL* ssl() { return ssl_.get(); }
  void Feed(const std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty()) BIO_write(in_, bytes.data(), static_cast<int>(bytes.size()));
  }
  std::vector<std::uint8_t> TakeOutput() {
    std::vector<std::uint8_t> bytes(BIO_ctrl_pending(out_));
    if (!bytes.empty()) BIO_read(out_, bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
  }

  // The handshake with a server's Channel, in memory: true when both ends
  // have finished it.
  bool HandshakeWith(hart::tls::Channel& server) {
    for (int round = 0; round < 10; ++round) {
      const int result = SSL_do_handshake(ssl_.get());
      const bool failed = result != 1 && SSL_get_error(ssl_.get(), result) != SSL_ERROR_WANT_READ;
      server.Feed(TakeOutput());
      bool server_done = false;
      try {
        server_done = server.Handshake();
      } catch (const hart::tls::TlsError&) {
        return false;
      }
      Feed(server.TakeOutput());
      if (result == 1 && server_done) return true;
      if (failed) return false;
    }
    return false;
  }

  // The handshake over a socket: true when this end has finished it.
  bool HandshakeOver(int fd) {
    for (int round = 0; round < 10; ++round) {
      const int result = SSL_do_handshake(ssl_.get());
      const bool failed = result != 1 && SSL_get_error(ssl_.get(), result) != SSL_ERROR_WANT_READ;
      SendAll(fd, TakeOutput());
      if (result == 1) return true;
      if (failed) return false;
      Feed(ReadUntil(fd, kTimeout, [](const std::vector<std::uint8_t>& got) { return !got.empty(); }));
    }
    return false;
  }

 private:
  static HandClient& Of(SSL* ssl) { return *static_cast<HandClient*>(SSL_get_app_data(ssl)); }

  static unsigned int Tls12Key(SSL* ssl, const char*, char* identity, unsigned int max_identity, unsigned char* psk,
                               unsigned int max_psk) {
    const HandClient& self = Of(ssl);
    if (self.identity_.size() + 1 > max_identity || self.key_.size() > max_psk) return 0;
    std::memcpy(identity, self.identity_.c_str(), self.identity_.size() + 1);
    std::memcpy(psk, self.key_.data(), self.key_.size());
    return static_cast<unsigned int>(self.key_.size());
  }

  static int Tls13Key(SSL* ssl, const EVP_MD*, const unsigned char** id, size_t* id_length, SSL_SESSION** session) {
    const HandClient& self = Of(ssl);
    constexpr unsigned char kAes128GcmSha256[] = {0x13, 0x01};
    *session = SSL_SESSION_new();
    SSL_SESSION_set1_master_key(*session, self.key_.data(), self.key_.size());
    SSL_SESSION_set_cipher(*session, SSL_CIPHER_find(ssl, kAes128GcmSha256));
    SSL_SESSION_set_protocol_version(*session, TLS1_3_VERSION);
    *id = reinterpret_cast<const unsigned char*>(self.identity_.data());
    *id_length = self.identity_.size();
    return 1;
  }

  std::string identity_;
  std::vector<std::uint8_t> key_;
  Owned<SSL_CTX> ctx_;
  Owned<SSL> ssl_;
  BIO* in_ = nullptr;   // owned by ssl_
  BIO* out_ = nullptr;  // owned by ssl_
};

std::shared_ptr<const hart::tls::Context> ServerContext() {
  return hart::tls::Context::Server(hart::tls::Keys({{"plant-a", Hex(kKeyHex)}}));
}

// The server's order of suites decides, not the client's: forward-secret
// ones first under TLS 1.2.
TEST(HartIpTlsPeers, TheServersOrderOfSuitesDecides) {
  const struct {
    int version;
    const char* tls12_ciphers;
    const char* tls13_suites;
    std::string chosen;
  } kCases[] = {
      {TLS1_2_VERSION, "PSK-AES128-GCM-SHA256:PSK-CHACHA20-POLY1305:ECDHE-PSK-CHACHA20-POLY1305", nullptr,
       "TLSv1.2, ECDHE-PSK-CHACHA20-POLY1305"},
      {TLS1_2_VERSION, "PSK-CHACHA20-POLY1305:PSK-AES128-GCM-SHA256", nullptr, "TLSv1.2, PSK-AES128-GCM-SHA256"},
      {TLS1_3_VERSION, nullptr, "TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_GCM_SHA256",
       "TLSv1.3, TLS_AES_128_GCM_SHA256"},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.chosen);
    HandClient client("plant-a", test.version, test.tls12_ciphers, test.tls13_suites);
    hart::tls::Channel server(ServerContext());
    ASSERT_TRUE(client.HandshakeWith(server));
    EXPECT_EQ(server.Description(), test.chosen);
  }
}

// An identity is its every byte: one with a NUL or a control byte matches no
// key, not even the one its printable part names.
TEST(HartIpTlsPeers, MatchesNoIdentityWithANulOrControlByte) {
  const struct {
    std::string identity;
    int version;
    bool accepted;
  } kCases[] = {
      {"plant-a", TLS1_3_VERSION, true},
      {"plant-a", TLS1_2_VERSION, true},
      {std::string("plant-a\0zz", 10), TLS1_3_VERSION, false},
      {std::string("plant-a\0", 8), TLS1_3_VERSION, false},
      {"plant-a\x01", TLS1_3_VERSION, false},
      {"plant-a\x01", TLS1_2_VERSION, false},
      {"plant-a\n", TLS1_2_VERSION, false},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(hart::tls::Quoted(test.identity) + (test.version == TLS1_3_VERSION ? " TLS 1.3" : " TLS 1.2"));
    HandClient client(test.identity, test.version);
    hart::tls::Channel server(ServerContext());
    EXPECT_EQ(client.HandshakeWith(server), test.accepted);
    EXPECT_EQ(server.Established(), test.accepted);
  }
}

// What the server's TLS says while reading, such as the refusal of a
// renegotiation, goes out at once, not with the next answer.
TEST(HartIpTlsPeers, SendsWhatTlsSaysWhileReadingAtOnce) {
  EchoDevice device;
  hart::HartIpServer server(device, {.port = 0, .tls = ServerContext()});
  RawClient raw(server.Port());
  ASSERT_EQ(raw.Initiate(2), 0);
  HandClient client("plant-a", TLS1_2_VERSION);
  ASSERT_TRUE(client.HandshakeOver(raw.Fd()));
  ASSERT_EQ(SSL_renegotiate(client.ssl()), 1);
  SSL_do_handshake(client.ssl());  // the ClientHello; no answer comes but the alert
  ERR_clear_error();
  SendAll(raw.Fd(), client.TakeOutput());
  const auto back = ReadUntil(raw.Fd(), kTimeout, [](const std::vector<std::uint8_t>& got) { return !got.empty(); });
  ASSERT_FALSE(back.empty()) << "nothing came back before a request";
  EXPECT_EQ(back[0], 21);  // an alert record: "no renegotiation"
}

}  // namespace
}  // namespace hart_test
