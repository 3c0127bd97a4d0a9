// The enciphered-text form of a document (cipher.h): the key from the password, the authenticated
// cipher, and the form's header lines, rulers and printable body lines in and out.
#include "zuka/document/cipher.h"

#include <sodium.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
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
static_assert(kSaltBytes == 16 && kNonceBytes == 24 && kTagBytes == 16 && kOverhead == kCipherBodyOverhead);

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

const CipherLimits* g_testLimits = nullptr;
CipherLimits g_testLimitsCopy;

constexpr int DigitValue(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

constexpr bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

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


// ---- The form in pieces ------------------------------------------------------------------------------

namespace {

constexpr std::size_t kHeadBytes = kParamBytes + kNonceBytes;  // 57: the body before the ciphertext
// The text goes through the cipher this much at a time: a multiple of the cipher's 64-byte block.
constexpr std::size_t kCipherPieceBytes = std::size_t{1} << 16;
static_assert(kCipherPieceBytes % 64 == 0);
// A length no form of this program's texts comes near, and that the body's size cannot overflow at.
constexpr std::uint64_t kMaxCipherText = std::uint64_t{1} << 62;

// The one-shot XChaCha20-Poly1305 of the envelope, a piece at a time and byte for byte the same: a
// subkey from the key and the nonce's first 16 bytes; ChaCha20 from block 1 on with the nonce's last 8;
// Poly1305 keyed by block 0 over the additional data, the ciphertext, the paddings of both to 16 bytes
// and their two lengths. Every piece but the last is a multiple of 64 bytes.
class CAeadStream {
public:
    CAeadStream(const unsigned char* key, const unsigned char* nonce, std::string_view additional)
        : m_subkey(static_cast<unsigned char*>(sodium_malloc(crypto_core_hchacha20_OUTPUTBYTES))) {
        if (!m_subkey) return;
        crypto_core_hchacha20(m_subkey, nonce, key, nullptr);
        std::memset(m_nonce, 0, 4);
        std::memcpy(m_nonce + 4, nonce + crypto_core_hchacha20_INPUTBYTES, 8);
        unsigned char block0[64] = {};
        crypto_stream_chacha20_ietf(block0, sizeof block0, m_nonce, m_subkey);
        crypto_onetimeauth_poly1305_init(&m_mac, block0);
        sodium_memzero(block0, sizeof block0);
        m_additionalLength = additional.size();
        crypto_onetimeauth_poly1305_update(&m_mac, reinterpret_cast<const unsigned char*>(additional.data()),
                                           additional.size());
        Pad(additional.size());
    }
    ~CAeadStream() {
        sodium_memzero(&m_mac, sizeof m_mac);
        if (m_subkey) sodium_free(m_subkey);
    }
    CAeadStream(const CAeadStream&) = delete;
    CAeadStream& operator=(const CAeadStream&) = delete;

    bool Ready() const { return m_subkey != nullptr; }
    // Enciphers or deciphers `count` bytes (the same operation).
    void Xor(unsigned char* out, const unsigned char* in, std::size_t count) {
        crypto_stream_chacha20_ietf_xor_ic(out, in, count, m_nonce, m_block, m_subkey);
        m_block += static_cast<std::uint32_t>(count / 64);
    }
    void Authenticate(const unsigned char* ciphertext, std::size_t count) {
        crypto_onetimeauth_poly1305_update(&m_mac, ciphertext, count);
        m_length += count;
    }
    void Final(unsigned char* tag) {
        Pad(m_length);
        unsigned char lengths[16];
        PutU64(lengths, m_additionalLength);
        PutU64(lengths + 8, m_length);
        crypto_onetimeauth_poly1305_update(&m_mac, lengths, sizeof lengths);
        crypto_onetimeauth_poly1305_final(&m_mac, tag);
    }

private:
    void Pad(std::uint64_t length) {
        static const unsigned char zeros[16] = {};
        crypto_onetimeauth_poly1305_update(&m_mac, zeros, (16 - length % 16) % 16);
    }

    unsigned char* m_subkey;
    unsigned char m_nonce[crypto_stream_chacha20_ietf_NONCEBYTES];
    std::uint32_t m_block = 1;
    std::uint64_t m_length = 0;
    std::uint64_t m_additionalLength = 0;
    crypto_onetimeauth_poly1305_state m_mac;
};

// The last two digits of each 12-bit value, as they lie in memory.
struct LowDigitPairs {
    std::uint16_t of[4096];
    LowDigitPairs() {
        for (unsigned v = 0; v < 4096; ++v) {
            const char pair[2] = {kDigits[v >> 6], kDigits[v & 63]};
            std::memcpy(&of[v], pair, 2);
        }
    }
};
const LowDigitPairs kLowDigits;

// The body's bytes as digit lines: three digits to two bytes, 72 digits a line, the rest on the last;
// each line handed over with the caller's line end after its digits. A line is written straight into
// the buffer it is handed over from, a run of pairs at a time in locals (a store through a char may
// alias any member, which would reload them for every digit).
class CDigitWriter {
public:
    CDigitWriter(const CipherSink& line, std::string_view lineEnd) : m_line(line), m_lineEnd(lineEnd.substr(0, 3)) {}
    void Put(const unsigned char* bytes, std::size_t count) {
        if (count == 0) return;
        if (m_hasPending) {
            Pairs(&m_pending, 0, bytes, 1);
            m_hasPending = false;
            ++bytes;
            --count;
        }
        std::size_t pairs = count / 2;
        while (pairs != 0) {
            const std::size_t room = (kLineDigits - m_used) / 3;
            const std::size_t take = std::min(room, pairs);
            Pairs(bytes, 1, bytes + 1, take);
            bytes += 2 * take;
            pairs -= take;
        }
        if (count & 1) {
            m_pending = *bytes;
            m_hasPending = true;
        }
    }
    // The body's size is even: no byte is left over.
    void Finish() {
        if (m_used != 0) Hand();
    }

private:
    static constexpr std::size_t kLineDigits = kBytesPerLine / 2 * 3;

    // Writes `count` pairs, the i-th of first[i * 2 * firstStep] and second[2 * i], and hands the line
    // over when it is full.
    void Pairs(const unsigned char* first, std::size_t firstStep, const unsigned char* second, std::size_t count) {
        char* out = m_digits + m_used;
        const std::uint16_t* low = kLowDigits.of;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned v = (static_cast<unsigned>(first[2 * i * firstStep]) << 8) | second[2 * i];
            out[0] = kDigits[v >> 12];
            std::memcpy(out + 1, &low[v & 4095], 2);
            out += 3;
        }
        m_used += 3 * count;
        if (m_used == kLineDigits) Hand();
    }
    void Hand() {
        if (!m_lineEnd.empty()) std::memcpy(m_digits + m_used, m_lineEnd.data(), m_lineEnd.size());
        m_line(std::string_view(m_digits, m_used + m_lineEnd.size()));
        m_used = 0;
    }

    const CipherSink& m_line;
    std::string_view m_lineEnd;
    char m_digits[kLineDigits + 3];
    std::size_t m_used = 0;
    unsigned char m_pending = 0;
    bool m_hasPending = false;
};

// The body's bytes one class each: a digit's value, or what else the byte is to the reader.
constexpr signed char kBodyOther = -1, kBodyDash = -2, kBodyLead = -3;
struct BodyByteClasses {
    signed char of[256];
    constexpr BodyByteClasses() : of() {
        for (int c = 0; c < 256; ++c) {
            const auto byte = static_cast<unsigned char>(c);
            of[c] = c == '-' ? kBodyDash : IsLead(byte) ? kBodyLead : static_cast<signed char>(DigitValue(byte));
        }
    }
};
constexpr BodyByteClasses kBodyClasses{};
static_assert(kBodyClasses.of['A'] == 0 && kBodyClasses.of['/'] == 63 && kBodyClasses.of['\n'] == kBodyOther);

// Reads a form handed over in pieces: its three header lines, then the digits of its body, whose bytes
// go to the receiver in runs with their offset in the body. It takes what an editor or a mail program
// makes of a form: CR LF line ends, anything between the digits, a double-byte character (its second
// byte may be a digit, and is skipped with it); the body ends at the first run of 8 dashes.
class CFormReader {
public:
    using BodySink = std::function<void(std::uint64_t at, const unsigned char* bytes, std::size_t count)>;

    explicit CFormReader(BodySink body) : m_body(std::move(body)) {}

    void Put(std::string_view piece) {
        std::size_t i = 0;
        while (i < piece.size() && m_stage < kBody) HeaderByte(piece[i++]);
        if (m_stage == kBody) BodyBytes(piece.data() + i, piece.size() - i);
    }

    // kOk when the header and the body's length fit; the body's last bytes are handed over by then.
    CipherResult Finish() {
        // A last header line without its line end still counts.
        if (m_stage < kBody && m_lineBytes != 0) EndHeaderLine();
        if (m_stage == kFirst) return CipherResult::kNotEnciphered;
        if (m_stage == kFailed) return m_failure;
        if (m_stage != kBody) return CipherResult::kDamaged;
        Flush();
        if (!m_closed || m_produced != m_bodySize || m_inGroup != 0) return CipherResult::kDamaged;
        return CipherResult::kOk;
    }

    std::uint64_t TextLength() const { return m_length; }
    std::uint64_t BodySize() const { return m_bodySize; }

private:
    enum Stage { kFirst, kLength, kRuler, kBody, kFailed };

    void Fail(CipherResult result) {
        m_stage = kFailed;
        m_failure = result;
    }

    void HeaderByte(char c) {
        if (c != '\n') {
            ++m_lineBytes;
            if (m_stage == kRuler) {
                if (m_lineCr || (c != '-' && c != '\r')) m_notRuler = true;
                if (c == '\r') m_lineCr = true;
            } else if (m_line.size() < 64) {
                m_line.push_back(c);
            } else {
                m_lineTooLong = true;
            }
            return;
        }
        EndHeaderLine();
    }

    void EndHeaderLine() {
        std::string_view line = m_line;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        switch (m_stage) {
        case kFirst:
            // Only this version is read: the earlier one's key depended on values of a program of its
            // own and never came from this one.
            if (m_lineTooLong || line != kHeaderLine) return Fail(CipherResult::kNotEnciphered);
            m_stage = kLength;
            break;
        case kLength: {
            if (m_lineTooLong || !line.starts_with(kLengthPrefix)) return Fail(CipherResult::kDamaged);
            const std::string_view number = line.substr(kLengthPrefix.size());
            if (number.empty() || number.size() > 19) return Fail(CipherResult::kDamaged);
            std::uint64_t n = 0;
            for (char c : number) {
                if (c < '0' || c > '9') return Fail(CipherResult::kDamaged);
                n = n * 10 + static_cast<unsigned>(c - '0');
            }
            // A length no body can hold is damage, not a size to work with.
            if (n > kMaxCipherText) return Fail(CipherResult::kDamaged);
            m_length = n;
            const std::uint64_t used = n + kOverhead;
            m_bodySize = used + (used & 1);
            m_stage = kRuler;
            break;
        }
        case kRuler: {
            // The trailing CR of a CR LF end was counted with the line.
            const std::size_t dashes = m_lineBytes - (m_lineCr ? 1 : 0);
            if (m_notRuler || dashes < 8) return Fail(CipherResult::kDamaged);
            m_stage = kBody;
            break;
        }
        default:
            break;
        }
        m_line.clear();
        m_lineBytes = 0;
    }


    void BodyBytes(const char* text, std::size_t count) {
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        const std::uint64_t digitLimit = m_bodySize / 2 * 3;
        const signed char* of = kBodyClasses.of;
        std::size_t i = 0;
        while (i < count && !m_closed && m_stage == kBody) {
            if (m_skipTrail) {
                // The second byte of a double-byte character, whatever it is.
                m_skipTrail = false;
                ++i;
                continue;
            }
            // Runs of three digits, as nearly all of a body is, in locals the stores cannot alias.
            if (m_inGroup == 0 && m_dashes == 0) {
                std::size_t used = m_outUsed;
                std::uint64_t digits = m_digits;
                bool bad = false;
                while (i + 3 <= count) {
                    const int a = of[p[i]], b = of[p[i + 1]], c = of[p[i + 2]];
                    if ((a | b | c) < 0) break;
                    if (digits + 3 > digitLimit || a > 15) {
                        bad = true;
                        break;
                    }
                    digits += 3;
                    const unsigned v = (static_cast<unsigned>(a) << 12) | (static_cast<unsigned>(b) << 6) |
                                       static_cast<unsigned>(c);
                    m_out[used] = static_cast<unsigned char>(v >> 8);
                    m_out[used + 1] = static_cast<unsigned char>(v & 255);
                    used += 2;
                    i += 3;
                    if (used == sizeof m_out) {
                        m_outUsed = used;
                        Flush();
                        used = 0;
                    }
                }
                m_outUsed = used;
                m_digits = digits;
                if (bad) return Fail(CipherResult::kDamaged);
                if (i >= count) break;
            }
            const int value = of[p[i++]];
            if (value == kBodyDash) {
                if (++m_dashes >= 8) m_closed = true;
                continue;
            }
            if (m_dashes != 0) return Fail(CipherResult::kDamaged);
            if (value == kBodyLead) {
                m_skipTrail = true;
                continue;
            }
            if (value < 0) continue;  // line ends, blanks and what an editor put between digits
            if (++m_digits > digitLimit) return Fail(CipherResult::kDamaged);
            m_group[m_inGroup++] = value;
            if (m_inGroup == 3) {
                if (m_group[0] > 15) return Fail(CipherResult::kDamaged);
                const unsigned v = (static_cast<unsigned>(m_group[0]) << 12) | (m_group[1] << 6) | m_group[2];
                m_out[m_outUsed++] = static_cast<unsigned char>(v >> 8);
                m_out[m_outUsed++] = static_cast<unsigned char>(v & 255);
                m_inGroup = 0;
                if (m_outUsed == sizeof m_out) Flush();
            }
        }
    }

    void Flush() {
        if (m_outUsed == 0) return;
        m_body(m_produced, m_out, m_outUsed);
        m_produced += m_outUsed;
        m_outUsed = 0;
    }

    BodySink m_body;
    Stage m_stage = kFirst;
    CipherResult m_failure = CipherResult::kOk;
    std::string m_line;
    std::size_t m_lineBytes = 0;
    bool m_lineTooLong = false;
    bool m_lineCr = false;
    bool m_notRuler = false;
    std::uint64_t m_length = 0;
    std::uint64_t m_bodySize = 0;
    std::uint64_t m_digits = 0;
    std::uint64_t m_produced = 0;
    int m_group[3] = {};
    int m_inGroup = 0;
    std::size_t m_dashes = 0;
    bool m_skipTrail = false;
    bool m_closed = false;
    unsigned char m_out[kCipherPieceBytes];
    std::size_t m_outUsed = 0;
};

// Calls `take` with the part of the run [at, at + count) that lies in [from, to), and its offset there.
template <typename Take>
void InRegion(std::uint64_t at, const unsigned char* bytes, std::size_t count, std::uint64_t from, std::uint64_t to,
              Take take) {
    const std::uint64_t begin = std::max(at, from), end = std::min(at + count, to);
    if (begin < end) take(begin - from, bytes + (begin - at), static_cast<std::size_t>(end - begin));
}

// A buffer wiped before it is freed.
struct CipherWipedBuffer {
    explicit CipherWipedBuffer(std::size_t size) : bytes(size) {}
    ~CipherWipedBuffer() { sodium_memzero(bytes.data(), bytes.size()); }
    unsigned char* data() { return bytes.data(); }
    std::vector<unsigned char> bytes;
};

}  // namespace

