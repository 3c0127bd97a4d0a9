// The code-page-932 codec and the UTF-8 and UTF-16 forms of its text.
#include <algorithm>
#include <bitset>
#include <cstring>
#include <memory>

#include "zkutil/cp932_table.h"
#include "zkutil/sjis_internal.h"
#include "zkutil/zkutil.h"

namespace zk {
namespace {

using detail::byteAt;

// The reverse of the decode table, built once at first use: the first code of each character in
// code order, then the choices for characters with several codes, then the one-way mappings.
struct EncodeTable {
    std::uint16_t code[0x10000];
    std::bitset<0x10000> oneWay;

    EncodeTable() {
        constexpr std::uint16_t kNone = 0xFFFF;  // no code of page 932 is 0xFFFF
        for (auto& c : code) c = kNone;
        for (unsigned b = 0; b < 256; ++b) {
            char16_t ch = cp932::kSingleByte[b];
            if (ch != cp932::kNoChar && code[ch] == kNone) code[ch] = static_cast<std::uint16_t>(b);
        }
        for (unsigned lead = 0; lead < 256; ++lead) {
            int row = cp932::kLeadRow[lead];
            if (row < 0) continue;
            for (unsigned i = 0; i < cp932::kRowSize; ++i) {
                char16_t ch = cp932::kPairRows[row][i];
                if (ch != 0 && code[ch] == kNone)
                    code[ch] = static_cast<std::uint16_t>(lead << 8 | (cp932::kTrailFirst + i));
            }
        }
        for (std::size_t i = 0; i < cp932::kEncodeChoiceCount; ++i)
            code[cp932::kEncodeChoices[i].ch] = cp932::kEncodeChoices[i].code;
        for (std::size_t i = 0; i < cp932::kOneWayCount; ++i) {
            code[cp932::kOneWay[i].ch] = cp932::kOneWay[i].code;
            oneWay.set(cp932::kOneWay[i].ch);
        }
    }
};

const EncodeTable& encodeTable() {
    // A function-local static is initialised once even when several threads arrive together.
    static const std::unique_ptr<const EncodeTable> table = std::make_unique<const EncodeTable>();
    return *table;
}

// One character of Shift-JIS at p; -1 when the bytes have no character. `length` receives the
// bytes taken: a lead byte takes its trail only when the trail is valid.
int decodeAt(const char* p, const char* end, int& length) {
    length = detail::charLength(p, end);
    if (length == 2) return cp932ToUnicode(byteAt(p) << 8 | byteAt(p + 1));
    return isDBCSLeadByte(byteAt(p)) ? -1 : cp932ToUnicode(byteAt(p));
}

// Appends the Shift-JIS code of a character, or '?' when it has none; returns the ZK_CONV_* bits.
unsigned encodeCharacter(char32_t ch, std::string& out) {
    bool oneWay = false;
    int code = ch <= 0xFFFF ? unicodeToCp932(ch, &oneWay) : -1;
    if (code < 0) {
        out += '?';
        return ZK_CONV_LOST;
    }
    detail::appendCode(out, static_cast<unsigned>(code));
    return oneWay ? ZK_CONV_SUBSTITUTED : ZK_CONV_EXACT;
}

constexpr char32_t kBroken = 0xFFFFFFFF;

// One UTF-8 sequence at p, which advances past it. A broken sequence gives kBroken and takes only
// its longest valid beginning (at least one byte), so the bytes after it are read on their own.
char32_t decodeUtf8(const char*& p, const char* end) {
    unsigned b0 = byteAt(p++);
    if (b0 < 0x80) return b0;
    int more;
    char32_t ch;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        more = 1;
        ch = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        more = 2;
        ch = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;   // no overlong forms
        if (b0 == 0xED) high = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        more = 3;
        ch = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return kBroken;
    }
    for (int i = 0; i < more; ++i) {
        if (p == end) return kBroken;
        unsigned b = byteAt(p);
        if (b < low || b > high) return kBroken;
        low = 0x80, high = 0xBF;
        ch = ch << 6 | (b & 0x3F);
        ++p;
    }
    return ch;
}

void appendUtf8(char32_t ch, std::string& out) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | ch >> 6);
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | ch >> 12);
        out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ch >> 18);
        out += static_cast<char>(0x80 | (ch >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

bool isSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

}  // namespace

int cp932ToUnicode(unsigned code) {
    if (code < 0x100) {
        char16_t ch = cp932::kSingleByte[code];
        return ch == cp932::kNoChar ? -1 : ch;
    }
    unsigned lead = code >> 8, trail = code & 0xFF;
    if (lead > 0xFF || trail < cp932::kTrailFirst || trail > cp932::kTrailLast) return -1;
    int row = cp932::kLeadRow[lead];
    if (row < 0) return -1;
    char16_t ch = cp932::kPairRows[row][trail - cp932::kTrailFirst];
    return ch == 0 ? -1 : ch;
}

int unicodeToCp932(char32_t ch, bool* oneWay) {
    if (oneWay) *oneWay = false;
    if (ch > 0xFFFF || isSurrogate(ch)) return -1;
    const EncodeTable& table = encodeTable();
    std::uint16_t code = table.code[ch];
    if (code == 0xFFFF) return -1;
    if (oneWay) *oneWay = table.oneWay.test(ch);
    return code;
}

unsigned sjisToUtf16(const char* text, std::size_t length, std::u16string& out) {
    out.clear();
    out.reserve(length);
    unsigned status = ZK_CONV_EXACT;
    const char* end = text + length;
    for (const char* p = text; p < end;) {
        int taken;
        int ch = decodeAt(p, end, taken);
        p += taken;
        if (ch < 0) {
            out += u'?';
            status |= ZK_CONV_LOST;
        } else {
            out += static_cast<char16_t>(ch);
        }
    }
    return status;
}

unsigned utf16ToSjis(const char16_t* units, std::size_t count, std::string& out) {
    out.clear();
    out.reserve(count * 2);
    unsigned status = ZK_CONV_EXACT;
    for (std::size_t i = 0; i < count; ++i) {
        char32_t u = units[i];
        if (isSurrogate(u)) {
            // A surrogate pair is one character outside the BMP: one '?' for both units.
            if (u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) ++i;
            out += '?';
            status |= ZK_CONV_LOST;
            continue;
        }
        status |= encodeCharacter(u, out);
    }
    return status;
}

namespace {

// The UTF-8 bytes of every code, built once: converting a file is a table look-up per character.
struct Utf8Table {
    struct Entry {
        std::uint8_t length;  // 0: the code has no character
        char bytes[3];
    };
    Entry single[256];
    Entry pairs[64][cp932::kRowSize];

    static Entry Of(int ch) {
        Entry e{};
        if (ch < 0) return e;
        std::string utf8;
        appendUtf8(static_cast<char32_t>(ch), utf8);
        e.length = static_cast<std::uint8_t>(utf8.size());
        for (std::size_t i = 0; i < utf8.size(); ++i) e.bytes[i] = utf8[i];
        return e;
    }

    Utf8Table() {
        for (unsigned b = 0; b < 256; ++b) single[b] = isDBCSLeadByte(b) ? Entry{} : Of(cp932ToUnicode(b));
        for (unsigned lead = 0; lead < 256; ++lead) {
            int row = cp932::kLeadRow[lead];
            if (row < 0) continue;
            for (unsigned i = 0; i < cp932::kRowSize; ++i)
                pairs[row][i] = Of(cp932ToUnicode(lead << 8 | (cp932::kTrailFirst + i)));
        }
    }
};

const Utf8Table& utf8Table() {
    static const std::unique_ptr<const Utf8Table> table = std::make_unique<const Utf8Table>();
    return *table;
}

}  // namespace

namespace {

inline bool isTrail(unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Converts the characters that start before `stop` into o, which has room for three bytes per input
// byte up to stop and one more; a pair that starts before stop is read whole, its trail byte lying up
// to `end`. `from` moves past what was read; returns the end of the output.
char* sjisToUtf8Into(const unsigned char*& from, const unsigned char* stop, const unsigned char* end, char* o,
                     unsigned& status) {
    const Utf8Table& table = utf8Table();
    static constexpr Utf8Table::Entry kNone{};
    // The place read, and the status, kept here and handed back at the end: through the caller's
    // references they would be stored and read again after every byte written, as the output may alias them.
    const unsigned char* p = from;
    unsigned bits = status;
    while (p < stop) {
        // Runs of ASCII go eight bytes at a time.
        while (stop - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull) break;
            std::memcpy(o, p, 8);
            o += 8;
            p += 8;
        }
        if (p >= stop) break;
        const unsigned b = *p;
        if (b < 0x80) {
            *o++ = static_cast<char>(b);
            ++p;
            continue;
        }
        const Utf8Table::Entry* e;
        const int row = cp932::kLeadRow[b];
        if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && end - p >= 2 && isTrail(p[1])) {
            e = row >= 0 ? &table.pairs[row][p[1] - cp932::kTrailFirst] : &kNone;  // a row may be empty
            p += 2;
        } else {
            e = &table.single[b];
            ++p;
        }
        if (e->length == 0) {
            *o++ = '?';
            bits |= ZK_CONV_LOST;
        } else {
            // Three bytes always fit: the output never runs ahead of three bytes per input byte.
            std::memcpy(o, e->bytes, 3);
            o += e->length;
        }
    }
    from = p;
    status = bits;
    return o;
}

}  // namespace

