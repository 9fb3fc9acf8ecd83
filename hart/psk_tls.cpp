#include "hart/psk_tls.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hart/posix_io.h"

namespace hart::tls {
namespace {

static_assert(kMaxIdentity <= PSK_MAX_IDENTITY_LEN);
static_assert(kMaxKey <= PSK_MAX_PSK_LEN);

// TLS 1.2: pre-shared key suites only, forward secret ones first.
constexpr const char* kTls12Ciphers =
    "ECDHE-PSK-CHACHA20-POLY1305:PSK-AES128-GCM-SHA256:PSK-AES256-GCM-SHA384:PSK-CHACHA20-POLY1305:"
    "ECDHE-PSK-AES128-CBC-SHA256:ECDHE-PSK-AES256-CBC-SHA384";
// TLS 1.3: the suites whose hash is the external key's (SHA-256).
constexpr const char* kTls13Suites = "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256";
constexpr unsigned char kAes128GcmSha256[] = {0x13, 0x01};
constexpr std::size_t kMaxFileSize = 1 << 20;

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// One line of a key file, without its line end; nothing for an empty line.
// `where` leads the errors ("key file F, line N").
std::optional<Psk> ParseLine(std::string_view line, const std::string& where) {
  while (!line.empty() && (Blank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
  while (!line.empty() && Blank(line.front())) line.remove_prefix(1);
  if (line.empty()) return std::nullopt;
  const auto blank = std::find_if(line.begin(), line.end(), Blank);
  if (blank == line.end()) throw KeyFileError(where + ": an identity, a blank and the key in hex expected");
  const std::string_view identity(line.begin(), blank);
  std::string_view hex(blank, line.end());
  while (!hex.empty() && Blank(hex.front())) hex.remove_prefix(1);
  if (identity.size() > kMaxIdentity)
    throw KeyFileError(where + ": the identity is longer than " + std::to_string(kMaxIdentity) + " bytes");
  if (std::any_of(hex.begin(), hex.end(), [](char c) { return HexDigit(c) < 0; }))
    throw KeyFileError(where + ": the key is not in hex (digits and a to f only, after a single field of identity)");
  if (hex.size() % 2 != 0) throw KeyFileError(where + ": the key has an odd number of hex digits");
  if (hex.size() / 2 > kMaxKey)
    throw KeyFileError(where + ": the key is longer than " + std::to_string(kMaxKey) + " bytes");
  Psk entry;
  entry.identity = identity;
  entry.key.resize(hex.size() / 2);
  for (std::size_t i = 0; i < entry.key.size(); ++i)
    entry.key[i] = static_cast<std::uint8_t>(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]));
  return entry;
}

}  // namespace

Psk::~Psk() {
  if (!key.empty()) OPENSSL_cleanse(key.data(), key.size());
}

const Psk* Keys::Find(std::span<const std::uint8_t> identity) const {
  const Psk* found = nullptr;
  for (const Psk& entry : entries_) {
    const bool same = entry.identity.size() == identity.size() &&
                      CRYPTO_memcmp(entry.identity.data(), identity.data(), identity.size()) == 0;
    if (same) found = &entry;
  }
  return found;
}

const Psk& Keys::Pick(const std::optional<std::string>& identity) const {
  if (identity) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(identity->data());
    if (const Psk* found = Find({bytes, identity->size()})) return *found;
    throw KeyFileError("key file " + file_ + " has no line for the identity \"" + *identity + "\"");
  }
  if (entries_.size() != 1)
    throw KeyFileError("key file " + file_ + " holds " + std::to_string(entries_.size()) +
                       " identities: the one to use must be named");
  return entries_.front();
}

