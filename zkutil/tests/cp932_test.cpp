// The code-page-932 codec against the system's iconv, and what it does with what it cannot carry.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zkutil/tests/oracle.h"
#include "zkutil/zkutil.h"

namespace {

using zk::oracle::runOnInput;

struct Code {
    unsigned value;  // a byte, or lead * 256 + trail
    std::string bytes() const {
        std::string s;
        if (value > 0xFF) s += static_cast<char>(value >> 8);
        s += static_cast<char>(value & 0xFF);
        return s;
    }
};

std::string hex(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

std::string uplus(char32_t ch) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(ch));
    return buf;
}

// Every one-byte code and every pair of a lead byte with a trail byte, as the codec sorts them.
void allCodes(std::vector<Code>& valid, std::vector<Code>& invalid) {
    for (unsigned b = 0; b < 0x100; ++b) (zk::cp932ToUnicode(b) >= 0 ? valid : invalid).push_back({b});
    for (unsigned lead = 0; lead < 0x100; ++lead) {
        if (!isDBCSLeadByte(static_cast<unsigned char>(lead))) continue;
        for (unsigned trail = 0; trail < 0x100; ++trail) {
            if (!isDBCSSecondByte(static_cast<unsigned char>(trail))) continue;
            unsigned code = lead << 8 | trail;
            (zk::cp932ToUnicode(code) >= 0 ? valid : invalid).push_back({code});
        }
    }
}

std::string utf16le(const std::u16string& units) {
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

std::u16string fromUtf16le(const std::string& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto low = static_cast<unsigned char>(bytes[i]), high = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(low | high << 8);
    }
    return units;
}

template <class String>
std::vector<String> split(const String& text, typename String::value_type separator) {
    std::vector<String> parts(1);
    for (auto c : text) {
        if (c == separator) parts.emplace_back();
        else parts.back() += c;
    }
    parts.pop_back();  // after the last separator
    return parts;
}

class Cp932Oracle : public testing::Test {
protected:
    void SetUp() override {
        if (!zk::oracle::available("iconv")) GTEST_SKIP() << "iconv is not installed";
        allCodes(valid_, invalid_);
    }
    std::vector<Code> valid_, invalid_;
};

TEST_F(Cp932Oracle, EveryCodeWithACharacterDecodesAsIconvDecodesIt) {
    std::string text;
    std::u16string expected;
    for (const Code& code : valid_) {
        text += code.bytes();
        expected += static_cast<char16_t>(zk::cp932ToUnicode(code.value));
    }
    auto iconv = runOnInput({"iconv", "-f", "CP932", "-t", "UTF-16LE"}, text);
    ASSERT_TRUE(iconv.ok()) << iconv.err;
    std::u16string theirs = fromUtf16le(iconv.out);
    ASSERT_EQ(theirs.size(), expected.size());
    for (std::size_t i = 0; i < valid_.size(); ++i)
        ASSERT_EQ(expected[i], theirs[i]) << "code " << hex(valid_[i].value);

    std::u16string ours;
    EXPECT_EQ(zk::sjisToUtf16(text.data(), text.size(), ours), ZK_CONV_EXACT);
    EXPECT_TRUE(ours == theirs);
}

// iconv -c drops what it cannot decode; after a lead byte it refuses it may take the next byte up
// again on its own. Each code is followed by a line feed, which no lead byte takes as its trail.
TEST_F(Cp932Oracle, EveryCodeWithoutACharacterIsRefusedByIconvToo) {
    std::string text;
    for (const Code& code : invalid_) text += code.bytes() + "\n";
    auto iconv = runOnInput({"iconv", "-c", "-f", "CP932", "-t", "UTF-16LE"}, text);
    std::vector<std::u16string> decoded = split(fromUtf16le(iconv.out), u'\n');
    ASSERT_EQ(decoded.size(), invalid_.size());
    for (std::size_t i = 0; i < invalid_.size(); ++i) {
        unsigned code = invalid_[i].value;
        std::u16string alone;  // the trail byte taken up on its own
        if (code > 0xFF && zk::cp932ToUnicode(code & 0xFF) >= 0) alone = char16_t(zk::cp932ToUnicode(code & 0xFF));
        EXPECT_TRUE(decoded[i].empty() || decoded[i] == alone) << "iconv decodes " << hex(code);

        std::u16string ours;
        std::string bytes = invalid_[i].bytes();
        EXPECT_EQ(zk::sjisToUtf16(bytes.data(), bytes.size(), ours) & ZK_CONV_LOST, ZK_CONV_LOST) << hex(code);
    }

    // And without -c, iconv fails on each of a sample of them.
    for (std::size_t i = 0; i < invalid_.size(); i += 101) {
        auto strict = runOnInput({"iconv", "-f", "CP932", "-t", "UTF-16LE"}, invalid_[i].bytes());
        EXPECT_FALSE(strict.ok()) << "iconv accepts " << hex(invalid_[i].value);
    }
}

