#include "hart/psk_tls.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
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

// TLS 1.2: pre-shared key suites only, forward secret ones first; the
// server's order decides.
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

// An identity's bytes: printable ASCII, the blank excluded.
bool IdentityByte(unsigned char c) { return c > 0x20 && c < 0x7F; }

std::string HexByte(unsigned char c) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(c));
  return text;
}

// What a file of `mode` is, when it is no regular file.
const char* FileKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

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
  if (std::any_of(hex.begin(), hex.end(), [](char c) { return HexDigit(c) < 0; }))
    throw KeyFileError(where + ": the key is not in hex (digits and a to f only, after a single field of identity)");
  if (hex.size() % 2 != 0) throw KeyFileError(where + ": the key has an odd number of hex digits");
  if (hex.size() / 2 > kMaxKey)  // before the bytes are made
    throw KeyFileError(where + ": the key is longer than " + std::to_string(kMaxKey) + " bytes");
  Psk entry;
  entry.identity = identity;
  entry.key.resize(hex.size() / 2);
  for (std::size_t i = 0; i < entry.key.size(); ++i)
    entry.key[i] = static_cast<std::uint8_t>(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]));
  if (const auto fault = EntryFault(entry)) throw KeyFileError(where + ": " + *fault);
  return entry;
}

}  // namespace

std::optional<std::string> EntryFault(const Psk& entry) {
  const std::string& identity = entry.identity;
  if (identity.empty()) return "the identity is empty";
  if (identity.size() > kMaxIdentity) return "the identity is longer than " + std::to_string(kMaxIdentity) + " bytes";
  const auto bad = std::find_if(identity.begin(), identity.end(), [](char c) { return !IdentityByte(c); });
  if (bad != identity.end())
    return "the identity holds the byte " + HexByte(static_cast<unsigned char>(*bad)) +
           ": only printable ASCII characters other than the blank are allowed";
  if (entry.key.size() < kMinKey)
    return "the key is shorter than " + std::to_string(kMinKey) + " bytes (" + std::to_string(2 * kMinKey) +
           " hex digits, 128 bits)";
  if (entry.key.size() > kMaxKey) return "the key is longer than " + std::to_string(kMaxKey) + " bytes";
  return std::nullopt;
}

std::string Quoted(std::string_view identity) {
  std::string text = "\"";
  for (const char c : identity) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '"') {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
      text += escaped;
    }
  }
  return text + "\"";
}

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
    throw KeyFileError("key file " + file_ + " has no line for the identity " + Quoted(*identity));
  }
  if (entries_.size() != 1)
    throw KeyFileError("key file " + file_ + " holds " + std::to_string(entries_.size()) +
                       " identities: the one to use must be named");
  return entries_.front();
}

Keys ReadKeyFile(const std::string& path) {
  const std::string named = "key file " + path;
  // Without blocking: a FIFO (or a device) would hold the open until a
  // writer came. It is refused once looked at.
  posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) throw KeyFileError("cannot open " + named + ": " + std::strerror(errno));
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) throw KeyFileError("cannot read " + named + ": " + std::strerror(errno));
  if (!S_ISREG(status.st_mode))
    throw KeyFileError(named + " is " + FileKind(status.st_mode) + ": a key file must be a regular file");
  if (status.st_uid != ::geteuid())
    throw KeyFileError(named + " is owned by uid " + std::to_string(status.st_uid) + ", not by the user running (uid " +
                       std::to_string(::geteuid()) + "): a key file must belong to the user that reads it");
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
            throw KeyFileError(where + ": the identity " + Quoted(entry->identity) + " has a line already");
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

// What the callbacks of a side look at: the server's keys, and the key it
// takes for an identity it does not know; the client's key.
struct Side {
  bool server = false;
  std::optional<Keys> keys;
  Psk decoy;  // random, held by no client
  Psk key;
};

// What a connection's callbacks note: the last alert each way, a
// certificate the peer presented, an identity that is no printable text.
struct Notes {
  int received = -1;
  int sent = -1;
  bool certificate = false;
  bool bad_identity = false;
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
  Notes notes;
  ~State() { SSL_free(ssl); }
};