Keys ReadKeyFile(const std::string& path) {
  const std::string named = "key file " + path;
  posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) throw KeyFileError("cannot open " + named + ": " + std::strerror(errno));
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) throw KeyFileError("cannot read " + named + ": " + std::strerror(errno));
  if (!S_ISREG(status.st_mode)) throw KeyFileError(named + " is no regular file");
  if ((status.st_mode & 0177) != 0)
    throw KeyFileError(named + " has mode " + ModeText(status.st_mode) +
                       ": a key file must be readable by its owner only, mode 0600 or stricter (chmod 600 " + path +
                       ")");
  if (static_cast<std::size_t>(status.st_size) > kMaxFileSize)
    throw KeyFileError(named + " is larger than " + std::to_string(kMaxFileSize) + " bytes");
  std::string text(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == text.size()) text.resize(std::min(text.size() * 2, kMaxFileSize + 1));
    const ssize_t n = ::read(fd.get(), text.data() + size, text.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      OPENSSL_cleanse(text.data(), text.size());
      throw KeyFileError("cannot read " + named + ": " + std::strerror(errno));
    }
    if (n == 0 || size + static_cast<std::size_t>(n) > kMaxFileSize) {
      size += static_cast<std::size_t>(n);
      break;
    }
    size += static_cast<std::size_t>(n);
  }
  std::vector<Psk> entries;
  std::string failure;
  try {
    if (size > kMaxFileSize) throw KeyFileError(named + " is larger than " + std::to_string(kMaxFileSize) + " bytes");
    std::size_t line_number = 0;
    for (std::size_t start = 0; start < size;) {
      const std::size_t end = std::min(text.find('\n', start), size);
      ++line_number;
      const std::string where = named + ", line " + std::to_string(line_number);
      if (auto entry = ParseLine(std::string_view(text).substr(start, end - start), where)) {
        for (const Psk& earlier : entries)
          if (earlier.identity == entry->identity)
            throw KeyFileError(where + ": the identity \"" + entry->identity + "\" has a line already");
        entries.push_back(std::move(*entry));
      }
      start = end + 1;
    }
    if (entries.empty()) throw KeyFileError(named + " holds no key");
  } catch (const KeyFileError& error) {
    failure = error.what();
  }
  OPENSSL_cleanse(text.data(), text.size());
  if (!failure.empty()) throw KeyFileError(failure);
  Keys keys(std::move(entries));
  keys.file_ = path;
  return keys;
}

// ---------------------------------------------------------------------------

namespace {

// What the callbacks of a side look at: the server's keys, the client's key.
struct Side {
  std::optional<Keys> keys;
  Psk key;
};

// The last alert each way on a connection.
struct Alerts {
  int received = -1;
  int sent = -1;
};

}  // namespace

struct Context::State {
  SSL_CTX* ctx = nullptr;
  Side side;
  ~State() { SSL_CTX_free(ctx); }
};

struct Channel::State {
  std::shared_ptr<const Context> context;
  SSL* ssl = nullptr;
  BIO* in = nullptr;   // owned by ssl
  BIO* out = nullptr;  // owned by ssl
  Alerts alerts;
  ~State() { SSL_free(ssl); }
};

namespace {

const Side* SideOf(SSL* ssl) { return static_cast<const Side*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))); }

// The key as a TLS 1.3 session for TLS_AES_128_GCM_SHA256; nullptr when it
// cannot be made.
SSL_SESSION* SessionOf(SSL* ssl, const Psk& key) {
  const SSL_CIPHER* cipher = SSL_CIPHER_find(ssl, kAes128GcmSha256);
  SSL_SESSION* session = SSL_SESSION_new();
  if (cipher == nullptr || session == nullptr || !SSL_SESSION_set1_master_key(session, key.key.data(), key.key.size()) ||
      !SSL_SESSION_set_cipher(session, cipher) || !SSL_SESSION_set_protocol_version(session, TLS1_3_VERSION)) {
    SSL_SESSION_free(session);
    return nullptr;
  }
  return session;
}

unsigned int ServerPsk(SSL* ssl, const char* identity, unsigned char* psk, unsigned int max_psk) {
  const Psk* found = SideOf(ssl)->keys->Find({reinterpret_cast<const std::uint8_t*>(identity), std::strlen(identity)});
  if (found == nullptr || found->key.size() > max_psk) return 0;
  std::memcpy(psk, found->key.data(), found->key.size());
  return static_cast<unsigned int>(found->key.size());
}

int FindSession(SSL* ssl, const unsigned char* identity, size_t length, SSL_SESSION** session) {
  *session = nullptr;
  const Psk* found = SideOf(ssl)->keys->Find({identity, length});
  if (found == nullptr) return 1;  // goes on without a key, and fails: there is no certificate
  *session = SessionOf(ssl, *found);
  return *session != nullptr ? 1 : 0;
}

