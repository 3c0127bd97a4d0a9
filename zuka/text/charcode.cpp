#include "zuka/text/charcode.h"

#include <algorithm>
#include <atomic>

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
