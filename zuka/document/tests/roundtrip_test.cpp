// A file opened and saved again unchanged is written back byte for byte, in every character code, line
// end and byte-order mark, with and without a final line end: whatever the reader takes apart, the writer
// puts together the same way.
#include <cstring>
#include <string>

#include "zuka/document/tests/doc_fixture.h"
#include "zuka/text/charcode.h"
#include "zuka/text/sjis.h"

namespace doctest {
namespace {

const char* const kLines[] = {
    "int main(void) { return 0; }",
    "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8e\x9a" /* 日本語の文字 */,
    "",
    "ASCII \x82\xc6 \x8a\xbf\x8e\x9a\x82\xaa\x8d\xac\x82\xb4\x82\xe9\x8d\x73" /* と 漢字が混ざる行 */,
    "\t\x81\x40\x81\x79\x8c\xa9\x8f\x6f\x82\xb5\x81\x7a end" /* 　【見出し】 */,
};

struct JisEscape : CCharCodeOptions {
    bool ascii = true;
    bool UseAsciiEscapeInJis() const override { return ascii; }
};

class RoundTripTest : public DocTest {};

TEST_F(RoundTripTest, OpenAndSaveGiveBackTheSameBytes) {
    struct Code {
        std::uint8_t code;
        const char* iconvName;
        const char* bom;  // nullptr: the code has no mark
        bool romanEscape;  // JIS written with ESC ( J for the single-byte part, as the option's other setting
    };
    const Code codes[] = {
        {kCharCodeSjis, "CP932", nullptr, false},     {kCharCodeEuc, "EUC-JP", nullptr, false},
        {kCharCodeJis, "ISO-2022-JP", nullptr, false}, {kCharCodeJis, "ISO-2022-JP", nullptr, true},
        {kCharCodeUtf16Le, "UTF-16LE", "\xff\xfe", false}, {kCharCodeUtf8, "UTF-8", "\xef\xbb\xbf", false},
    };
    const char* const lineEnds[] = {"\r\n", "\n", "\r\r\n", "\r"};
    JisEscape escape;
    SetCharCodeOptions(&escape);
    for (const Code& code : codes) {
        escape.ascii = !code.romanEscape;
        for (const char* lineEnd : lineEnds) {
            for (int bom = 0; bom <= (code.bom ? 1 : 0); ++bom) {
                for (bool finalLineEnd : {false, true}) {
                    SCOPED_TRACE(testing::Message() << code.iconvName << (code.romanEscape ? " (J)" : "")
                                                    << " line end " << std::strlen(lineEnd) << " bom " << bom
                                                    << " final " << finalLineEnd);
                    std::string sjis;
                    for (const char* line : kLines) sjis.append(line).append(lineEnd);
                    if (!finalLineEnd) sjis.resize(sjis.size() - std::strlen(lineEnd));
                    const zk::oracle::Result converted =
                        zk::oracle::runOnInput({"iconv", "-f", "CP932", "-t", code.iconvName}, sjis);
                    ASSERT_TRUE(converted.ok()) << converted.err;
                    std::string bytes = converted.out;
                    if (code.romanEscape) {
                        for (std::size_t at = 0; (at = bytes.find("\x1b(B", at)) != std::string::npos; at += 3)
                            bytes[at + 2] = 'J';
                    }
                    if (bom) bytes = code.bom + bytes;
                    const std::string path = Write("round.txt", bytes);

                    ZukaApp().forcedCharCode = code.code;
                    auto doc = NewDoc();
                    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
                    ZukaApp().forcedCharCode = kCharCodeNone;
                    EXPECT_EQ(doc->m_file.m_charCode, code.code);
                    EXPECT_EQ(doc->m_file.m_bBom, bom);
                    EXPECT_GE(doc->m_lines.GetLineCount(), 5);
                    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
                    EXPECT_EQ(zk::oracle::readFile(path), bytes);
                }
            }
        }
    }
    SetCharCodeOptions(nullptr);
    EXPECT_TRUE(services.messages.empty());
}

// What zuka saves in each code and line end, detection reads again in that code, to the same text: JIS
// whose first character beyond ASCII is a half-width kana too, and a text of plain ASCII, which comes
// back in UTF-8, the same bytes.
TEST_F(RoundTripTest, OwnSavesInEveryCodeAndLineEndReopenAsWritten) {
    struct Code {
        std::uint8_t code;
        std::uint8_t bom;
    };
    const Code codes[] = {{kCharCodeSjis, 0}, {kCharCodeEuc, 0},  {kCharCodeJis, 0},
                          {kCharCodeUtf8, 0}, {kCharCodeUtf8, 1}, {kCharCodeUtf16Le, 1}};
    const std::uint8_t lineEnds[] = {kNewlineCrLf, kNewlineLf, kNewlineCr};
    const std::string texts[] = {
        "\xb6\xc5 C:\\path\\to ~\n" /* ｶﾅ C:\path\to ~ */ "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8e\x9a\xb1\n"
        /* 日本語の文字ｱ */ "int main(void) { return 0; }\n",
        "\x8a\xbf\x8e\x9a\x82\xc6\x83\x4a\x83\x69\n" /* 漢字とカナ */,
        "plain ASCII only\n",
    };
    for (const std::string& text : texts) {
        for (const Code& code : codes) {
            for (std::uint8_t lineEnd : lineEnds) {
                SCOPED_TRACE(testing::Message() << "code " << int(code.code) << " bom " << int(code.bom) << " line end "
                                                << int(lineEnd) << " text " << testing::PrintToString(text));
                const std::string path = Write("own.txt", text);
                ZukaApp().forcedCharCode = kCharCodeSjis;
                auto doc = NewDoc();
                ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
                ZukaApp().forcedCharCode = kCharCodeNone;
                doc->m_file.m_charCode = code.code;
                doc->m_file.m_bBom = code.bom;
                doc->m_file.m_lineEnd = lineEnd;
                doc->m_file.m_bRewriteLineEnds = 1;
                ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));

                auto again = NewDoc();
                ASSERT_TRUE(again->OnOpenDocument(path.c_str()));
                const bool ascii = text.find_first_of("\x80\x81\x82\x83\x8a\x93\xb1\xb6") == std::string::npos;
                EXPECT_EQ(again->m_file.m_charCode, ascii && code.code != kCharCodeUtf16Le ? kCharCodeUtf8 : code.code);
                EXPECT_EQ(again->m_file.m_lineEnd, lineEnd);
                std::string lines = Text(again->m_lines), wanted = text;
                const char* end = lineEnd == kNewlineCrLf ? "\r\n" : lineEnd == kNewlineCr ? "\r" : "\n";
                for (std::size_t at = 0; (at = wanted.find('\n', at)) != std::string::npos; at += std::strlen(end))
                    wanted.replace(at, 1, end);
                EXPECT_EQ(lines, wanted);
            }
        }
    }
    EXPECT_TRUE(services.messages.empty());
}