unsigned sjisToUtf8(const char* text, std::size_t length, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    unsigned status = ZK_CONV_EXACT;
    // The text goes through a buffer kept by the thread, a piece at a time, and each piece is appended
    // to the output: the output is never cleared to three times the input first (for a whole text of
    // many megabytes that clearing cost more than the conversion). A pair is never cut between pieces.
    constexpr std::size_t kScratchLimit = std::size_t{4} << 20;
    constexpr std::size_t kPiece = kScratchLimit / 3 - 1;
    thread_local std::unique_ptr<char[]> scratch(new char[kScratchLimit]);
    const unsigned char* const end = p + length;
    if (length <= kPiece) {
        char* o = sjisToUtf8Into(p, end, end, scratch.get(), status);
        out.assign(scratch.get(), static_cast<std::size_t>(o - scratch.get()));
        return status;
    }
    std::string converted;  // `out` may hold the text itself
    // Japanese text takes about one and a half times its bytes; the string grows on from there.
    converted.reserve(length + length / 2);
    while (p < end) {
        const unsigned char* stop = end - p > static_cast<std::ptrdiff_t>(kPiece) ? p + kPiece : end;
        char* o = sjisToUtf8Into(p, stop, end, scratch.get(), status);
        converted.append(scratch.get(), static_cast<std::size_t>(o - scratch.get()));
    }
    out.swap(converted);
    return status;
}

