#include "zuka/document/cipher.h"

#include <sodium.h>
#include <sys/prctl.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr std::string_view kHeaderLine = "Zuka encrypted text ver 2.0";
constexpr std::string_view kLengthPrefix = "text length = ";
constexpr unsigned char kAlgorithm = 1;  // Argon2id key, XChaCha20-Poly1305, BLAKE2b-128 check
constexpr int kRulerWidth = 72;
constexpr std::size_t kBytesPerLine = 48;  // 72 digits
constexpr std::size_t kSaltBytes = crypto_pwhash_SALTBYTES;                          // 16
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;   // 24
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;        // 16
constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;      // 32
constexpr std::size_t kHashBytes = 16;
constexpr std::size_t kParamBytes = 1 + 8 + 8 + kSaltBytes;        // what the additional data takes of the body
constexpr std::size_t kOverhead = kParamBytes + kNonceBytes + kTagBytes + kHashBytes;  // 89
static_assert(kSaltBytes == 16 && kNonceBytes == 24 && kTagBytes == 16 && kOverhead == 89);

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

const CipherLimits* g_testLimits = nullptr;
CipherLimits g_testLimitsCopy;

int DigitValue(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

void PutU64(unsigned char* at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint64_t GetU64(const unsigned char* at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | at[i];
    return v;
}

// The two header lines as the additional data and the hash read them: always LF, the length as the
// parsed number gives it, so that CR LF or a re-wrapped body cannot break the check.
std::string HeaderText(std::uint64_t n) {
    std::string header(kHeaderLine);
    header += '\n';
    header += kLengthPrefix;
    header += std::to_string(n);
    header += '\n';
    return header;
}

void BodyHash(unsigned char* out, const std::string& header, const unsigned char* body, std::size_t count) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, kHashBytes);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(header.data()), header.size());
    crypto_generichash_update(&state, body, count);
    crypto_generichash_final(&state, out, kHashBytes);
}

// The key in guarded memory, wiped and freed however the scope is left.
class KeyBuffer {
public:
    KeyBuffer() : m_key(static_cast<unsigned char*>(sodium_malloc(kKeyBytes))) {}
    ~KeyBuffer() {
        if (m_key) sodium_free(m_key);
    }
    KeyBuffer(const KeyBuffer&) = delete;
    KeyBuffer& operator=(const KeyBuffer&) = delete;
    unsigned char* get() const { return m_key; }
    // False when the memory-hard function could not get its memory.
    bool Derive(std::string_view password, const unsigned char* salt, std::uint64_t ops, std::uint64_t mem) {
        if (!m_key) return false;
        return crypto_pwhash(m_key, kKeyBytes, password.data(), password.size(), salt, ops,
                             static_cast<std::size_t>(mem), crypto_pwhash_ALG_ARGON2ID13) == 0;
    }

private:
    unsigned char* m_key;
};

// One line of the form without its LF and a trailing CR; pos moves past the line end. False at the end.
bool NextLine(std::string_view form, std::size_t& pos, std::string_view& line) {
    if (pos >= form.size()) return false;
    std::size_t end = form.find('\n', pos);
    std::size_t next = end == std::string_view::npos ? form.size() : end + 1;
    if (end == std::string_view::npos) end = form.size();
    line = form.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = next;
    return true;
}

bool IsRuler(std::string_view line) {
    if (line.size() < 8) return false;
    for (char c : line)
        if (c != '-') return false;
    return true;
}

}  // namespace

CipherLimits GetCipherLimits() {
    if (g_testLimits) return *g_testLimits;
    return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

void SetCipherLimitsForTesting(const CipherLimits* limits) {
    if (limits) {
        g_testLimitsCopy = *limits;
        g_testLimits = &g_testLimitsCopy;
    } else {
        g_testLimits = nullptr;
    }
}

namespace {

std::mutex g_holdLock;
int g_holds = 0;
int g_dumpableBefore = 1;
std::atomic<CSecretHold*> g_untilExit{nullptr};  // never released

}  // namespace

CSecretHold::CSecretHold() {
    std::lock_guard<std::mutex> lock(g_holdLock);
    if (g_holds++ == 0) {
        g_dumpableBefore = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
        prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    }
}

CSecretHold::~CSecretHold() {
    std::lock_guard<std::mutex> lock(g_holdLock);
    if (--g_holds == 0 && g_dumpableBefore > 0) prctl(PR_SET_DUMPABLE, g_dumpableBefore, 0, 0, 0);
}

void HoldSecretsUntilExit() {
    if (g_untilExit.load()) return;
    auto* hold = new CSecretHold;
    CSecretHold* none = nullptr;
    if (!g_untilExit.compare_exchange_strong(none, hold)) delete hold;
}

bool ProcessDumpable() { return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) > 0; }

void WipeString(std::string& text) {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
    text.shrink_to_fit();
}