TEST_F(Cp932Oracle, CodesEncodeAsIconvEncodesTheirCharacters) {
    std::u16string chars;
    for (const Code& code : valid_) chars += static_cast<char16_t>(zk::cp932ToUnicode(code.value));
    auto iconv = runOnInput({"iconv", "-f", "UTF-16LE", "-t", "CP932"}, utf16le(chars));
    ASSERT_TRUE(iconv.ok()) << iconv.err;

    std::size_t at = 0, duplicates = 0;
    for (const Code& code : valid_) {
        ASSERT_LT(at, iconv.out.size());
        std::size_t length = isDBCSLeadByte(static_cast<unsigned char>(iconv.out[at])) ? 2 : 1;
        std::string theirs = iconv.out.substr(at, length);
        at += length;

        // Shift-JIS to UTF-16LE and back.
        const std::string bytes = code.bytes();
        std::u16string one;
        zk::sjisToUtf16(bytes.data(), bytes.size(), one);
        std::string ours;
        EXPECT_EQ(zk::utf16ToSjis(one.data(), one.size(), ours), ZK_CONV_EXACT);
        EXPECT_EQ(ours, theirs) << "code " << hex(code.value);
        // A code that iconv writes otherwise is a duplicate: it cannot survive a trip to UTF-8.
        bool roundTrips = theirs == bytes;
        duplicates += !roundTrips;
        EXPECT_EQ(zk::sjisRoundTrips(bytes), roundTrips) << "code " << hex(code.value);
    }
    EXPECT_EQ(at, iconv.out.size());
    EXPECT_GT(duplicates, 0u);  // the NEC and IBM rows repeat characters of other rows

    std::string all;
    EXPECT_EQ(zk::utf16ToSjis(chars.data(), chars.size(), all), ZK_CONV_EXACT);
    EXPECT_EQ(all, iconv.out);
}

// Characters that decode from no code but that iconv -t CP932 still writes, as a look-alike.
TEST_F(Cp932Oracle, OneWayMappingsOfIconvAreReportedAsSubstitutions) {
    std::vector<bool> decoded(0x10000);
    for (const Code& code : valid_) decoded[static_cast<std::size_t>(zk::cp932ToUnicode(code.value))] = true;
    std::u16string chars, text;
    for (char32_t ch = 0; ch < 0x10000; ++ch) {
        if (decoded[ch] || (ch >= 0xD800 && ch <= 0xDFFF)) continue;
        chars += static_cast<char16_t>(ch);
        text += static_cast<char16_t>(ch);
        text += u'\n';
    }
    auto iconv = runOnInput({"iconv", "-c", "-f", "UTF-16LE", "-t", "CP932"}, utf16le(text));
    std::vector<std::string> theirs = split(iconv.out, '\n');
    ASSERT_EQ(theirs.size(), chars.size());

    std::size_t oneWay = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        std::string ours;
        unsigned status = zk::utf16ToSjis(&chars[i], 1, ours);
        if (theirs[i].empty()) {
            EXPECT_EQ(status, ZK_CONV_LOST) << uplus(chars[i]);
            EXPECT_EQ(ours, "?");
        } else {
            ++oneWay;
            EXPECT_EQ(status, ZK_CONV_SUBSTITUTED) << uplus(chars[i]);
            EXPECT_EQ(ours, theirs[i]) << uplus(chars[i]);
        }
    }
    EXPECT_GT(oneWay, 0u);
    bool flag = false;
    EXPECT_EQ(zk::unicodeToCp932(U'\u301C', &flag), 0x8160);  // WAVE DASH as the full-width tilde
    EXPECT_TRUE(flag);
}