TEST_F(RoundTripTest, BytesNoCodeCanReadAreReadAsShiftJisAndComeBackByteForByte) {
    // Every byte value, in an order that makes Shift-JIS, EUC-JP and UTF-8 each impossible somewhere.
    std::string bytes;
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>((b * 7 + round * 31) & 0xFF));
    bytes = "\xe3\x81\x82\n" /* あ in UTF-8, which only UTF-8 reads */ + bytes;
    const std::string path = Write("binary.bin", bytes);
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    EXPECT_EQ(doc->m_file.m_charCode, kCharCodeSjis);
    EXPECT_FALSE(doc->m_file.m_bReadLossy);
    EXPECT_TRUE(services.messages.empty());
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    EXPECT_TRUE(zk::oracle::run({"cmp", path, Write("expected.bin", bytes)}).ok()) << "cmp finds a difference";
}

TEST_F(RoundTripTest, AnOddUtf16FileIsFlaggedLossyAndNotOverwrittenUnlessTheUserAgrees) {
    const std::string original("\xff\xfe" "A\0B", 5);
    const std::string path = Write("odd.txt", original);
    auto doc = NewDoc();
    ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
    EXPECT_EQ(doc->m_file.m_charCode, kCharCodeUtf16Le);
    EXPECT_TRUE(doc->m_file.m_bReadLossy);
    EXPECT_EQ(services.messages.size(), 1u) << "the warning";

    services.answers = {IDNO};
    EXPECT_FALSE(doc->OnSaveDocument(path.c_str()));
    EXPECT_EQ(zk::oracle::readFile(path), original);
    EXPECT_EQ(services.messages.size(), 2u) << "the question before overwriting";
    services.answers = {IDYES};
    EXPECT_TRUE(doc->OnSaveDocument(path.c_str()));
    EXPECT_EQ(zk::oracle::readFile(path), std::string("\xff\xfe" "A\0B\0", 6));
}

}  // namespace
}  // namespace doctest
