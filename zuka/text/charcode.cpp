// The character-code converters (charcode.h): each code to Shift-JIS and back, in place, JIS with its
// shift state carried between pieces and EUC with its three-byte characters, and the options the
// converters read.
#include "zuka/text/charcode.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "zkutil/zkutil.h"

namespace {

std::atomic<const CCharCodeOptions*> g_charCodeOptions{nullptr};

// UTF-16LE strings hold two bytes a unit, low byte first; the units are assembled byte by byte so the
// string's alignment does not matter.
std::u16string UnitsOf(const std::string& bytes)
{
    std::u16string units(bytes.size() / 2, u'\0');
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    return units;
}

void BytesOf(const std::u16string& units, std::string& bytes)
{
    bytes.resize(units.size() * 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
}

// Converts UTF-16LE bytes with `convert` (units to bytes). An odd last byte holds half a unit: it is
// one lost character.
template <typename UnitConversion>
unsigned FromUtf16(std::string& text, UnitConversion convert)
{
    const std::u16string units = UnitsOf(text);
    std::string out;
    unsigned status = convert(units.data(), units.size(), out);
    if (text.size() % 2 != 0) {
        out.push_back('?');
        status |= ZK_CONV_LOST;
    }
    text.swap(out);
    return status;
}

template <typename RangeConversion>
unsigned ConvertRange(std::string& text, RangeConversion convert)
{
    std::string out;
    unsigned status = ZK_CONV_EXACT;
    if (convert(text.data(), text.data() + text.size(), out, &status))
        text.swap(out);
    return status;
}

}  // namespace

void SetCharCodeOptions(const CCharCodeOptions* options)
{
    g_charCodeOptions.store(options);
}

unsigned SjisToJis(std::string& text)
{
    const CCharCodeOptions* options = g_charCodeOptions.load();
    const char letter = (options == nullptr || options->UseAsciiEscapeInJis()) ? 'B' : 'J';
    return ConvertRange(text, [letter](const char* b, const char* e, std::string& out, unsigned* st) {
        return trans_SJIS_JIS(b, e, out, letter, st);
    });
}

unsigned JisToSjis(std::string& text)
{
    return ConvertRange(text, [](const char* b, const char* e, std::string& out, unsigned* st) {
        return trans_JIS_SJIS(b, e, out, st);
    });
}

unsigned JisToSjis(std::string& text, int* shiftState)
{
    const int before = *shiftState;
    std::string out;
    unsigned status = ZK_CONV_EXACT;
    const bool changed = trans_JIS_SJIS(text.data(), text.data() + text.size(), out, &status, shiftState);
    // A line that starts in one-byte mode and holds neither an escape nor an 8-bit byte is read as it
    // is and written as it is; any other line is written again to see whether a save gives it back.
    const bool plain = before == 0 && !changed &&
                       std::none_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; });
    if (!(status & ZK_CONV_LOST) && !plain) {
        std::string again = out;
        SjisToJis(again);
        if (again != text)
            status |= ZK_CONV_RESHAPED;
    }
    if (changed)
        text.swap(out);
    return status;
}

unsigned SjisToEuc(std::string& text)
{
    return ConvertRange(text, [](const char* b, const char* e, std::string& out, unsigned* st) {
        return trans_SJIS_EUC(b, e, out, st);
    });
}

unsigned SjisToEuc(std::string& text, const std::vector<std::uint16_t>& threeByte)
{
    std::string out;
    unsigned status = ZK_CONV_EXACT;
    if (trans_SJIS_EUC(text.data(), text.data() + text.size(), out, &status, &threeByte))
        text.swap(out);
    return status;
}

unsigned EucToSjis(std::string_view bytes, std::string& out, std::vector<std::uint16_t>& threeByte)
{
    out.resize(bytes.size());
    unsigned status = ZK_CONV_EXACT;
    char* end = eucToSjisBuffer(bytes.data(), bytes.size(), out.data(), status, &threeByte);
    out.resize(static_cast<std::size_t>(end - out.data()));
    return status;
}

