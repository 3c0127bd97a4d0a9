// The enciphered-text form of a document: the whole text turned into printable ASCII lines inside the
// document itself, and back. The form keeps the two header lines and the rulers of the earlier form,
// so it still reads as text, but its body is an authenticated cipher: a key made from the password by
// a memory-hard function with a random salt, XChaCha20-Poly1305 over the text, the header lines and the
// key parameters as additional data, and a hash over everything before it that tells a damaged form
// from a wrong password.
//
// Body bytes: algorithm (1 byte), opslimit and memlimit (u64 little-endian each), salt (16), nonce (24),
// ciphertext with its tag (n + 16), hash (16): n + 89 bytes, plus one zero byte when that is odd. They
// are written three digits to two bytes, 72 digits a line.
//
// A text of many megabytes goes through in pieces: the form is written a line at a time as the text is
// read, and read back in two passes over the form (the hash, then the text), so that neither side holds
// the text, the body or the form whole besides what the caller keeps.
//
// No Qt; the password and the key stay in memory the caller and this module wipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

enum class CipherResult {
    kOk,
    kNotEnciphered,  // no header of the form, or a version this program does not read
    kDamaged,        // structure, length, digit count, parameters or hash do not fit
    kWrongPassword,  // the tag does not verify
    kNoMemory,       // the key could not be made (or memory for it was refused)
};

// The cost of making the key from the password.
struct CipherLimits {
    std::uint64_t opsLimit = 0;
    std::uint64_t memLimit = 0;
};

// The cost written into new forms: the moderate one, unless a test has set another.
CipherLimits GetCipherLimits();
void SetCipherLimitsForTesting(const CipherLimits* limits);  // null: back to the moderate one

// The body's bytes besides the text's own (see above).
inline constexpr std::size_t kCipherBodyOverhead = 89;

// The first line of an enciphered form begins with this (any version).
inline constexpr std::string_view kCipherHeaderPrefix = "Zuka encrypted text ver ";

// Takes each piece of a text or a form in turn; a source hands every piece of its whole to the
// receiver, in order, each time it is called.
using CipherSink = std::function<void(std::string_view piece)>;
using CipherSource = std::function<void(const CipherSink& receiver)>;

// The enciphered form of the `length` bytes `text` hands over, to `line` one line at a time, each with
// `lineEnd` (at most 3 bytes) after it. Lines handed over before a result other than kOk are no form.
// The password is read, not kept.
CipherResult EncipherPieces(const CipherSource& text, std::uint64_t length, std::string_view password,
                            const CipherLimits& limits, const CipherSink& line, std::string_view lineEnd = {});
// The plain text of the form `form` hands over (it is asked for it twice), to `plain` in pieces. The
// tag that proves them is read only after the last piece: unless the result is kOk the receiver drops
// (and wipes) what it took.
CipherResult DecipherPieces(const CipherSource& form, std::string_view password, const CipherSink& plain);

// out = the enciphered form of text (LF line ends). The password is read, not kept.
CipherResult EncipherText(std::string* out, std::string_view text, std::string_view password,
                          const CipherLimits& limits);
// out = the plain text of an enciphered form; out is left empty unless the result is kOk. The form may
// have CR LF line ends and a body wrapped at other widths.
CipherResult DecipherText(std::string* out, std::string_view form, std::string_view password);

// Overwrites a string's bytes with zeros (the compiler may not drop it) and empties it.
void WipeString(std::string& text);

// While one lives, the kernel is asked to leave the process out of core dumps: a password is being
// typed or used, or a deciphered text is held. The last one to go lets dumps be made again, as they
// were before the first.
class CSecretHold {
public:
    CSecretHold();
    ~CSecretHold();
    CSecretHold(const CSecretHold&) = delete;
    CSecretHold& operator=(const CSecretHold&) = delete;
};

// A deciphered text stays in its document, its undo steps and memory freed since, until the process
// ends: from the first one on, the process is never put into a core dump.
void HoldSecretsUntilExit();

// Whether the kernel would put the process into a core dump now.
bool ProcessDumpable();