namespace {

const Side* SideOf(const SSL* ssl) {
  return static_cast<const Side*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
}
Notes* NotesOf(const SSL* ssl) { return static_cast<Notes*>(SSL_get_app_data(ssl)); }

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

// The server's key for `identity`. An identity it does not know, or one
// that is no printable text, gets the decoy: the handshake then fails where a
// wrong key fails it, with the same alert, and the peer cannot tell an
// unknown identity from a wrong key.
const Psk& ServerKey(const SSL* ssl, std::span<const std::uint8_t> identity) {
  const Side& side = *SideOf(ssl);
  const Notes* notes = NotesOf(ssl);
  const Psk* found = side.keys->Find(identity);
  return found == nullptr || (notes != nullptr && notes->bad_identity) ? side.decoy : *found;
}

// TLS 1.2. Under TLS 1.3 OpenSSL comes here too when FindSession gives no
// key, with the identity cut at its first NUL: only the external key counts
// there.
unsigned int ServerPsk(SSL* ssl, const char* identity, unsigned char* psk, unsigned int max_psk) {
  if (SSL_version(ssl) != TLS1_2_VERSION) return 0;
  const Psk& key = ServerKey(ssl, {reinterpret_cast<const std::uint8_t*>(identity), std::strlen(identity)});
  if (key.key.size() > max_psk) return 0;
  std::memcpy(psk, key.key.data(), key.key.size());
  return static_cast<unsigned int>(key.key.size());
}

// TLS 1.3: the identity as sent, every byte of it.
int FindSession(SSL* ssl, const unsigned char* identity, size_t length, SSL_SESSION** session) {
  *session = SessionOf(ssl, ServerKey(ssl, {identity, length}));
  return *session != nullptr ? 1 : 0;
}

// The server's view of each received handshake message, before OpenSSL reads
// it: a TLS 1.2 ClientKeyExchange (every suite served is a PSK suite) opens
// with the identity, which ServerPsk receives only up to its first NUL.
void NoteMessage(int write_p, int, int content_type, const void* buffer, size_t length, SSL* ssl, void*) {
  Notes* notes = NotesOf(ssl);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  if (write_p || content_type != SSL3_RT_HANDSHAKE || notes == nullptr || length < 6 ||
      bytes[0] != SSL3_MT_CLIENT_KEY_EXCHANGE)
    return;
  const std::size_t size = static_cast<std::size_t>(bytes[4] << 8 | bytes[5]);
  if (6 + size > length || !std::all_of(bytes + 6, bytes + 6 + size, IdentityByte)) notes->bad_identity = true;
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

// The client's check of a server certificate: there is no trust store, and
// none is ever accepted. The pre-shared key alone authenticates a server.
int RefuseCertificate(int, X509_STORE_CTX* store) {
  const auto* ssl = static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  if (Notes* notes = ssl != nullptr ? NotesOf(ssl) : nullptr) notes->certificate = true;
  X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
  return 0;
}

// True when the finished handshake was authenticated by the pre-shared key:
// TLS 1.3 with the external key accepted, TLS 1.2 with a PSK suite; no
// certificate either way.
bool KeyUsed(const SSL* ssl) {
  if (SSL_get0_peer_certificate(ssl) != nullptr) return false;
  if (SSL_version(ssl) == TLS1_3_VERSION) return SSL_session_reused(ssl) == 1;
  const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl);
  return SSL_version(ssl) == TLS1_2_VERSION && cipher != nullptr && SSL_CIPHER_get_auth_nid(cipher) == NID_auth_psk;
}

void NoteAlert(const SSL* ssl, int where, int value) {
  Notes* notes = NotesOf(ssl);
  if (notes == nullptr) return;
  if ((where & SSL_CB_READ_ALERT) == SSL_CB_READ_ALERT) notes->received = value & 0xFF;
  if ((where & SSL_CB_WRITE_ALERT) == SSL_CB_WRITE_ALERT) notes->sent = value & 0xFF;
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
  if (server) {
    SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE);
    SSL_CTX_set_num_tickets(ctx, 0);
    SSL_CTX_set_msg_callback(ctx, NoteMessage);
  } else {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, RefuseCertificate);
  }
  SSL_CTX_set_info_callback(ctx, NoteAlert);
  return ctx;
}

}  // namespace

Context::Context(std::unique_ptr<State> state) : state_(std::move(state)) {}
Context::~Context() = default;