unsigned EucToSjis(std::string& text)
{
    return ConvertRange(text, [](const char* b, const char* e, std::string& out, unsigned* st) {
        return trans_EUC_SJIS(b, e, out, st);
    });
}

unsigned SjisToUtf16(std::string& text)
{
    std::u16string units;
    const unsigned status = zk::sjisToUtf16(text.data(), text.size(), units);
    BytesOf(units, text);
    return status;
}

unsigned Utf16ToSjis(std::string& text)
{
    return FromUtf16(text, zk::utf16ToSjis);
}

unsigned SjisToUtf8(std::string& text)
{
    return zk::sjisToUtf8(text.data(), text.size(), text);
}

unsigned Utf8ToSjis(std::string& text)
{
    // Shift-JIS never runs ahead of the UTF-8 it comes from: the text is its own output, written once
    // and cut to its length, with no second buffer to clear and copy back.
    return zk::utf8ToSjis(text.data(), text.size(), text);
}

unsigned Utf16ToUtf8(std::string& text)
{
    return FromUtf16(text, zk::utf16ToUtf8);
}

unsigned Utf8ToUtf16(std::string& text)
{
    std::u16string units;
    const unsigned status = zk::utf8ToUtf16(text.data(), text.size(), units);
    BytesOf(units, text);
    return status;
}

unsigned JisSymbolBit(char32_t ch)
{
    for (std::size_t k = 0; k < std::size(kJisSymbols); ++k)
        if (kJisSymbols[k].jis == ch)
            return 1u << k;
    return 0;
}

namespace {

// Encodes Shift-JIS with `encode` (which appends the conversion of a piece), the six codes whose bits
// are set going out as JIS X 0208's characters through `put`.
template <typename Encode, typename Put>
unsigned WithJisSymbols(std::string& text, unsigned jisSymbols, Encode encode, Put put)
{
    std::string out;
    unsigned status = ZK_CONV_EXACT;
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* piece = p;
    while (p < end) {
        const auto lead = static_cast<unsigned char>(*p);
        if (!isDBCSLeadByte(lead) || end - p < 2 || !isDBCSSecondByte(static_cast<unsigned char>(p[1]))) {
            ++p;
            continue;
        }
        const unsigned code = lead << 8 | static_cast<unsigned char>(p[1]);
        unsigned k = 0;
        while (k < std::size(kJisSymbols) && !((jisSymbols >> k & 1) && kJisSymbols[k].sjis == code))
            ++k;
        if (k < std::size(kJisSymbols)) {
            status |= encode(piece, static_cast<std::size_t>(p - piece), out);
            put(kJisSymbols[k].jis, out);
            piece = p + 2;
        }
        p += 2;
    }
    status |= encode(piece, static_cast<std::size_t>(end - piece), out);
    text.swap(out);
    return status;
}

}  // namespace

unsigned SjisToUtf8(std::string& text, unsigned jisSymbols)
{
    if ((jisSymbols & kAllJisSymbols) == 0)
        return SjisToUtf8(text);
    return WithJisSymbols(
        text, jisSymbols,
        [](const char* p, std::size_t n, std::string& out) {
            std::string piece;
            const unsigned status = zk::sjisToUtf8(p, n, piece);
            out += piece;
            return status;
        },
        [](char32_t ch, std::string& out) {
            if (ch < 0x800) {
                out += static_cast<char>(0xC0 | ch >> 6);
            } else {
                out += static_cast<char>(0xE0 | ch >> 12);
                out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
            }
            out += static_cast<char>(0x80 | (ch & 0x3F));
        });
}

unsigned SjisToUtf16(std::string& text, unsigned jisSymbols)
{
    if ((jisSymbols & kAllJisSymbols) == 0)
        return SjisToUtf16(text);
    return WithJisSymbols(
        text, jisSymbols,
        [](const char* p, std::size_t n, std::string& out) {
            std::string piece(p, n);
            const unsigned status = SjisToUtf16(piece);
            out += piece;
            return status;
        },
        [](char32_t ch, std::string& out) {
            out += static_cast<char>(ch & 0xFF);
            out += static_cast<char>(ch >> 8);
        });
}