char* sjisToUtf8Buffer(const char* text, std::size_t length, char* out, unsigned& status) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    return sjisToUtf8Into(p, p + length, p + length, out, status);
}

namespace {

// Encodes the UTF-8 from *from up to `stop` (a character begun before `stop` is read whole, up to `end`)
// at `o`; returns the end of the output. Never writes more bytes than it reads.
char* utf8ToSjisInto(const char*& from, const char* stop, const char* end, char* o, unsigned& status) {
    const EncodeTable& table = encodeTable();
    // The place read, and the status, kept here and handed back at the end: through the caller's
    // references they would be stored and read again after every byte written, as the output may alias them.
    const char* p = from;
    unsigned bits = status;
    while (p < stop) {
        // Runs of ASCII go eight bytes at a time.
        while (stop - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull) break;
            std::memcpy(o, &word, 8);  // o may lie in the text itself, never after p
            o += 8;
            p += 8;
        }
        if (p >= stop) break;
        const unsigned b0 = byteAt(p);
        if (b0 < 0x80) {
            *o++ = static_cast<char>(b0);
            ++p;
            continue;
        }
        char32_t ch;
        const unsigned b1 = end - p >= 3 ? byteAt(p + 1) : 0;
        const unsigned b2 = end - p >= 3 ? byteAt(p + 2) : 0;
        if (b0 >= 0xE1 && b0 <= 0xEF && b0 != 0xED && (b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
            // The kana and kanji: three bytes with no overlong or surrogate form to rule out.
            ch = (b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F);
            p += 3;
        } else {
            ch = decodeUtf8(p, end);
            if (ch == kBroken || ch > 0xFFFF) {
                *o++ = '?';
                bits |= ZK_CONV_LOST;
                continue;
            }
        }
        const std::uint16_t code = table.code[ch];
        if (code == 0xFFFF) {
            *o++ = '?';
            bits |= ZK_CONV_LOST;
            continue;
        }
        if (code > 0xFF) *o++ = static_cast<char>(code >> 8);
        *o++ = static_cast<char>(code & 0xFF);
        if (table.oneWay[ch]) bits |= ZK_CONV_SUBSTITUTED;
    }
    from = p;
    status = bits;
    return o;
}

}  // namespace

