// A file opened and saved again unchanged is written back byte for byte, in every character code, line
// end and byte-order mark, with and without a final line end: whatever the reader takes apart, the writer
// puts together the same way.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zkutil/zkutil.h"
#include "zuka/document/file_reader.h"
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

// A corpus made by iconv: EUC-JP-MS and EUC-JP with three-byte characters (0x8F) and half-width kana
// (0x8E), UTF-8 with four-byte sequences, and pieces of each cut anywhere, as `head -c` or a download
// cut short leaves them. Each is read in the code iconv wrote it in; a whole EUC-JP-MS file reads as
// iconv reads it into code page 932 and an unedited save gives it back byte for byte.
TEST_F(RoundTripTest, ACorpusOfIconvIsReadInTheCodeItWasWrittenIn) {
    auto iconv = [](const std::string& bytes, const char* from, const char* to) {
        const zk::oracle::Result r = zk::oracle::runOnInput({"iconv", "-f", from, "-t", to}, bytes);
        EXPECT_TRUE(r.ok()) << from << " -> " << to << ": " << r.err;
        return r.out;
    };
    struct Sample {
        const char* utf8;
        const char* code;  // iconv's name
        std::uint8_t expected;
        bool cp932Holds;  // every character has a code page 932 code
    };
    const Sample samples[] = {
        {"日本語の髙橋さんです\n", "EUC-JP-MS", kCharCodeEuc, true},
        {"纊と﨑と髙の字、ⅰとⅱ、￤と＇、№と㈱\n見出し語 /説明/\n", "EUC-JP-MS", kCharCodeEuc, true},
        {"これは丂です。\n", "EUC-JP", kCharCodeEuc, false},
        {"ふるい /丂/古/\nしゅ /丒/醜/\n", "EUC-JP", kCharCodeEuc, false},
        {"hwclock - ﾊｰﾄﾞｳｪｱｸﾛｯｸ (RTC) の時刻を問い合わせる\n", "EUC-JP", kCharCodeEuc, true},
        {"ｶﾀｶﾅ ﾃﾞｽ\n", "EUC-JP", kCharCodeEuc, true},
        {"𠮷野家で😀を食べた\n", "UTF-8", kCharCodeUtf8, false},
        {"U+1D5A8 𝖨 のような文字\n", "UTF-8", kCharCodeUtf8, false},
        {"日本語の文章を書きます。漢字とかなを混ぜて、少し長めに書いておきます。\n二行目です。\n", "UTF-8",
         kCharCodeUtf8, true},
        {"日本語の文章を書きます。漢字とかなを混ぜて、少し長めに書いておきます。\n二行目です。\n", "EUC-JP",
         kCharCodeEuc, true},
    };
    for (const Sample& sample : samples) {
        const std::string bytes = iconv(sample.utf8, "UTF-8", sample.code);
        // Whole, and cut after 8, 16, 32, 64 and 256 bytes and one or two bytes short of the end.
        std::vector<std::size_t> cuts = {bytes.size(), bytes.size() - 1, bytes.size() - 2};
        for (std::size_t n : {8, 16, 32, 64, 256})
            if (n < bytes.size()) cuts.push_back(n);
        for (std::size_t n : cuts) {
            const std::string piece = bytes.substr(0, n);
            // ASCII alone is any code's; half-width kana alone in EUC-JP read as Shift-JIS are as many
            // kanji: only a line end decides those.
            const bool plain = std::all_of(piece.begin(), piece.end(), [](char c) { return (c & 0x80) == 0; });
            bool kanaAlone = piece.find('\n') == std::string::npos && sample.expected == kCharCodeEuc;
            for (std::size_t i = 0; kanaAlone && i < piece.size(); ++i)
                if (piece[i] & 0x80) kanaAlone = piece[i++] == '\x8e';
            if (plain || kanaAlone) continue;
            SCOPED_TRACE(testing::Message() << sample.code << " " << sample.utf8 << " cut to " << n);
            const auto* u = reinterpret_cast<const unsigned char*>(piece.data());
            EXPECT_EQ(DetectCharset(u, u + piece.size()), sample.expected);
        }
        if (!sample.cp932Holds || sample.expected != kCharCodeEuc) continue;
        SCOPED_TRACE(sample.utf8);
        const std::string path = Write("corpus.txt", bytes);
        auto doc = NewDoc();
        ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
        EXPECT_EQ(doc->m_file.m_charCode, kCharCodeEuc);
        EXPECT_FALSE(doc->m_file.m_bReadLossy);
        EXPECT_EQ(Text(doc->m_lines), iconv(bytes, sample.code, "CP932"));
        doc->SetModifiedFlag(TRUE);
        ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
        EXPECT_EQ(zk::oracle::readFile(path), bytes);
    }
    EXPECT_TRUE(services.messages.empty());
}