CipherResult EncipherText(std::string* out, std::string_view text, std::string_view password,
                          const CipherLimits& limits) {
    out->clear();
    if (sodium_init() < 0) return CipherResult::kNoMemory;
    const std::uint64_t n = text.size();
    const std::string header = HeaderText(n);
    std::vector<unsigned char> body;
    const std::size_t used = text.size() + kOverhead;
    body.resize(used + (used & 1), 0);
    body[0] = kAlgorithm;
    PutU64(&body[1], limits.opsLimit);
    PutU64(&body[9], limits.memLimit);
    unsigned char* salt = &body[17];
    unsigned char* nonce = salt + kSaltBytes;
    unsigned char* cipher = nonce + kNonceBytes;
    randombytes_buf(salt, kSaltBytes);
    randombytes_buf(nonce, kNonceBytes);

    KeyBuffer key;
    if (!key.Derive(password, salt, limits.opsLimit, limits.memLimit)) return CipherResult::kNoMemory;
    std::string additional = header;
    additional.append(reinterpret_cast<const char*>(body.data()), kParamBytes);
    unsigned long long cipherLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        cipher, &cipherLength, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
        reinterpret_cast<const unsigned char*>(additional.data()), additional.size(), nullptr, nonce, key.get());
    BodyHash(cipher + cipherLength, header, body.data(), kParamBytes + kNonceBytes + cipherLength);

    const std::string ruler = std::string(kRulerWidth, '-') + '\n';
    out->reserve(header.size() + 2 * ruler.size() + body.size() * 3 / 2 + body.size() / kBytesPerLine + 2);
    *out = header;
    *out += ruler;
    for (std::size_t j = 0; j < body.size(); j += 2) {
        if (j != 0 && j % kBytesPerLine == 0) *out += '\n';
        const unsigned v = (static_cast<unsigned>(body[j]) << 8) | body[j + 1];
        *out += kDigits[v >> 12];
        *out += kDigits[(v >> 6) & 63];
        *out += kDigits[v & 63];
    }
    *out += '\n';
    *out += ruler;
    return CipherResult::kOk;
}

CipherResult DecipherText(std::string* out, std::string_view form, std::string_view password) {
    out->clear();
    std::size_t pos = 0;
    std::string_view line;
    if (!NextLine(form, pos, line) || !line.starts_with(kCipherHeaderPrefix)) return CipherResult::kNotEnciphered;
    // Only this version is read: the earlier one's key depended on values of a program of its own
    // and never came from this one.
    if (line != kHeaderLine) return CipherResult::kNotEnciphered;
    if (sodium_init() < 0) return CipherResult::kNoMemory;

    if (!NextLine(form, pos, line) || !line.starts_with(kLengthPrefix)) return CipherResult::kDamaged;
    std::string_view number = line.substr(kLengthPrefix.size());
    if (number.empty() || number.size() > 19) return CipherResult::kDamaged;
    std::uint64_t n = 0;
    for (char c : number) {
        if (c < '0' || c > '9') return CipherResult::kDamaged;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    // Three digits carry two bytes: a length the form cannot hold is damage, not a size to allocate.
    if (n > form.size()) return CipherResult::kDamaged;
    if (!NextLine(form, pos, line) || !IsRuler(line)) return CipherResult::kDamaged;

    const std::size_t used = static_cast<std::size_t>(n) + kOverhead;
    const std::size_t bodySize = used + (used & 1);
    std::vector<unsigned char> body;
    body.reserve(bodySize);
    int group[3];
    int inGroup = 0;
    bool closed = false;
    std::size_t digits = 0;
    for (std::size_t i = pos; i < form.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(form[i]);
        if (c == '-') {
            std::size_t run = 0;
            while (i + run < form.size() && form[i + run] == '-') ++run;
            if (run >= 8) {
                closed = true;
                break;
            }
            return CipherResult::kDamaged;
        }
        if (IsLead(c) && i + 1 < form.size() && form[i + 1] != '\0') {
            ++i;
            continue;
        }
        const int value = DigitValue(c);
        if (value < 0) continue;  // line ends, blanks and what an editor put between digits
        if (++digits > bodySize / 2 * 3) return CipherResult::kDamaged;
        group[inGroup++] = value;
        if (inGroup == 3) {
            if (group[0] > 15) return CipherResult::kDamaged;
            const unsigned v = (static_cast<unsigned>(group[0]) << 12) | (group[1] << 6) | group[2];
            body.push_back(static_cast<unsigned char>(v >> 8));
            body.push_back(static_cast<unsigned char>(v & 255));
            inGroup = 0;
        }
    }
    if (!closed || body.size() != bodySize || inGroup != 0) return CipherResult::kDamaged;
    if ((used & 1) && body[used] != 0) return CipherResult::kDamaged;

    const std::string header = HeaderText(n);
    const std::size_t cipherLength = static_cast<std::size_t>(n) + kTagBytes;
    unsigned char hash[kHashBytes];
    const std::size_t hashed = kParamBytes + kNonceBytes + cipherLength;
    BodyHash(hash, header, body.data(), hashed);
    if (sodium_memcmp(hash, body.data() + hashed, kHashBytes) != 0) return CipherResult::kDamaged;
    if (body[0] != kAlgorithm) return CipherResult::kDamaged;
    const std::uint64_t ops = GetU64(&body[1]);
    const std::uint64_t mem = GetU64(&body[9]);
    if (ops < crypto_pwhash_OPSLIMIT_MIN || ops > crypto_pwhash_OPSLIMIT_SENSITIVE ||
        mem < crypto_pwhash_MEMLIMIT_MIN || mem > crypto_pwhash_MEMLIMIT_SENSITIVE)
        return CipherResult::kDamaged;

    const unsigned char* salt = &body[17];
    const unsigned char* nonce = salt + kSaltBytes;
    const unsigned char* cipher = nonce + kNonceBytes;
    KeyBuffer key;
    if (!key.Derive(password, salt, ops, mem)) return CipherResult::kNoMemory;
    std::string additional = header;
    additional.append(reinterpret_cast<const char*>(body.data()), kParamBytes);
    std::string plain(static_cast<std::size_t>(n), '\0');
    unsigned long long plainLength = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr, cipher, cipherLength,
            reinterpret_cast<const unsigned char*>(additional.data()), additional.size(), nonce, key.get()) != 0) {
        WipeString(plain);
        return CipherResult::kWrongPassword;
    }
    out->swap(plain);
    return CipherResult::kOk;
}