// The UTF-8 decoder keeps its own fast paths (ASCII runs, three-byte kana and kanji), so it is held to
// iconv on every BMP character, one at a time into a reused string and all at once.
TEST_F(Cp932Oracle, EveryBmpCharacterInUtf8EncodesAsIconvEncodesIt) {
    std::u16string chars;
    for (char32_t ch = 0; ch < 0x10000; ++ch)
        if (ch != u'\n' && !(ch >= 0xD800 && ch <= 0xDFFF)) chars += static_cast<char16_t>(ch);
    std::string utf8Lines;
    std::vector<std::string> utf8(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        ASSERT_EQ(zk::utf16ToUtf8(&chars[i], 1, utf8[i]), ZK_CONV_EXACT);
        utf8Lines += utf8[i] + '\n';
    }
    auto iconv = runOnInput({"iconv", "-c", "-f", "UTF-8", "-t", "CP932"}, utf8Lines);
    std::vector<std::string> theirs = split(iconv.out, '\n');
    ASSERT_EQ(theirs.size(), chars.size());

    std::string ours = "a longer text than any one character leaves behind";
    std::string expected;
    unsigned expectedAll = ZK_CONV_EXACT;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const unsigned status = zk::utf8ToSjis(utf8[i].data(), utf8[i].size(), ours);
        unsigned want = ZK_CONV_LOST;
        if (!theirs[i].empty()) {
            const auto lead = static_cast<unsigned char>(theirs[i][0]);
            const unsigned code = theirs[i].size() == 2 ? lead << 8 | static_cast<unsigned char>(theirs[i][1]) : lead;
            want = zk::cp932ToUnicode(code) == chars[i] ? ZK_CONV_EXACT : ZK_CONV_SUBSTITUTED;
        }
        EXPECT_EQ(ours, theirs[i].empty() ? "?" : theirs[i]) << uplus(chars[i]);
        EXPECT_EQ(status, want) << uplus(chars[i]);
        expected += ours + '\n';
        expectedAll |= want;
    }
    EXPECT_EQ(zk::utf8ToSjis(utf8Lines.data(), utf8Lines.size(), ours), expectedAll);
    EXPECT_EQ(ours, expected);
}

TEST_F(Cp932Oracle, SjisToUtf8MatchesIconvOnMixedText) {
    const std::string text =
        "\x93\xfa\x96\x7b\x8c\xea" /* 日本語 */ " text 123 "
        "\xb6\xc0\xb6\xc5" /* ｶﾀｶﾅ */ "\x82\xa0\x83\x41" /* あア */ "\r\n"
        "\x87\x40\x87\x8a" /* ①㈱ */ "\x81\x60" /* ～ */ "\x81\x8f" /* ￥ */ "\\~"
        "\xfb\xfc" /* 髙 */ "\x88\x9f" /* 亜 */ "\x84\x9f" /* ─ */ "\n";
    auto iconv = runOnInput({"iconv", "-f", "CP932", "-t", "UTF-8"}, text);
    ASSERT_TRUE(iconv.ok()) << iconv.err;
    std::string ours;
    EXPECT_EQ(zk::sjisToUtf8(text.data(), text.size(), ours), ZK_CONV_EXACT);
    EXPECT_EQ(ours, iconv.out);

    std::string back;
    EXPECT_EQ(zk::utf8ToSjis(ours.data(), ours.size(), back), ZK_CONV_EXACT);
    EXPECT_EQ(back, text);
    EXPECT_TRUE(zk::sjisRoundTrips(text));
}

// A text of many megabytes is converted piece by piece: a double-byte character that straddles the
// end of a piece, a lone lead byte at the very end and NUL bytes must come out as iconv gives them.
TEST_F(Cp932Oracle, SjisToUtf8OfAWholeLargeTextMatchesIconvAcrossPieces) {
    std::string text;
    const std::string unit = "a\x82\xa0" /* aあ */ "\x93\xfa" /* 日 */ "bc\r\n";  // 9 bytes: pairs at every phase
    while (text.size() < (std::size_t{6} << 20)) text += unit;
    text += std::string("\0\x83\x41", 3);  // NUL, ア
    auto iconv = runOnInput({"iconv", "-f", "CP932", "-t", "UTF-8"}, text);
    ASSERT_TRUE(iconv.ok()) << iconv.err;
    std::string ours = "left over";
    EXPECT_EQ(zk::sjisToUtf8(text.data(), text.size(), ours), ZK_CONV_EXACT);
    EXPECT_TRUE(ours == iconv.out) << ours.size() << " bytes, iconv " << iconv.out.size();

    text += '\x82';  // a lead byte without its trail byte
    EXPECT_EQ(zk::sjisToUtf8(text.data(), text.size(), ours), unsigned{ZK_CONV_LOST});
    EXPECT_TRUE(ours == iconv.out + "?");
}