// The six codes whose character code page 932 and JIS X 0208 map differently, in a dictionary of the
// kind EUC-JP files are: saved as UTF-8 they are JIS X 0208's characters, the file iconv reads from
// EUC-JP byte for byte; and saved back in EUC-JP the file comes back as it was.
TEST_F(RoundTripTest, AnEucJpFileSavedAsUtf8IsWhatIconvReadsOfIt) {
    const std::string utf8 = "から /〜/\nならぶ /‖/\nまいなす /−/\nせんと /¢/\nぽんど /£/\nひてい /¬/\n"
                             "まざる /〜‖−¢£¬/\n";
    for (const char* code : {"EUC-JP", "ISO-2022-JP"}) {
        SCOPED_TRACE(code);
        const zk::oracle::Result file = zk::oracle::runOnInput({"iconv", "-f", "UTF-8", "-t", code}, utf8);
        ASSERT_TRUE(file.ok()) << file.err;
        const std::string path = Write("SKK-JISYO.test", file.out);
        const std::string saved = dir.file("SKK-JISYO.utf8");
        auto doc = NewDoc();
        ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
        doc->SetModifiedFlag(TRUE);
        ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
        EXPECT_EQ(zk::oracle::readFile(path), file.out);
        doc->m_file.m_charCode = kCharCodeUtf8;
        ASSERT_TRUE(doc->OnSaveDocument(saved.c_str()));
        const zk::oracle::Result read = zk::oracle::runOnInput({"iconv", "-f", code, "-t", "UTF-8"}, file.out);
        EXPECT_EQ(read.out, utf8);
        EXPECT_EQ(zk::oracle::readFile(saved), read.out);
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

// ---- Mutated JIS -------------------------------------------------------------------------------------

// A JIS text as other programs write it: kanji, half-width kana and the JIS X 0213 planes (a character
// code page 932 holds and one it lacks) among ASCII, back in ASCII before each line end, every line end.
std::string RandomJis(std::mt19937& random)
{
    const char* const pieces[] = {
        "abc", " 2024 ", "x=1;", "\x1b$B$\"$$\x1b(B" /* あい */, "\x1b$B4A;z\x1b(B" /* 漢字 */, "\x1b(I12\x1b(B" /* ｱｲ */,
        "\x1b$(Q-!\x1b(B" /* ① */, "\x1b$(O,5$\"\x1b(B" /* ⅰあ */, "\x1b$(O)&\x1b(B" /* © */, "\x1b$(P!?\x1b(B" /* 伀 */,
        "\x1b$B%\"\x1b(J", "\t",
    };
    const char* const lineEnds[] = {"\r\n", "\n", "\r", "\r\r\n"};
    std::string bytes;
    const int lines = 1 + static_cast<int>(random() % 5);
    for (int line = 0; line < lines; ++line) {
        const int count = static_cast<int>(random() % 4);
        for (int i = 0; i < count; ++i)
            bytes += pieces[random() % std::size(pieces)];
        if (line + 1 < lines || random() % 2)
            bytes += lineEnds[random() % std::size(lineEnds)];
    }
    return bytes;
}

// The same text after a few of the faults files carry: a stray ESC, an escape put anywhere (between a CR
// and its LF too), a cut escape, a byte gone, an ESC ( B gone, the text cut short.
void Mutate(std::string& bytes, std::mt19937& random)
{
    const char* const escapes[] = {"\x1b", "\x1b(B", "\x1b$B", "\x1b$(Q", "\x1b$(P", "\x1b(I", "\x1b(Z",
                                   "\x1b$", "\x1b(", "\x1b$(", "\x1b.A", "\x1b(J"};
    const int count = static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
        const std::size_t at = bytes.empty() ? 0 : random() % (bytes.size() + 1);
        switch (random() % 5) {
        case 0:
        case 1: bytes.insert(at, escapes[random() % std::size(escapes)]); break;
        case 2: if (at < bytes.size()) bytes.erase(at, 1); break;
        case 3:
            if (const std::size_t found = bytes.find("\x1b(B", at); found != std::string::npos)
                bytes.erase(found, 3);
            break;
        default: bytes.resize(at); break;
        }
    }
}

// Over seeded random JIS, mutated: no escape byte is ever text; a read that reports nothing saves back
// byte for byte; any read saves to a file that reads back to the same lines, but for the characters the
// save question announced as '?'; iconv, where it reads the file, reads the same text.
TEST_F(RoundTripTest, MutatedJisReadsAndSavesWithoutASilentChange)
{
    const bool iconv = zk::oracle::available("iconv");
    std::mt19937 random(20261218);
    int quiet = 0, lossy = 0, judged = 0;
    const int rounds = 400;
    for (int round = 0; round < rounds; ++round) {
        std::string bytes = RandomJis(random);
        if (round % 4 != 0)
            Mutate(bytes, random);
        SCOPED_TRACE(testing::Message() << "round " << round << " bytes " << testing::PrintToString(bytes));
        const std::string path = Write("mutated.txt", bytes);

        FileReadSettings settings;
        settings.forcedCharCode = kCharCodeJis;
        CDocFileState readState;
        CLineList readLines;
        const unsigned status = ReadFile(path, readLines, readState, settings, services).convStatus;

        ZukaApp().forcedCharCode = kCharCodeJis;
        auto doc = NewDoc();
        ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
        ZukaApp().forcedCharCode = kCharCodeNone;
        const std::string text = Text(doc->m_lines);
        ASSERT_EQ(text, Text(readLines));
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << "an escape byte became text";
        EXPECT_EQ(doc->m_file.m_bReadLossy != 0, (status & ZK_CONV_LOST) != 0);
        services.messages.clear();

        if (status == ZK_CONV_EXACT) {
            ++quiet;
            ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
            EXPECT_TRUE(services.messages.empty()) << services.messages.front();
            EXPECT_TRUE(zk::oracle::readFile(path) == bytes) << testing::PrintToString(zk::oracle::readFile(path));
        }

        // Saved elsewhere, every question answered yes: the lines come back, a '?' where the question
        // said one would be.
        services.answers = {IDYES, IDYES, IDYES};
        const std::string copy = dir.file("copy.txt");
        ASSERT_TRUE(doc->OnSaveDocument(copy.c_str()));
        const bool asked = !services.messages.empty();
        lossy += asked;
        std::string wanted;
        for (int i = 0; i < doc->m_lines.GetLineCount(); ++i) {
            std::string line(doc->m_lines.GetLineText(i));
            if (i > 0 && wanted.ends_with('\r') && (line.starts_with('\n') || line.starts_with("\r\n")))
                line.insert(0, 1, '?');
            wanted += line;
        }
        for (char& c : wanted)
            if (c == '\x1b')
                c = '?';
        EXPECT_EQ(asked, wanted != text);
        services.answers.clear();
        services.messages.clear();
        ZukaApp().forcedCharCode = kCharCodeJis;
        auto again = NewDoc();
        ASSERT_TRUE(again->OnOpenDocument(copy.c_str()));
        ZukaApp().forcedCharCode = kCharCodeNone;
        EXPECT_EQ(again->m_lines.GetLineCount(), doc->m_lines.GetLineCount());
        EXPECT_TRUE(Text(again->m_lines) == wanted) << testing::PrintToString(Text(again->m_lines));
        EXPECT_FALSE(again->m_file.m_bReadLossy);
        services.messages.clear();

        // iconv as the judge where it reads the file at all; it takes ESC ( J for JIS-Roman (a yen
        // sign for the backslash), which the text holds none of.
        if (iconv && !(status & ZK_CONV_LOST)) {
            const zk::oracle::Result theirs = zk::oracle::runOnInput({"iconv", "-f", "ISO-2022-JP-3", "-t", "UTF-8"}, bytes);
            if (theirs.ok()) {
                ++judged;
                const zk::oracle::Result ours = zk::oracle::runOnInput({"iconv", "-f", "CP932", "-t", "UTF-8"}, text);
                EXPECT_TRUE(ours.out == theirs.out) << testing::PrintToString(ours.out) << " against "
                                                    << testing::PrintToString(theirs.out);
            }
        }
    }
    // The rounds reach every branch: quiet reads, saves that ask, files iconv can judge.
    EXPECT_GT(quiet, rounds / 10);
    EXPECT_GT(lossy, 0);
    EXPECT_GT(judged, rounds / 10);
}

// What the next open would read otherwise is asked about before a JIS save: a raw ESC that would begin
// an escape, a stray ESC read as '?', and a CR and LF of two lines that would become one line end. No
// leaves the file as it was; yes writes '?' there, and the file reads back with every line.
TEST_F(RoundTripTest, JisSavesAskBeforeTheNextOpenWouldReadOtherLines)
{
    struct Case {
        const char* name;
        std::uint8_t readAs;
        std::string file;
        std::string saved;  // after yes
        int lines;
    };
    const Case cases[] = {
        {"a Shift-JIS terminal log holding ESC $ B", kCharCodeSjis, "\x1b$B:GDc\n", "?$B:GDc\n", 2},
        {"a stray ESC before ESC ( B", kCharCodeJis, "\x1b\x1b(B$B:GDc\n", "?$B:GDc\n", 2},
        {"an escape between CR and LF", kCharCodeJis, "\x1b$B$\"\r\x1b(B\nabc\r\n", "\x1b$B$\"\x1b(B\r?\nabc\r\n", 4},
        {"an escape between CR and CR LF", kCharCodeJis, "a\r\x1b(B\r\n", "a\r?\r\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("asked.txt", c.file);
        ZukaApp().forcedCharCode = c.readAs;
        auto doc = NewDoc();
        ASSERT_TRUE(doc->OnOpenDocument(path.c_str()));
        ZukaApp().forcedCharCode = kCharCodeNone;
        EXPECT_EQ(doc->m_lines.GetLineCount(), c.lines);
        doc->m_file.m_charCode = kCharCodeJis;
        services.messages.clear();
        services.answers = {IDNO};
        EXPECT_FALSE(doc->OnSaveDocument(path.c_str()));
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_TRUE(zk::oracle::readFile(path) == c.file);
        services.messages.clear();
        services.answers = {IDYES};
        ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
        EXPECT_EQ(services.messages.size(), 1u);
        EXPECT_EQ(testing::PrintToString(zk::oracle::readFile(path)), testing::PrintToString(c.saved));
        ZukaApp().forcedCharCode = kCharCodeJis;
        auto again = NewDoc();
        ASSERT_TRUE(again->OnOpenDocument(path.c_str()));
        ZukaApp().forcedCharCode = kCharCodeNone;
        EXPECT_EQ(again->m_lines.GetLineCount(), c.lines);
        services.messages.clear();
    }
}

}  // namespace
}  // namespace doctest