unsigned int ClientPsk(SSL* ssl, const char*, char* identity, unsigned int max_identity, unsigned char* psk,
                       unsigned int max_psk) {
  const Psk& key = SideOf(ssl)->key;
  if (key.identity.size() + 1 > max_identity || key.key.size() > max_psk) return 0;
  std::memcpy(identity, key.identity.c_str(), key.identity.size() + 1);
  std::memcpy(psk, key.key.data(), key.key.size());
  return static_cast<unsigned int>(key.key.size());
}

int UseSession(SSL* ssl, const EVP_MD* md, const unsigned char** id, size_t* id_length, SSL_SESSION** session) {
  const Psk& key = SideOf(ssl)->key;
  *session = SessionOf(ssl, key);
  if (*session == nullptr) return 0;
  if (md != nullptr && md != SSL_CIPHER_get_handshake_digest(SSL_SESSION_get0_cipher(*session))) {
    SSL_SESSION_free(*session);  // a suite of another hash was chosen: no key for it
    *session = nullptr;
    return 1;
  }
  *id = reinterpret_cast<const unsigned char*>(key.identity.data());
  *id_length = key.identity.size();
  return 1;
}

void NoteAlert(const SSL* ssl, int where, int value) {
  auto* alerts = static_cast<Alerts*>(SSL_get_app_data(ssl));
  if (alerts == nullptr) return;
  if ((where & SSL_CB_READ_ALERT) == SSL_CB_READ_ALERT) alerts->received = value & 0xFF;
  if ((where & SSL_CB_WRITE_ALERT) == SSL_CB_WRITE_ALERT) alerts->sent = value & 0xFF;
}

SSL_CTX* NewContext(bool server, int newest_version) {
  SSL_CTX* ctx = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
  if (ctx == nullptr) throw TlsError(TlsError::Cause::Other, "cannot make a TLS context");
  if (!SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) || !SSL_CTX_set_max_proto_version(ctx, newest_version) ||
      !SSL_CTX_set_cipher_list(ctx, kTls12Ciphers) || !SSL_CTX_set_ciphersuites(ctx, kTls13Suites)) {
    SSL_CTX_free(ctx);
    throw TlsError(TlsError::Cause::Other, "cannot set the TLS versions and cipher suites");
  }
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_TICKET);
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
  if (server) SSL_CTX_set_num_tickets(ctx, 0);
  SSL_CTX_set_info_callback(ctx, NoteAlert);
  return ctx;
}

}  // namespace

Context::Context(std::unique_ptr<State> state) : state_(std::move(state)) {}
Context::~Context() = default;

std::shared_ptr<const Context> Context::Client(const Psk& key, int newest_version) {
  auto state = std::make_unique<State>();
  state->ctx = NewContext(false, newest_version);
  state->side.key = key;
  SSL_CTX_set_app_data(state->ctx, &state->side);
  SSL_CTX_set_psk_client_callback(state->ctx, ClientPsk);
  SSL_CTX_set_psk_use_session_callback(state->ctx, UseSession);
  return std::shared_ptr<const Context>(new Context(std::move(state)));
}

std::shared_ptr<const Context> Context::Server(const Keys& keys) {
  auto state = std::make_unique<State>();
  state->ctx = NewContext(true, 0);
  state->side.keys = keys;
  SSL_CTX_set_app_data(state->ctx, &state->side);
  SSL_CTX_set_psk_server_callback(state->ctx, ServerPsk);
  SSL_CTX_set_psk_find_session_callback(state->ctx, FindSession);
  return std::shared_ptr<const Context>(new Context(std::move(state)));
}

namespace {

const char* AlertText(int alert) { return SSL_alert_desc_string_long(alert); }

}  // namespace

Channel::Channel(std::shared_ptr<const Context> context) : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.context = std::move(context);
  state.ssl = SSL_new(state.context->state_->ctx);
  state.in = BIO_new(BIO_s_mem());
  state.out = BIO_new(BIO_s_mem());
  if (state.ssl == nullptr || state.in == nullptr || state.out == nullptr) {
    BIO_free(state.in);
    BIO_free(state.out);
    throw TlsError(TlsError::Cause::Other, "cannot make a TLS connection");
  }
  BIO_set_mem_eof_return(state.in, -1);  // no bytes yet is not the end
  SSL_set_bio(state.ssl, state.in, state.out);
  SSL_set_app_data(state.ssl, &state.alerts);
  if (state.context->state_->side.keys)
    SSL_set_accept_state(state.ssl);
  else
    SSL_set_connect_state(state.ssl);
}