// The other way too: a character straddling a piece's end (three and four bytes at every phase) and
// one Shift-JIS lacks at the very end, into a string that held a short text.
TEST_F(Cp932Oracle, Utf8ToSjisOfAWholeLargeTextMatchesIconvAcrossPieces) {
    std::string utf8;
    const std::string unit = "a\xe3\x81\x82\xe6\x97\xa5" /* aあ日 */ "bc\r\n";  // 11 bytes: every phase
    while (utf8.size() < (std::size_t{1} << 20)) utf8 += unit;
    auto iconv = runOnInput({"iconv", "-f", "UTF-8", "-t", "CP932"}, utf8);
    ASSERT_TRUE(iconv.ok()) << iconv.err;
    std::string ours = "left over";
    EXPECT_EQ(zk::utf8ToSjis(utf8.data(), utf8.size(), ours), ZK_CONV_EXACT);
    EXPECT_TRUE(ours == iconv.out) << ours.size() << " bytes, iconv " << iconv.out.size();

    utf8 += "\xf0\x9f\x98\x80";  // U+1F600, no code: one '?'
    EXPECT_EQ(zk::utf8ToSjis(utf8.data(), utf8.size(), ours), unsigned{ZK_CONV_LOST});
    EXPECT_TRUE(ours == iconv.out + "?");

    // A loss in the first piece is still reported after the exact pieces that follow it.
    const std::string lostFirst = "\xf0\x9f\x98\x80" + utf8.substr(0, utf8.size() - 4);
    EXPECT_EQ(zk::utf8ToSjis(lostFirst.data(), lostFirst.size(), ours), unsigned{ZK_CONV_LOST});
    EXPECT_TRUE(ours == "?" + iconv.out);
}

struct LossCase {
    const char* name;
    std::string input;
    std::string output;
    unsigned status;
};

std::string sjisToUtf8(const std::string& s, unsigned& status) {
    std::string out;
    status = zk::sjisToUtf8(s.data(), s.size(), out);
    return out;
}

std::string utf8ToSjis(const std::string& s, unsigned& status) {
    std::string out;
    status = zk::utf8ToSjis(s.data(), s.size(), out);
    return out;
}

