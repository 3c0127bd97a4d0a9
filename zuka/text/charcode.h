// The character-code converters: each turns one whole string of one character code into another, in
// place. The reader decodes each piece of a file with the decoder of its code, the writer encodes with
// the encoder. Each returns ZK_CONV_* bits (zkutil/zkutil.h): ZK_CONV_LOST when a character became '?'
// because the target cannot hold it (or the source held no character there), ZK_CONV_SUBSTITUTED when a
// one-way mapping changed a character; the reader and writer tell the user of both.
#pragma once

#include <cstdint>
#include <string>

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
unsigned EucToSjis(std::string& text);    // decoder of EUC-JP
unsigned SjisToUtf16(std::string& text);  // encoder of UTF-16LE: two bytes a unit, low byte first
unsigned Utf16ToSjis(std::string& text);  // decoder of UTF-16LE; an odd last byte is a lost character
unsigned SjisToUtf8(std::string& text);   // encoder of UTF-8
unsigned Utf8ToSjis(std::string& text);   // decoder of UTF-8
unsigned Utf16ToUtf8(std::string& text);
unsigned Utf8ToUtf16(std::string& text);