CipherResult EncipherPieces(const CipherSource& text, std::uint64_t length, std::string_view password,
                            const CipherLimits& limits, const CipherSink& line, std::string_view lineEnd) {
    if (sodium_init() < 0 || length > kMaxCipherText) return CipherResult::kNoMemory;
    try {
        const std::string header = HeaderText(length);
        unsigned char head[kHeadBytes];
        head[0] = kAlgorithm;
        PutU64(&head[1], limits.opsLimit);
        PutU64(&head[9], limits.memLimit);
        unsigned char* salt = &head[17];
        unsigned char* nonce = salt + kSaltBytes;
        randombytes_buf(salt, kSaltBytes);
        randombytes_buf(nonce, kNonceBytes);

        KeyBuffer key;
        if (!key.Derive(password, salt, limits.opsLimit, limits.memLimit)) return CipherResult::kNoMemory;
        std::string additional = header;
        additional.append(reinterpret_cast<const char*>(head), kParamBytes);
        CAeadStream aead(key.get(), nonce, additional);
        if (!aead.Ready()) return CipherResult::kNoMemory;
        crypto_generichash_state hash;
        crypto_generichash_init(&hash, nullptr, 0, kHashBytes);
        crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(header.data()), header.size());
        crypto_generichash_update(&hash, head, kHeadBytes);

        const std::string ruler = std::string(kRulerWidth, '-').append(lineEnd);
        line(std::string(kHeaderLine).append(lineEnd));
        line(std::string(kLengthPrefix).append(std::to_string(length)).append(lineEnd));
        line(ruler);
        CDigitWriter digits(line, lineEnd);
        digits.Put(head, kHeadBytes);

        CipherWipedBuffer plain(kCipherPieceBytes);
        std::vector<unsigned char> cipher(kCipherPieceBytes);
        std::size_t filled = 0;
        std::uint64_t total = 0;
        auto encipher = [&](const unsigned char* from, std::size_t count) {
            aead.Xor(cipher.data(), from, count);
            aead.Authenticate(cipher.data(), count);
            crypto_generichash_update(&hash, cipher.data(), count);
            digits.Put(cipher.data(), count);
        };
        text([&](std::string_view piece) {
            total += piece.size();
            auto* p = reinterpret_cast<const unsigned char*>(piece.data());
            std::size_t left = piece.size();
            while (left != 0) {
                if (filled == 0 && left >= kCipherPieceBytes) {
                    encipher(p, kCipherPieceBytes);
                    p += kCipherPieceBytes;
                    left -= kCipherPieceBytes;
                    continue;
                }
                const std::size_t take = std::min(left, kCipherPieceBytes - filled);
                std::memcpy(plain.data() + filled, p, take);
                filled += take;
                p += take;
                left -= take;
                if (filled == kCipherPieceBytes) {
                    encipher(plain.data(), filled);
                    filled = 0;
                }
            }
        });
        if (filled != 0) encipher(plain.data(), filled);
        if (total != length) return CipherResult::kDamaged;

        unsigned char tail[kTagBytes + kHashBytes + 1] = {};
        aead.Final(tail);
        crypto_generichash_update(&hash, tail, kTagBytes);
        crypto_generichash_final(&hash, tail + kTagBytes, kHashBytes);
        const std::uint64_t used = length + kOverhead;
        digits.Put(tail, kTagBytes + kHashBytes + (used & 1));
        digits.Finish();
        line(ruler);
        return CipherResult::kOk;
    } catch (const std::bad_alloc&) {
        return CipherResult::kNoMemory;
    }
}