Channel::~Channel() = default;

void Channel::Feed(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) BIO_write(state_->in, bytes.data(), static_cast<int>(bytes.size()));
}

std::vector<std::uint8_t> Channel::TakeOutput() {
  std::vector<std::uint8_t> bytes(BIO_ctrl_pending(state_->out));
  if (!bytes.empty()) {
    const int n = BIO_read(state_->out, bytes.data(), static_cast<int>(bytes.size()));
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  return bytes;
}

std::size_t Channel::Buffered() const { return BIO_ctrl_pending(state_->in); }

// The error of the call that returned `result`, in words, with its cause:
// the alert either side sent tells most.
static TlsError Failure(SSL* ssl, int result, const Alerts& alerts) {
  const int kind = SSL_get_error(ssl, result);
  const unsigned long code = ERR_peek_last_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  ERR_clear_error();
  using Cause = TlsError::Cause;
  Cause cause = Cause::Other;
  // TLS 1.2 names an unknown identity; TLS 1.3 fails the key's binder
  // (illegal parameter, or decrypt error) and, without a certificate to fall
  // back on, fails an unknown identity as a whole (handshake failure).
  for (const int alert : {alerts.received, alerts.sent}) {
    if (alert == SSL_AD_UNKNOWN_PSK_IDENTITY) cause = Cause::UnknownIdentity;
    if (alert == SSL_AD_HANDSHAKE_FAILURE) cause = Cause::NoKeyAccepted;
    if (alert == SSL_AD_DECRYPT_ERROR || alert == SSL_AD_BAD_RECORD_MAC || alert == SSL_AD_ILLEGAL_PARAMETER)
      cause = Cause::WrongKey;
    if (cause != Cause::Other) break;
  }
  std::string text;
  if (alerts.received >= 0)
    text = std::string("the peer sent the alert \"") + AlertText(alerts.received) + "\"";  // says it all
  else if (alerts.sent >= 0)
    text = std::string("the alert \"") + AlertText(alerts.sent) + "\" was sent to the peer";
  if (reason != nullptr && alerts.received < 0) text += (text.empty() ? "" : ": ") + std::string(reason);
  if (text.empty()) text = kind == SSL_ERROR_SYSCALL ? "the connection ended" : "TLS error " + std::to_string(kind);
  return TlsError(cause, text);
}

bool Channel::Handshake() {
  if (established_) return true;
  ERR_clear_error();
  const int result = SSL_do_handshake(state_->ssl);
  if (result == 1) return established_ = true;
  const int kind = SSL_get_error(state_->ssl, result);
  if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) return false;
  throw Failure(state_->ssl, result, state_->alerts);
}

std::vector<std::uint8_t> Channel::Read() {
  std::vector<std::uint8_t> data;
  std::uint8_t buffer[4096];
  while (!peer_closed_) {
    ERR_clear_error();
    const int n = SSL_read(state_->ssl, buffer, sizeof buffer);
    if (n > 0) {
      data.insert(data.end(), buffer, buffer + n);
      continue;
    }
    const int kind = SSL_get_error(state_->ssl, n);
    if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) break;
    if (kind == SSL_ERROR_ZERO_RETURN) {
      peer_closed_ = true;
      break;
    }
    throw Failure(state_->ssl, n, state_->alerts);
  }
  return data;
}

void Channel::Write(std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  ERR_clear_error();
  const int n = SSL_write(state_->ssl, data.data(), static_cast<int>(data.size()));
  if (n <= 0) throw Failure(state_->ssl, n, state_->alerts);
}

void Channel::Close() {
  ERR_clear_error();
  if (established_) SSL_shutdown(state_->ssl);
  ERR_clear_error();
}

std::string Channel::Description() const {
  return std::string(SSL_get_version(state_->ssl)) + ", " + SSL_get_cipher_name(state_->ssl);
}

}  // namespace hart::tls
