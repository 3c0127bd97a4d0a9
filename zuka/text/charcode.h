// The character-code converters: each turns one whole string of one character code into another, in
// place. The reader decodes each piece of a file with the decoder of its code, the writer encodes with
// the encoder. Each returns ZK_CONV_* bits (zkutil/zkutil.h): ZK_CONV_LOST when a character became '?'
// because the target cannot hold it (or the source held no character there), ZK_CONV_SUBSTITUTED when a
// one-way mapping changed a character; the reader and writer tell the user of both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the converters read of the application options: the JIS escape back to one-byte characters ends
// in 'B' (ASCII) unless the option asks for 'J' (JIS-Roman).
class CCharCodeOptions {
public:
    virtual bool UseAsciiEscapeInJis() const = 0;

protected:
    ~CCharCodeOptions() = default;
};

// The application registers its options once at start; without them JIS output uses ESC ( B.
void SetCharCodeOptions(const CCharCodeOptions* options);

unsigned SjisToJis(std::string& text);    // encoder of JIS
unsigned JisToSjis(std::string& text);    // decoder of JIS, each text starting in one-byte mode
// The decoder of JIS for a file read a line at a time: `shiftState` carries the set in force from one
// line to the next (0 before the first). Beyond what JisToSjis reports, ZK_CONV_RESHAPED says that the
// line was read exactly but SjisToJis writes it back with other bytes.
unsigned JisToSjis(std::string& text, int* shiftState);
unsigned SjisToEuc(std::string& text);    // encoder of EUC-JP
// The same, giving the codes read from three-byte characters (`threeByte`, as the decoder notes them)
// the form their file had.
unsigned SjisToEuc(std::string& text, const std::vector<std::uint16_t>& threeByte);
// The decoder of EUC-JP from the bytes of a file into `out`, noting the three-byte characters it reads
// in `threeByte` (sorted, each once).
unsigned EucToSjis(std::string_view bytes, std::string& out, std::vector<std::uint16_t>& threeByte);
unsigned EucToSjis(std::string& text);    // decoder of EUC-JP
unsigned SjisToUtf16(std::string& text);  // encoder of UTF-16LE: two bytes a unit, low byte first
unsigned Utf16ToSjis(std::string& text);  // decoder of UTF-16LE; an odd last byte is a lost character
unsigned SjisToUtf8(std::string& text);   // encoder of UTF-8
unsigned Utf8ToSjis(std::string& text);   // decoder of UTF-8
unsigned Utf16ToUtf8(std::string& text);

// The six codes of code page 932 whose character its own mapping and JIS X 0208's (which EUC-JP and
// JIS files, and the programs that read them, follow) give differently: ～ or 〜, ∥ or ‖, － or −,
// ￠ or ¢, ￡ or £, ￢ or ¬. A document keeps a bit per code, in this order, for the JIS X 0208
// character; its saves in UTF-8 and UTF-16 write that one, so that the characters its file used come
// back.
struct JisSymbol {
    std::uint16_t sjis;
    char32_t codePage;  // the code page's own character
    char32_t jis;       // JIS X 0208's
};
inline constexpr JisSymbol kJisSymbols[] = {
    {0x8160, 0xFF5E, 0x301C}, {0x8161, 0x2225, 0x2016}, {0x817C, 0xFF0D, 0x2212},
    {0x8191, 0xFFE0, 0x00A2}, {0x8192, 0xFFE1, 0x00A3}, {0x81CA, 0xFFE2, 0x00AC},
};
inline constexpr unsigned kAllJisSymbols = 0x3F;
// The bit of a JIS X 0208 character among the six (its code page stand-in's), 0 for any other.
unsigned JisSymbolBit(char32_t ch);
// The encoders of UTF-8 and UTF-16LE writing the six codes whose bits are set as JIS X 0208's characters.
unsigned SjisToUtf8(std::string& text, unsigned jisSymbols);
unsigned SjisToUtf16(std::string& text, unsigned jisSymbols);
unsigned Utf8ToUtf16(std::string& text);