char* utf8ToSjisBuffer(const char* text, std::size_t length, char* out, unsigned& status) {
    const char* p = text;
    return utf8ToSjisInto(p, text + length, text + length, out, status);
}

unsigned utf8ToSjis(const char* text, std::size_t length, std::string& out) {
    // Shift-JIS never takes more bytes than the UTF-8 it comes from (a '?' stands for at least one
    // byte), so the output is written in place and cut to its length at the end. What `out` held is
    // overwritten, never cleared first: a string reused line after line is not zeroed, and `out` may
    // hold `text` itself, as the output never runs ahead of the input.
    unsigned status = ZK_CONV_EXACT;
    const char* p = text;
    const char* const end = text + length;
    if (out.size() >= length) {
        char* o = utf8ToSjisInto(p, end, end, out.data(), status);
        out.resize(static_cast<std::size_t>(o - out.data()));
        return status;
    }
    // A longer text than `out` holds: the string grows a piece ahead of the output, so that it is
    // never zero-filled at full size before being written (for a text of many megabytes the filling
    // cost as much as the conversion, and touched pages the shorter output never uses).
    constexpr std::size_t kPiece = std::size_t{64} << 10;
    out.reserve(length);
    std::size_t done = 0;  // output bytes so far
    while (p < end) {
        const char* stop = end - p > static_cast<std::ptrdiff_t>(kPiece) ? p + kPiece : end;
        // A character begun before `stop` takes at most three bytes after it, and gives no more
        // output than its input.
        out.resize(std::min(length, done + static_cast<std::size_t>(stop - p) + 3));
        char* base = out.data();
        char* o = utf8ToSjisInto(p, stop, end, base + done, status);
        done = static_cast<std::size_t>(o - base);
    }
    out.resize(done);
    return status;
}

unsigned utf16ToUtf8(const char16_t* units, std::size_t count, std::string& out) {
    out.clear();
    out.reserve(count * 3);
    unsigned status = ZK_CONV_EXACT;
    for (std::size_t i = 0; i < count; ++i) {
        char32_t u = units[i];
        if (!isSurrogate(u)) {
            appendUtf8(u, out);
        } else if (u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendUtf8(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00), out);
            ++i;
        } else {
            out += '?';
            status |= ZK_CONV_LOST;
        }
    }
    return status;
}

unsigned utf8ToUtf16(const char* text, std::size_t length, std::u16string& out) {
    out.clear();
    out.reserve(length);
    unsigned status = ZK_CONV_EXACT;
    const char* end = text + length;
    for (const char* p = text; p < end;) {
        char32_t ch = decodeUtf8(p, end);
        if (ch == kBroken || ch > 0xFFFF) {
            out += u'?';
            status |= ZK_CONV_LOST;
        } else {
            out += static_cast<char16_t>(ch);
        }
    }
    return status;
}

bool sjisRoundTrips(const std::string& text) {
    std::string utf8, back;
    if (sjisToUtf8(text.data(), text.size(), utf8) != ZK_CONV_EXACT) return false;
    return utf8ToSjis(utf8.data(), utf8.size(), back) == ZK_CONV_EXACT && back == text;
}

}  // namespace zk