std::shared_ptr<const Context> Context::Client(const Psk& key, int newest_version) {
  if (const auto fault = EntryFault(key))
    throw TlsError(TlsError::Cause::Other, "the key of the identity " + Quoted(key.identity) + " cannot be used: " + *fault);
  auto state = std::make_unique<State>();
  state->ctx = NewContext(false, newest_version);
  state->side.key = key;
  SSL_CTX_set_app_data(state->ctx, &state->side);
  SSL_CTX_set_psk_client_callback(state->ctx, ClientPsk);
  SSL_CTX_set_psk_use_session_callback(state->ctx, UseSession);
  return std::shared_ptr<const Context>(new Context(std::move(state)));
}

std::shared_ptr<const Context> Context::Server(const Keys& keys) {
  for (const Psk& entry : keys.entries_)
    if (const auto fault = EntryFault(entry))
      throw TlsError(TlsError::Cause::Other,
                     "the key of the identity " + Quoted(entry.identity) + " cannot be used: " + *fault);
  auto state = std::make_unique<State>();
  state->side.server = true;
  state->side.decoy.key.resize(32);
  if (RAND_bytes(state->side.decoy.key.data(), static_cast<int>(state->side.decoy.key.size())) != 1)
    throw TlsError(TlsError::Cause::Other, "cannot make random bytes");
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
    ERR_clear_error();
    throw TlsError(TlsError::Cause::Other, "cannot make a TLS connection");
  }
  BIO_set_mem_eof_return(state.in, -1);  // no bytes yet is not the end
  SSL_set_bio(state.ssl, state.in, state.out);
  SSL_set_app_data(state.ssl, &state.notes);
  if (state.context->state_->side.server)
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
static TlsError Failure(SSL* ssl, int result, const Notes& notes) {
  const int kind = SSL_get_error(ssl, result);
  const unsigned long code = ERR_peek_last_error();
  const char* reason = code != 0 ? ERR_reason_error_string(code) : nullptr;
  ERR_clear_error();
  using Cause = TlsError::Cause;
  Cause cause = Cause::Other;
  // Our server answers a wrong key and an unknown identity alike: the
  // Finished messages (TLS 1.2) or the key's binder (TLS 1.3) fail. Other
  // servers may name an unknown identity (TLS 1.2) or, under TLS 1.3 and
  // without a certificate to fall back on, fail it as a whole.
  for (const int alert : {notes.received, notes.sent}) {
    if (alert == SSL_AD_UNKNOWN_PSK_IDENTITY) cause = Cause::UnknownIdentity;
    if (alert == SSL_AD_HANDSHAKE_FAILURE) cause = Cause::NoKeyAccepted;
    if (alert == SSL_AD_DECRYPT_ERROR || alert == SSL_AD_BAD_RECORD_MAC || alert == SSL_AD_ILLEGAL_PARAMETER)
      cause = Cause::WrongKey;
    if (cause != Cause::Other) break;
  }
  std::string text;
  if (notes.certificate) {
    cause = Cause::KeyNotUsed;
    text = "it presented a certificate, and none is accepted";
  }
  const auto add = [&text](const std::string& more) { text += (text.empty() ? "" : ": ") + more; };
  if (notes.received >= 0)
    add(std::string("the peer sent the alert \"") + AlertText(notes.received) + "\"");  // says it all
  else if (notes.sent >= 0)
    add(std::string("the alert \"") + AlertText(notes.sent) + "\" was sent to the peer");
  if (reason != nullptr && notes.received < 0) add(reason);
  if (text.empty()) text = kind == SSL_ERROR_SYSCALL ? "the connection ended" : "TLS error " + std::to_string(kind);
  return TlsError(cause, text);
}

bool Channel::Handshake() {
  if (established_) return true;
  ERR_clear_error();
  const int result = SSL_do_handshake(state_->ssl);
  if (result == 1) {
    if (!KeyUsed(state_->ssl)) {
      // Nothing more goes to a peer that has not shown the key, not even
      // the rest of the handshake.
      (void)BIO_reset(state_->out);
      throw TlsError(TlsError::Cause::KeyNotUsed, "the handshake finished without the pre-shared key");
    }
    return established_ = true;
  }
  const int kind = SSL_get_error(state_->ssl, result);
  if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) return false;
  throw Failure(state_->ssl, result, state_->notes);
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
    throw Failure(state_->ssl, n, state_->notes);
  }
  return data;
}

void Channel::Write(std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  ERR_clear_error();
  const int n = SSL_write(state_->ssl, data.data(), static_cast<int>(data.size()));
  if (n <= 0) throw Failure(state_->ssl, n, state_->notes);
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