TEST(Cp932Losses, ShiftJisThatHasNoCharacterBecomesOneQuestionMarkAndKeepsWhatFollows) {
    const LossCase cases[] = {
        {"lone lead byte before CR LF", "a\x82\r\n", "a?\r\n", ZK_CONV_LOST},
        {"lone lead byte at the end", "a\x82", "a?", ZK_CONV_LOST},
        {"lead byte before an invalid trail", "\x81\x7f" "b", "?\x7f" "b", ZK_CONV_LOST},
        {"pair without a character", "\x85\x40" "c", "?c", ZK_CONV_LOST},
        {"one-byte code without a character", "\x80\xa0\xfd", "???", ZK_CONV_LOST},
        {"valid text", "\x82\xa0" /* あ */, "\xe3\x81\x82", ZK_CONV_EXACT},
    };
    for (const LossCase& c : cases) {
        unsigned status;
        EXPECT_EQ(sjisToUtf8(c.input, status), c.output) << c.name;
        EXPECT_EQ(status, c.status) << c.name;

        std::u16string units;
        status = zk::sjisToUtf16(c.input.data(), c.input.size(), units);
        std::string utf8;
        zk::utf16ToUtf8(units.data(), units.size(), utf8);
        EXPECT_EQ(utf8, c.output) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
}

TEST(Cp932Losses, Utf8ThatShiftJisCannotHoldBecomesOneQuestionMarkPerCharacter) {
    const LossCase cases[] = {
        {"four-byte sequence", "a\xf0\x9f\x98\x80" "b", "a?b", ZK_CONV_LOST},
        {"broken sequence before a line end", "\xe3\x81\r\n", "?\r\n", ZK_CONV_LOST},
        {"broken sequence at the end", "x\xe3", "x?", ZK_CONV_LOST},
        {"stray continuation bytes", "\x80\xbf", "??", ZK_CONV_LOST},
        {"overlong form", "\xc0\xaf", "??", ZK_CONV_LOST},
        {"encoded surrogate", "\xed\xa0\x80", "???", ZK_CONV_LOST},
        {"character without a code", "\xe2\x82\xac" /* € */ "1", "?1", ZK_CONV_LOST},
        {"one-way mapping", "\xe3\x80\x9c" /* 〜 WAVE DASH */, "\x81\x60", ZK_CONV_SUBSTITUTED},
        {"both at once", "\xc2\xa5" /* ¥ */ "\xe2\x82\xac", "\\?", ZK_CONV_SUBSTITUTED | ZK_CONV_LOST},
        {"faithful text", "\xe3\x81\x82\xef\xbd\xb1" /* あｱ */, "\x82\xa0\xb1", ZK_CONV_EXACT},
        {"broken kanji between ASCII runs", "abcdefgh\xe6\x97" "ijklmnop", "abcdefgh?ijklmnop", ZK_CONV_LOST},
        {"kanji cut after an ASCII run", "12345678\xe6\x97", "12345678?", ZK_CONV_LOST},
        {"kanji with an ASCII third byte", "\xe6\x97x\xe6\x97\xa5" /* 日 */, "?x\x93\xfa", ZK_CONV_LOST},
    };
    for (const LossCase& c : cases) {
        unsigned status;
        EXPECT_EQ(utf8ToSjis(c.input, status), c.output) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        std::string inPlace = c.input;
        EXPECT_EQ(zk::utf8ToSjis(inPlace.data(), inPlace.size(), inPlace), c.status) << c.name;
        EXPECT_EQ(inPlace, c.output) << c.name;
        std::string buffer = c.input;
        status = ZK_CONV_EXACT;
        buffer.resize(static_cast<size_t>(zk::utf8ToSjisBuffer(buffer.data(), buffer.size(), buffer.data(), status) -
                                          buffer.data()));
        EXPECT_EQ(buffer, c.output) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
}

TEST(Cp932Losses, Utf16AndUtf8ConvertUnitByUnit) {
    std::string utf8;
    const char16_t accents[] = u"\u00e9\u3042";
    EXPECT_EQ(zk::utf16ToUtf8(accents, 2, utf8), ZK_CONV_EXACT);
    EXPECT_EQ(utf8, "\xc3\xa9\xe3\x81\x82");

    const char16_t pair[] = u"\U0001F600";
    EXPECT_EQ(zk::utf16ToUtf8(pair, 2, utf8), ZK_CONV_EXACT);
    EXPECT_EQ(utf8, "\xf0\x9f\x98\x80");
    const char16_t lone[] = {0xD800, u'a', 0xDC00};
    EXPECT_EQ(zk::utf16ToUtf8(lone, 3, utf8), ZK_CONV_LOST);
    EXPECT_EQ(utf8, "?a?");

    std::u16string units;
    const std::string four = "a\xf0\x9f\x98\x80" "b\xe3\x81\n";
    EXPECT_EQ(zk::utf8ToUtf16(four.data(), four.size(), units), ZK_CONV_LOST);
    EXPECT_TRUE(units == u"a?b?\n");

    std::string sjis;
    EXPECT_EQ(zk::utf16ToSjis(pair, 2, sjis), ZK_CONV_LOST);
    EXPECT_EQ(sjis, "?");
}

TEST(Cp932Losses, OnlyNamesThatComeBackUnchangedRoundTrip) {
    EXPECT_TRUE(zk::sjisRoundTrips("\x81\xe0" /* ≒ */));
    EXPECT_FALSE(zk::sjisRoundTrips("\x87\x90" /* ≒ of the NEC row */));
    EXPECT_FALSE(zk::sjisRoundTrips("a\x82"));
    EXPECT_FALSE(zk::sjisRoundTrips("\x85\x40"));
    EXPECT_TRUE(zk::sjisRoundTrips(""));
}

}  // namespace