CipherResult DecipherPieces(const CipherSource& form, std::string_view password, const CipherSink& plain) {
    if (sodium_init() < 0) return CipherResult::kNoMemory;
    try {
        // First the structure and the hash, which tell a damaged form from a wrong password before the
        // key is made.
        unsigned char head[kHeadBytes] = {};
        unsigned char stored[kHashBytes] = {};
        unsigned char pad = 0;
        crypto_generichash_state hash;
        std::uint64_t hashed = 0;
        std::unique_ptr<CFormReader> reader;
        reader = std::make_unique<CFormReader>([&](std::uint64_t at, const unsigned char* bytes, std::size_t count) {
            if (at == 0) {
                const std::string header = HeaderText(reader->TextLength());
                hashed = kHeadBytes + reader->TextLength() + kTagBytes;
                crypto_generichash_init(&hash, nullptr, 0, kHashBytes);
                crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(header.data()), header.size());
            }
            InRegion(at, bytes, count, 0, kHeadBytes,
                     [&](std::uint64_t to, const unsigned char* p, std::size_t n) { std::memcpy(head + to, p, n); });
            InRegion(at, bytes, count, 0, hashed, [&](std::uint64_t, const unsigned char* p, std::size_t n) {
                crypto_generichash_update(&hash, p, n);
            });
            InRegion(at, bytes, count, hashed, hashed + kHashBytes,
                     [&](std::uint64_t to, const unsigned char* p, std::size_t n) { std::memcpy(stored + to, p, n); });
            InRegion(at, bytes, count, hashed + kHashBytes, hashed + kHashBytes + 1,
                     [&](std::uint64_t, const unsigned char* p, std::size_t) { pad = *p; });
        });
        form([&](std::string_view piece) { reader->Put(piece); });
        const CipherResult structure = reader->Finish();
        if (structure != CipherResult::kOk) return structure;
        const std::uint64_t n = reader->TextLength();
        reader.reset();
        unsigned char computed[kHashBytes];
        crypto_generichash_final(&hash, computed, kHashBytes);
        if (sodium_memcmp(computed, stored, kHashBytes) != 0) return CipherResult::kDamaged;
        if (((n + kOverhead) & 1) && pad != 0) return CipherResult::kDamaged;
        if (head[0] != kAlgorithm) return CipherResult::kDamaged;
        const std::uint64_t ops = GetU64(&head[1]);
        const std::uint64_t mem = GetU64(&head[9]);
        if (ops < crypto_pwhash_OPSLIMIT_MIN || ops > crypto_pwhash_OPSLIMIT_SENSITIVE ||
            mem < crypto_pwhash_MEMLIMIT_MIN || mem > crypto_pwhash_MEMLIMIT_SENSITIVE)
            return CipherResult::kDamaged;

        const unsigned char* salt = &head[17];
        const unsigned char* nonce = salt + kSaltBytes;
        KeyBuffer key;
        if (!key.Derive(password, salt, ops, mem)) return CipherResult::kNoMemory;
        std::string additional = HeaderText(n);
        additional.append(reinterpret_cast<const char*>(head), kParamBytes);
        CAeadStream aead(key.get(), nonce, additional);
        if (!aead.Ready()) return CipherResult::kNoMemory;

        // Then the text, a piece at a time; the tag is known only at the end, when the receiver is told.
        CipherWipedBuffer cipher(kCipherPieceBytes), text(kCipherPieceBytes);
        std::size_t filled = 0;
        unsigned char tag[kTagBytes] = {};
        auto decipher = [&] {
            aead.Authenticate(cipher.data(), filled);
            aead.Xor(text.data(), cipher.data(), filled);
            plain(std::string_view(reinterpret_cast<const char*>(text.data()), filled));
            filled = 0;
        };
        CFormReader second([&](std::uint64_t at, const unsigned char* bytes, std::size_t count) {
            InRegion(at, bytes, count, kHeadBytes, kHeadBytes + n, [&](std::uint64_t, const unsigned char* p, std::size_t k) {
                while (k != 0) {
                    const std::size_t take = std::min(k, kCipherPieceBytes - filled);
                    std::memcpy(cipher.data() + filled, p, take);
                    filled += take;
                    p += take;
                    k -= take;
                    if (filled == kCipherPieceBytes) decipher();
                }
            });
            InRegion(at, bytes, count, kHeadBytes + n, kHeadBytes + n + kTagBytes,
                     [&](std::uint64_t to, const unsigned char* p, std::size_t k) { std::memcpy(tag + to, p, k); });
        });
        form([&](std::string_view piece) { second.Put(piece); });
        if (second.Finish() != CipherResult::kOk) return CipherResult::kDamaged;
        if (filled != 0) decipher();
        unsigned char computedTag[kTagBytes];
        aead.Final(computedTag);
        if (sodium_memcmp(computedTag, tag, kTagBytes) != 0) return CipherResult::kWrongPassword;
        return CipherResult::kOk;
    } catch (const std::bad_alloc&) {
        return CipherResult::kNoMemory;
    }
}

CipherResult EncipherText(std::string* out, std::string_view text, std::string_view password,
                          const CipherLimits& limits) {
    out->clear();
    try {
        out->reserve(text.size() / 2 * 3 + text.size() / kBytesPerLine + 512);
    } catch (const std::bad_alloc&) {
        return CipherResult::kNoMemory;
    }
    const CipherResult result = EncipherPieces(
        [&](const CipherSink& take) { take(text); }, text.size(), password, limits,
        [&](std::string_view line) { out->append(line); }, "\n");
    if (result != CipherResult::kOk) out->clear();
    return result;
}

CipherResult DecipherText(std::string* out, std::string_view form, std::string_view password) {
    out->clear();
    const CipherResult result = DecipherPieces([&](const CipherSink& take) { take(form); }, password,
                                               [&](std::string_view piece) { out->append(piece); });
    if (result != CipherResult::kOk) WipeString(*out);
    return result;
}
