// Reading files into a line list: code detection against iconv's output, line ends, the end-of-text
// byte, losses, the size limit, protection and lock, delayed reading's first lines, the first-line
// directives and the file list of project files.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "zkutil/tests/oracle.h"
#include "zkutil/zkutil.h"
#include "zuka/document/doc_file_state.h"
#include "zuka/document/doc_services.h"
#include "zuka/document/file_reader.h"
#include "zuka/text/line_list.h"

namespace {

namespace oracle = zk::oracle;

class RecordingServices : public CDocServices {
public:
    int ShowMessage(const std::string& text, UINT) override
    {
        messages.push_back(text);
        return IDOK;
    }
    void SetStatusText(const std::string& text) override { status.push_back(text); }
    void AddToRecentDirs(const std::string& folder) override { folders.push_back(folder); }
    void NoteNotWritable(WriteBlock why) override { notWritable.push_back(why); }

    std::vector<WriteBlock> notWritable;
    std::vector<std::string> messages;
    std::vector<std::string> status;
    std::vector<std::string> folders;
};

std::vector<std::string> Lines(const CLineList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.GetLineCount(); ++i)
        out.emplace_back(list.GetLineText(i));
    return out;
}

std::string Joined(const CLineList& list)
{
    std::string out;
    for (int i = 0; i < list.GetLineCount(); ++i)
        out.append(list.GetLineText(i));
    return out;
}

// One read of a file with its own services, state and list.
struct Read {
    RecordingServices services;
    CDocFileState state;
    CLineList lines;
    FileReadResult result;

    Read(const std::string& path, const FileReadSettings& settings = {})
    {
        result = ReadFile(path, lines, state, settings, services);
    }
};

class ReadingTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.file(name);
        oracle::writeFile(path, bytes);
        return path;
    }

    // The file read at once, then read later as the delayed reader takes it, `batch` lines at a time:
    // both give `bytes` in `count` lines.
    void ExpectReadAtOnceAndLater(const std::string& path, const std::string& bytes, int count, int batch)
    {
        FileReadSettings settings;
        settings.noDelay = true;
        Read whole(path, settings);
        ASSERT_EQ(whole.result.result, kReadComplete);
        EXPECT_EQ(whole.lines.GetLineCount(), count);
        EXPECT_TRUE(Joined(whole.lines) == bytes);

        settings.noDelay = false;
        settings.mayDelay = true;
        settings.delayedRdLimit = 1;
        Read later(path, settings);
        ASSERT_EQ(later.result.result, kReadPartial);
        while (!later.result.rest->ReadLines(later.lines, batch, &later.state.m_lineEnd)) {
        }
        EXPECT_FALSE(later.result.rest->Failed());
        EXPECT_TRUE(FinishDelayedRead(std::move(later.result.rest), path, later.state, settings, later.services));
        EXPECT_EQ(later.lines.GetLineCount(), count);
        EXPECT_TRUE(Joined(later.lines) == bytes);
    }

    oracle::TempDir dir;
};

// Every character of JIS X 0208 as Shift-JIS, in lines of 32, with lines of ASCII between them: the
// pairs of the double-byte range that iconv takes as characters.
std::string JisX0208Sample(const char* newline)
{
    // One pair a line, so that a pair iconv drops cannot shift the others.
    std::string range;
    for (unsigned lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF)
            continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            range += {static_cast<char>(lead), static_cast<char>(trail), '\n'};
        }
    }
    const oracle::Result kept = oracle::runOnInput({"iconv", "-c", "-f", "SHIFT_JIS", "-t", "SHIFT_JIS"}, range);
    std::string characters;
    for (std::size_t at = 0; at < kept.out.size();) {
        const std::size_t lf = kept.out.find('\n', at);
        if (lf == std::string::npos)
            break;
        if (lf - at == 2 && static_cast<unsigned char>(kept.out[at]) >= 0x81)
            characters += kept.out.substr(at, 2);
        at = lf + 1;
    }
    EXPECT_GT(characters.size(), 2 * 6000u);
    std::string sample = "ASCII text: 0123456789 abcxyz ABCXYZ !\"#$%&'()*+,-./:;<=>?@[]^_`{|}";
    sample += newline;
    for (std::size_t i = 0; i < characters.size(); i += 64) {
        sample += characters.substr(i, 64);
        sample += newline;
        if (i % 1024 == 0)
            sample += std::string("line ") + std::to_string(i) + newline;
    }
    sample += "last line";
    return sample;
}

std::string Iconv(const std::string& to, const std::string& sjis)
{
    const oracle::Result r = oracle::runOnInput({"iconv", "-f", "SHIFT_JIS", "-t", to}, sjis);
    EXPECT_TRUE(r.ok()) << r.err;
    return r.out;
}

TEST_F(ReadingTest, DetectsTheCodeOfIconvOutputAndDecodesItToTheSameText)
{
    ASSERT_TRUE(oracle::available("iconv"));
    struct Case {
        const char* iconvCode;
        const char* bom;
        std::uint8_t typeCode;  // 3 = detect
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"SHIFT_JIS", "", kCharCodeAuto, kCharCodeSjis},
        {"EUC-JP", "", kCharCodeAuto, kCharCodeEuc},
        {"ISO-2022-JP", "", kCharCodeAuto, kCharCodeJis},
        {"UTF-8", "", kCharCodeAuto, kCharCodeUtf8},
        {"UTF-8", "\xEF\xBB\xBF", kCharCodeAuto, kCharCodeUtf8},
        {"UTF-16LE", "\xFF\xFE", kCharCodeAuto, kCharCodeUtf16Le},
        // Without its mark UTF-16 is read only when the type says so.
        {"UTF-16LE", "", kCharCodeUtf16Le, kCharCodeUtf16Le},
    };
    for (const char* newline : {"\r\n", "\n"}) {
        const std::string sjis = JisX0208Sample(newline);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.iconvCode) + (*c.bom ? " with mark" : "") + (newline[0] == '\r' ? " CRLF" : " LF"));
            const std::string bytes =
                std::string(c.bom) + (std::string(c.iconvCode) == "SHIFT_JIS" ? sjis : Iconv(c.iconvCode, sjis));
            const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
            if (c.typeCode == kCharCodeAuto) {
                EXPECT_EQ(DetectCharset(begin, begin + bytes.size()), c.expected);
            }

            FileReadSettings settings;
            settings.typeCharCode = c.typeCode;
            Read read(Write("sample", bytes), settings);
            ASSERT_EQ(read.result.result, kReadComplete);
            EXPECT_EQ(read.state.m_charCode, c.expected);
            EXPECT_EQ(read.state.m_bBom, *c.bom ? 1 : 0);
            EXPECT_EQ(read.state.m_lineEnd, newline[0] == '\r' ? kNewlineCrLf : kNewlineLf);
            // iconv's Shift-JIS differs from code page 932 in a few one-way characters (WAVE DASH and
            // the like): those come back as the same bytes, reported as substituted, never lost.
            EXPECT_EQ(read.result.convStatus & ZK_CONV_LOST, 0u);
            EXPECT_TRUE(Joined(read.lines) == sjis);
            EXPECT_EQ(read.state.m_bReadLossy, 0);
            EXPECT_TRUE(read.services.messages.empty());
        }
    }
}

TEST(DetectCharsetTest, DecidesByTheRulesOfTheWalk)
{
    struct Case {
        std::string bytes;
        std::uint8_t expected;
        const char* why;
    };
    const Case cases[] = {
        // No byte decides: the system's code, whatever the line ends.
        {"", kCharCodeUtf8, "nothing at all"},
        {"abc\ndef\n", kCharCodeUtf8, "ASCII with LF"},
        {"abc\r\ndef\r\n", kCharCodeUtf8, "ASCII with CR LF"},
        {"\x83\x41\x82\xa0\n" /* アあ */, kCharCodeSjis, "the trail byte 41 belongs to its lead byte"},
        {"\x8e\xb1\xa4\xa2\n" /* ｱ あ in EUC-JP */, kCharCodeEuc, "half-width katakana in EUC-JP"},
        {"abc\x1b$Bdef", kCharCodeJis, "ESC $ B anywhere"},
        {"\xb1\xb1\x1b(J", kCharCodeJis, "an escape decides while two codes are still possible"},
        {"\x93\xfa\x1b(J" /* 日 */, kCharCodeSjis, "one code left decides before a later escape"},
        {"\xff\xfe" "a", kCharCodeUtf16Le, "UTF-16 mark"},
        {"\xef\xbb\xbf", kCharCodeUtf8, "UTF-8 mark alone"},
        {"\xe3\x81\x82\r\n" /* あ in UTF-8 */, kCharCodeUtf8, "UTF-8 that Shift-JIS also parses"},
        {"\xe3\x81\x82\n" /* あ in UTF-8 */, kCharCodeUtf8, "never EUC-JP once EUC-JP is impossible"},
        // Valid UTF-8 with a multi-byte sequence wins over the line ends.
        {"\xc3\xa9\n", kCharCodeUtf8, "all three possible: valid UTF-8"},
        {"caf\xc3\xa9\n" /* café */, kCharCodeUtf8, "accented Latin with LF"},
        {"na\xc3\xafve r\xc3\xa9sum\xc3\xa9 \xc2\xa9\n" /* naïve résumé © */, kCharCodeUtf8, "Latin-1 letters"},
        {"\xe6\x97\xa5\xe6\x9c\xac\r\n" /* 日本 */, kCharCodeUtf8, "UTF-8 with CR LF that Shift-JIS also parses"},
        {"\x1b(B\x1b[m\xe6\x97\xa5\n" /* a terminal's reset, 日 */, kCharCodeUtf8,
         "an escape with 8-bit bytes JIS cannot hold: never JIS"},
        // Shift-JIS and EUC-JP both possible: the reading that gives text, the line ends only for a tie.
        {"\xee\xef~\n" /* ⅰ~ in Shift-JIS */, kCharCodeSjis, "a symbol of Windows-made texts against a rare kanji"},
        {"\xc6\xfc\xcb\xdc\xa4\xce\xb2\xf1\xbc\xd2\r\n" /* 日本の会社 in EUC-JP */, kCharCodeEuc,
         "kana and kanji against half-width kana, with CR LF"},
        {"\xb1\xb2\r\n" /* ｱｲ in Shift-JIS, 渦 in EUC-JP */, kCharCodeEuc, "a first-level kanji against half-width kana"},
        // JIS: escapes, and 8-bit bytes only as half-width kana, as zuka's earlier saves wrote them.
        {"\xb1\x1b$B\x30\x21\x1b(B\n" /* ｱ亜 */, kCharCodeJis, "raw half-width kana before the first escape"},
        // Once one code is left it is checked to the end; when it falls too, no code can read the bytes
        // and Shift-JIS keeps them as they are.
        {"\x80\x80\n", kCharCodeSjis, "0x80 fits none of the three"},
        {"\xe3\x81\x82\n\x80", kCharCodeSjis, "UTF-8 left alone, then a stray continuation byte"},
        {"\xfe\xa1\n\x80", kCharCodeSjis, "EUC-JP left alone, then a byte it cannot hold"},
        {std::string("\x00\x01\xff\xfe\x80\x81\x82\x9f\xa0\xe0\xf0\xfd", 12), kCharCodeSjis, "binary bytes"},
        {"\xe3\x81\x82\n\xf0\x9f\x98\x80\n" /* あ and U+1F600 */, kCharCodeUtf8,
         "a four-byte sequence is read by UTF-8's decoder: still UTF-8"},
        {"\xe3\x81\x82\n\xf0\x9f\x98" "A", kCharCodeSjis, "a four-byte sequence cut short"},
        {"\xfe\xa1\x8f\xb0\xa1\n" /* a JIS X 0212 character */, kCharCodeEuc,
         "a three-byte character is read by EUC-JP's decoder: still EUC-JP"},
    };
    for (const Case& c : cases) {
        const auto* begin = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(DetectCharset(begin, begin + c.bytes.size()), c.expected) << c.why;
        // Fed a byte at a time the walk decides the same.
        CCharsetDetector detector;
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            detector.Feed(begin + i, 1);
        EXPECT_EQ(detector.Finish(), c.expected) << c.why << " (byte by byte)";
    }
}

// The forms that each code holds only rarely, and texts cut short: a candidate the bytes allow stays one,
// and a character the end of the text cuts counts against no code it could begin.
TEST(DetectCharsetTest, RareFormsAndCutCharactersKeepTheirCode)
{
    struct Case {
        std::string bytes;
        std::uint8_t expected;
        const char* why;
    };
    const Case cases[] = {
        {"\xa4\xb3\xa4\xec\x8f\xf4\xfb\n" /* これ髙 in EUC-JP-MS */, kCharCodeEuc, "a three-byte IBM kanji"},
        {"\xa4\xb3\xa4\xec\xa4\xcf\x8f\xb0\xa1\n" /* これは丂 */, kCharCodeEuc, "a three-byte character of JIS X 0212"},
        {"\x8e\xb6\x8e\xc0\x8e\xb6\x8e\xc5\n" /* ｶﾀｶﾅ in EUC-JP */, kCharCodeEuc, "half-width kana alone, with LF"},
        {"\xf0\x9f\x98\x80 \xe3\x81\x82\n" /* U+1F600 あ */, kCharCodeUtf8, "a four-byte sequence while all are possible"},
        {"\xe6\x97\xa5\xe6\x9c" /* 日 and half of 本 */, kCharCodeUtf8, "UTF-8 cut in a character"},
        {"\xe6\x97\xa5\xf0\x9f\x98" /* 日 and most of U+1F600 */, kCharCodeUtf8, "UTF-8 cut in a four-byte sequence"},
        {"\xc6\xfc\xcb\xdc\xb8\xec\xa4" /* 日本語 and half of の */, kCharCodeEuc, "EUC-JP cut in a character"},
        {"\xa4\xb3\xa4\xec\x8f\xb0" /* これ and most of 丂 */, kCharCodeEuc, "EUC-JP cut in a three-byte one"},
        {"\xcc\xbe\xc1\xb0\xcc\xbe\xc1\xb0" /* 名前名前 in EUC-JP */, kCharCodeEuc, "0xC1 begins no UTF-8 character"},
        {"\x93\xfa\x96\x7b\x8c\xea\x82" /* 日本語 and half of a kana */, kCharCodeSjis, "Shift-JIS cut in a character"},
    };
    for (const Case& c : cases) {
        const auto* begin = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(DetectCharset(begin, begin + c.bytes.size()), c.expected) << c.why;
        CCharsetDetector detector;
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            detector.Feed(begin + i, 1);
        EXPECT_EQ(detector.Finish(), c.expected) << c.why << " (byte by byte)";
    }
}

// Seeded text of words as people write them: hiragana between kanji and katakana words, punctuation,
// ASCII words and numbers, line ends; accented Latin words too when `latin`. UTF-8, `chars` characters.
std::string RealisticText(std::mt19937& rng, std::size_t chars, bool latin)
{
    static const char* const kWords[] = {
        "日本", "東京", "会社", "時間", "問題", "世界", "情報", "文字", "漢字", "変換", "設定", "保存", "検索",
        "確認", "表示", "開発", "機能", "最初", "今日", "言葉", "仕事", "電話", "名前", "学校", "先生", "読み込み",
        "ファイル", "テキスト", "エディタ", "コード", "データ", "システム", "メモリ", "ウィンドウ", "サーバー",
        "の", "は", "が", "を", "に", "で", "と", "も", "から", "まで", "です", "ます", "した", "する", "ない",
        "ありません", "でしょう", "について", "ください", "これ", "それ", "あの",
        "、", "。", "「", "」", "・", "ー", "（", "）", "！", "？", "：",
        "file", "main()", "x = 1;", "2026", "OK", "README", " ", " ", "\n",
    };
    static const char* const kLatin[] = {"café", "naïve", "résumé", "Ærø", "über", "señor", "©", "Zürich", "façade"};
    std::string text;
    std::size_t count = 0;
    while (count < chars) {
        const bool accented = latin && rng() % 6 == 0;
        const std::string word = accented ? kLatin[rng() % std::size(kLatin)] : kWords[rng() % std::size(kWords)];
        // Characters, not bytes: a word too long for what is left is cut at a character.
        for (std::size_t i = 0; i < word.size() && count < chars; ++count) {
            std::size_t length = 1;
            const auto lead = static_cast<unsigned char>(word[i]);
            if (lead >= 0xF0) length = 4;
            else if (lead >= 0xE0) length = 3;
            else if (lead >= 0xC0) length = 2;
            text.append(word, i, length);
            i += length;
        }
    }
    return text;
}

// Detection judged from outside: samples of 1 to 2,000 characters written by iconv in each code with
// each line end. From 8 characters on none is read in another code; a UTF-8 sample with a multi-byte
// character never, at any length. A sample of ASCII alone reads alike in every code.
TEST(DetectCharsetTest, IconvSamplesOfEveryCodeAndLineEndAreDetectedInTheirCode)
{
    ASSERT_TRUE(oracle::available("iconv"));
    std::mt19937 rng(53);
    const std::size_t lengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 24, 40, 64, 100, 160, 300, 500, 1000, 2000};
    std::vector<std::string> japanese, latin;
    for (int round = 0; round < 4; ++round) {
        for (std::size_t chars : lengths) {
            japanese.push_back(RealisticText(rng, chars, false));
            latin.push_back(RealisticText(rng, chars, true));
        }
    }
    // One iconv run a code over every sample, each sample after a unit separator: an ASCII byte ends any
    // double-byte run of ISO-2022-JP before it, so each piece reads alone.
    auto written = [](const std::vector<std::string>& samples, const char* code) {
        std::string joined;
        for (const std::string& s : samples)
            joined += "\x1f" + s;
        const oracle::Result r = oracle::runOnInput({"iconv", "-f", "UTF-8", "-t", code}, joined);
        EXPECT_TRUE(r.ok()) << code << ": " << r.err;
        std::vector<std::string> pieces;
        for (std::size_t at = r.out.find('\x1f'); at != std::string::npos;) {
            const std::size_t next = r.out.find('\x1f', at + 1);
            pieces.push_back(r.out.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
            at = next;
        }
        EXPECT_EQ(pieces.size(), samples.size()) << code;
        return pieces;
    };
    struct Code {
        const char* iconv;
        std::uint8_t code;
        const std::vector<std::string>* samples;
    };
    const Code codes[] = {
        {"CP932", kCharCodeSjis, &japanese},
        {"EUC-JP-MS", kCharCodeEuc, &japanese},
        {"ISO-2022-JP", kCharCodeJis, &japanese},
        {"UTF-8", kCharCodeUtf8, &japanese},
        {"UTF-8", kCharCodeUtf8, &latin},
    };
    for (const Code& c : codes) {
        const std::vector<std::string> pieces = written(*c.samples, c.iconv);
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const std::string& utf8 = (*c.samples)[k];
            const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
            std::size_t chars = 0;
            for (char b : utf8)
                chars += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
            if (ascii || (chars < 8 && c.code != kCharCodeUtf8))
                continue;
            // Line ends are ASCII in each of these codes: LF turned into CR LF or CR after iconv.
            for (const char* newline : {"\n", "\r\n", "\r"}) {
                std::string bytes;
                for (char b : pieces[k])
                    b == '\n' ? bytes += newline : bytes += b;
                const auto* u = reinterpret_cast<const unsigned char*>(bytes.data());
                EXPECT_EQ(DetectCharset(u, u + bytes.size()), c.code)
                    << c.iconv << ", " << chars << " characters, line end " << (newline[1] ? "CR LF" : newline[0] == '\r' ? "CR" : "LF")
                    << ": " << ::testing::PrintToString(utf8);
            }
        }
    }
}

TEST(DetectCharsetTest, TheOneCodeLeftIsCheckedToTheEndOfALongText)
{
    // UTF-8 is the one code left after its first character; the rest comes in pieces, valid throughout
    // (ASCII runs, three- and four-byte sequences) or with one stray byte somewhere.
    std::string rest;
    for (int i = 0; i < 300; ++i)
        rest += "ascii text " + std::to_string(i) + " \xe6\x97\xa5\xe6\x9c\xac" /* 日本 */
                " \xf0\x9f\x98\x80" /* U+1F600 */ "\n";
    const std::string first = "\xe3\x81\x82\n" /* あ */;
    auto detect = [&](const std::string& text, std::size_t cut) {
        CCharsetDetector detector;
        detector.Feed(reinterpret_cast<const unsigned char*>(first.data()), first.size());
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        detector.Feed(p, cut);
        detector.Feed(p + cut, text.size() - cut);
        return detector.Finish();
    };
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, rest.size() / 3 + 1, rest.size() - 1}) {
        EXPECT_EQ(detect(rest, cut), kCharCodeUtf8) << "cut at " << cut;
        const std::size_t size = rest.size();
        for (std::size_t near : {std::size_t{5}, size / 2, size / 2 + 13, size - 3, size - 1}) {
            // An ASCII byte becomes a stray continuation byte.
            std::size_t at = near;
            while (static_cast<unsigned char>(rest[at]) >= 0x80)
                ++at;
            std::string broken = rest;
            broken[at] = '\x80';
            EXPECT_EQ(detect(broken, cut), kCharCodeSjis) << "0x80 at " << at << ", cut at " << cut;
        }
    }
}

std::string RepeatBytes(const std::string& bytes, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += bytes;
    return out;
}

// A whole piece takes ASCII runs sixteen bytes at a time, and UTF-8 alone left many bytes at a time; a
// piece of one byte takes neither. The two must agree on every text: named cases first (each shortcut's
// edges), then random texts built from pieces of every code, line ends, escapes, marks, cut sequences and
// bare high bytes, with ASCII runs long enough for the shortcuts.
TEST(DetectCharsetTest, AWholeTextAndTheSameTextByteByByteDecideAlike)
{
    const std::string ascii40 = "int main(void) { return 0; } // comment ";
    const std::string named[] = {
        "", "a", "\xFF\xFE", "\xEF\xBB\xBF", "\xEF\xBB",
        ascii40 + "\x1b$B\x30\x21\x1b(B",                         // JIS after a long ASCII run
        ascii40 + "\x1b$",                                        // an escape cut by the end
        ascii40 + "\xE6\x9D\xB1\xE4\xBA\xAC" + ascii40,           // UTF-8 東京 inside ASCII
        "\xE6\x9D\xB1" + ascii40 + "\xF0\x9F\x98",                // a four-byte sequence cut by the end
        "\xE6\x9D\xB1" + ascii40 + "\xF0\x9F\x98" "a",            // ... and broken by an ASCII byte
        "\xC5\xEC\xB5\xFE" + ascii40 + "\x8F\xB0\xA1" + ascii40,  // EUC-JP 東京, a JIS X 0212 character
        "\xC5\xEC\xB5\xFE" + ascii40 + "\xC5",                    // EUC-JP cut by the end
        "\x93\x8c\x8b\x9e" + ascii40 + "\x82\xa0",                // Shift-JIS
        "\x93" + ascii40 + "\x82\xa0",                            // a Shift-JIS lead byte before a run
        ascii40 + ascii40 + "\r\n\r\n" + ascii40 + "\xB5\xFE\n\n\n",     // line ends decide
        ascii40.substr(0, 15) + "\r" + "\n" + ascii40 + "\xA4\xA2\n",    // CR LF astride sixteen bytes
        ascii40.substr(0, 1) + "\xA4\xA2" + ascii40.substr(0, 13) + "\r\n" + ascii40 + "\xA4\xA2\n",
        // EUC-JP alone left (0xFE is no Shift-JIS byte), then ASCII and runs of two-byte characters
        // across the sixteen-byte blocks: runs of even length, a run of odd length, a run at the end.
        "\xB5\xFE" "ab" + RepeatBytes("\xA4\xA2", 20) + "c" + ascii40 + RepeatBytes("\xA4\xA2", 3) + ascii40,
        "\xB5\xFE" "abc" + RepeatBytes("\xA4\xA2", 7) + "\xA4" "d" + ascii40,
        "\xB5\xFE" + ascii40.substr(0, 13) + RepeatBytes("\xA4\xA2", 9) + "\xA4" + ascii40,
        "\xB5\xFE" + ascii40 + RepeatBytes("\xA4\xA2", 11),
        // UTF-8 alone left, then ASCII mixed with three-byte sequences, a lead byte in each place of a
        // block, a stray continuation byte, a sequence cut by an ASCII byte.
        "\xE3\x81\x82" "a" + RepeatBytes("\xE3\x81\x82", 12) + "bc" + ascii40,
        "\xE3\x81\x82" "ab\xE3\x81\x82\x81" "cd" + ascii40,
        "\xE3\x81\x82" + ascii40.substr(0, 11) + "\xE3\x81\x82" "\xE3\x81" "x" + ascii40,
        "\xE3\x81\x82" + ascii40.substr(0, 13) + RepeatBytes("\xE3\x81\x82 ", 9) + ascii40,
    };
    auto agree = [](const std::string& text) {
        const auto* u = reinterpret_cast<const unsigned char*>(text.data());
        CCharsetDetector bytes;
        for (std::size_t i = 0; i < text.size(); ++i)
            bytes.Feed(u + i, 1);
        return DetectCharset(u, u + text.size()) == bytes.Finish();
    };
    for (const std::string& text : named)
        EXPECT_TRUE(agree(text)) << ::testing::PrintToString(text);

    const std::string pieces[] = {
        "text ", "return(x); ", "\n", "\r\n", "\r", "\x1b$B", "\x1b(B", "\x1b(J", "\x1b$@", "\x1b", "\t",
        "\x82\xa0", "\x93\x8c", "\x95\\", "\xb1", "\x81\x40",                        // Shift-JIS
        "\xa4\xa2", "\xc5\xec", "\x8e\xb1", "\x8f\xb0\xa1", "\xfe\xfe",              // EUC-JP
        "\xc3\xa9", "\xe6\x9d\xb1", "\xf0\x9f\x98\x80", "\xed\xa0\x80", "\xc0\x80",  // UTF-8
        "\xe6\x9d", "\xf0\x9f", "\x80", "\xff", "\xfd", "\xa0",                      // cut and bare bytes
    };
    std::mt19937 rng(1216);
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        if (rng() % 10 == 0)
            text = rng() % 2 ? "\xFF\xFE" : "\xEF\xBB\xBF";
        // Mostly one code with ASCII, so that texts reach the one-code walk.
        const std::size_t from = rng() % 4 == 0 ? 0 : 11 + 5 * (rng() % 3), span = from ? 5 : std::size(pieces);
        const std::size_t count = rng() % 400;
        for (std::size_t k = 0; k < count; ++k) {
            const bool own = from && rng() % 8 != 0;
            text += pieces[own ? from + rng() % span : rng() % (rng() % 3 ? 11 : std::size(pieces))];
            if (rng() % 6 == 0)
                text += ascii40.substr(0, rng() % ascii40.size());
        }
        ASSERT_TRUE(agree(text)) << n << ": " << ::testing::PrintToString(text);
    }
}

TEST_F(ReadingTest, KeepsEachLineEndAndTakesTheFirstAsTheDocuments)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
        std::uint8_t lineEnd;
    };
    const Case cases[] = {
        {"", {""}, kNewlineUnknown},
        {"a", {"a"}, kNewlineUnknown},
        {"a\r\nb", {"a\r\n", "b"}, kNewlineCrLf},
        {"a\nb\n", {"a\n", "b\n", ""}, kNewlineLf},
        {"a\r\r\nb", {"a\r\r\n", "b"}, kNewlineCrCrLf},
        {"a\rb\r", {"a\r", "b\r", ""}, kNewlineCr},
        {"a\nb\r\nc\rd\r\r\ne", {"a\n", "b\r\n", "c\r", "d\r\r\n", "e"}, kNewlineLf},
        {"a\r\rb", {"a\r", "\r", "b"}, kNewlineCr},
        {"a\r\r", {"a\r", "\r", ""}, kNewlineCr},
        {"\n\n", {"\n", "\n", ""}, kNewlineLf},
        {"a\r\r\r\n", {"a\r", "\r\r\n", ""}, kNewlineCr},
    };
    for (const Case& c : cases) {
        for (const bool wide : {false, true}) {
            SCOPED_TRACE(::testing::PrintToString(c.bytes) + (wide ? " UTF-16" : ""));
            std::string bytes = c.bytes;
            FileReadSettings settings;
            if (wide) {
                bytes.clear();
                for (char ch : c.bytes)
                    bytes += std::string{ch, '\0'};
                settings.typeCharCode = kCharCodeUtf16Le;
            }
            Read read(Write("ends", bytes), settings);
            ASSERT_EQ(read.result.result, kReadComplete);
            EXPECT_EQ(Lines(read.lines), c.lines);
            EXPECT_EQ(read.state.m_lineEnd, c.lineEnd);
        }
    }
}

TEST_F(ReadingTest, TheForcedCodeComesBeforeTheTypesAndTheTypesBeforeDetection)
{
    const std::string path = Write("code.txt", "\xa4\xa2\xa4\xa4\n");  // あい in EUC-JP, detected so
    struct Case {
        std::uint8_t forced, type, expected;
    };
    const Case cases[] = {
        {kCharCodeNone, kCharCodeAuto, kCharCodeEuc},
        {kCharCodeNone, kCharCodeUtf8, kCharCodeUtf8},
        {kCharCodeJis, kCharCodeUtf8, kCharCodeJis},
    };
    for (const Case& c : cases) {
        FileReadSettings settings;
        settings.forcedCharCode = c.forced;
        settings.typeCharCode = c.type;
        Read read(path, settings);
        EXPECT_EQ(read.state.m_charCode, c.expected);
    }
    // A byte-order mark names the code whatever the type says; only the forced code comes before it,
    // and read as Shift-JIS the mark's bytes stay text.
    struct Marked {
        std::string bytes;
        std::uint8_t forced, type, expected;
        std::string line;
        BYTE bom;
    };
    const Marked marks[] = {
        {"\xef\xbb\xbfx", kCharCodeNone, kCharCodeSjis, kCharCodeUtf8, "x", 1},
        {"\xef\xbb\xbfx", kCharCodeNone, kCharCodeUtf16Le, kCharCodeUtf8, "x", 1},
        {std::string("\xff\xfex\0", 4), kCharCodeNone, kCharCodeSjis, kCharCodeUtf16Le, "x", 1},
        {std::string("\xff\xfex\0", 4), kCharCodeNone, kCharCodeUtf8, kCharCodeUtf16Le, "x", 1},
        {"\xef\xbb\xbfx", kCharCodeSjis, kCharCodeAuto, kCharCodeSjis, "\xef\xbb\xbfx", 0},
    };
    for (const Marked& m : marks) {
        FileReadSettings settings;
        settings.forcedCharCode = m.forced;
        settings.typeCharCode = m.type;
        Read marked(Write("mark.txt", m.bytes), settings);
        EXPECT_EQ(marked.state.m_charCode, m.expected) << int(m.type);
        EXPECT_EQ(marked.state.m_bBom, m.bom) << int(m.type);
        EXPECT_EQ(marked.lines.GetLineText(0), m.line) << int(m.type);
    }
}

TEST_F(ReadingTest, AnOddUtf16FileReadsAsIfAZeroByteFollowedAndIsFlaggedLossy)
{
    // Saved again, the last byte would gain its zero: the file would not come back as it was.
    FileReadSettings settings;
    settings.typeCharCode = kCharCodeUtf16Le;
    Read read(Write("odd.txt", std::string("a\0\n\0b", 5)), settings);
    EXPECT_EQ(Lines(read.lines), (std::vector<std::string>{"a\n", "b"}));
    EXPECT_EQ(read.state.m_bReadLossy, 1);
    EXPECT_EQ(read.services.messages.size(), 1u);

    Read marked(Write("bom.txt", std::string("\xff\xfe" "A\0B", 5)));
    EXPECT_EQ(marked.state.m_charCode, kCharCodeUtf16Le);
    EXPECT_EQ(Lines(marked.lines), std::vector<std::string>{"AB"});
    EXPECT_NE(marked.result.convStatus & ZK_CONV_LOST, 0u);
    EXPECT_EQ(marked.state.m_bReadLossy, 1);
    ASSERT_EQ(marked.services.messages.size(), 1u);
    EXPECT_NE(marked.services.messages[0].find("bom.txt"), std::string::npos);

    Read even(Write("even.txt", std::string("\xff\xfe" "A\0B\0", 6)));
    EXPECT_EQ(even.state.m_bReadLossy, 0);
    EXPECT_TRUE(even.services.messages.empty());
}

TEST_F(ReadingTest, AnInsertedFileLeavesTheDocumentsLineEndOnceKnown)
{
    FileReadSettings insert;
    insert.insertOnly = true;
    CDocFileState state;
    state.m_lineEnd = kNewlineCrLf;
    state.m_protect = 0;
    RecordingServices services;
    CLineList lines;
    const std::string path = Write("ins.txt", "a\nb");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(ReadFile(path, lines, state, insert, services).result, kReadComplete);
    EXPECT_EQ(state.m_lineEnd, kNewlineCrLf);
    EXPECT_EQ(state.m_protect, 0);
    EXPECT_EQ(Lines(lines), (std::vector<std::string>{"a\n", "b"}));
}

TEST_F(ReadingTest, LineEndsSplitAcrossReadsStayWhole)
{
    // Put each kind of line end across the boundary of the reader's first piece.
    const std::size_t piece = kFileReadPieceBytes;
    for (const std::string end : {"\r\n", "\r\r\n", "\r"}) {
        for (std::size_t before = 1; before <= end.size(); ++before) {
            SCOPED_TRACE(::testing::PrintToString(end) + " cut after " + std::to_string(before));
            std::string bytes(piece - before, 'x');
            bytes += end + "y";
            Read read(Write("cut", bytes));
            ASSERT_EQ(read.lines.GetLineCount(), 2);
            EXPECT_EQ(read.lines.GetLineNode(0)->NewlineLength(), static_cast<int>(end.size()));
            EXPECT_EQ(read.lines.GetLineText(1), "y");
        }
    }
}

// Past its first piece the reader reads what room its buffer has beside the part of a line carried
// over, and grows the buffer for a line that takes half of it or more: lines of each length about those
// sizes, one after another so that the carried-over part differs at each read, come out whole, read at
// once and read later, and a last line of each size ends the text.
TEST_F(ReadingTest, LinesAboutTheReadBuffersSizeComeOutWholeAtEveryRead)
{
    const std::size_t piece = kFileReadPieceBytes;
    const std::size_t lengths[] = {1, 100, piece / 2 - 2, piece / 2 - 1, piece / 2, piece / 2 + 1, piece - 3,
                                   piece - 2, piece, piece + 1, 2 * piece + 7, 3 * piece - 1, 5};
    for (const std::size_t last : {std::size_t{0}, piece / 2, piece + 3}) {
        SCOPED_TRACE("last line of " + std::to_string(last));
        // The lines a delayed read shows at once come first, so that the sized lines are the delayed part.
        std::string bytes;
        int count = 0;
        for (; count < kDelayedFirstLines; ++count)
            bytes += "first " + std::to_string(count) + "\r\n";
        for (const std::size_t length : lengths) {
            bytes += std::string(length, static_cast<char>('a' + count % 26)) + (count % 2 ? "\n" : "\r\n");
            ++count;
        }
        bytes += std::string(last, 'z');
        // Read later a few lines at a time.
        ExpectReadAtOnceAndLater(Write("sizes.txt", bytes), bytes, count + 1, 2);
    }
}

TEST_F(ReadingTest, LinesOfEveryLengthEndAtTheirLineEnds)
{
    // The scan for line ends goes eight bytes at a time: put each kind of end at every place in a word,
    // after control bytes that end nothing (a tab, the end-of-text byte without its option), in lines
    // that grow and then shrink again, as Shift-JIS and as UTF-8.
    const char* const ends[] = {"\r\n", "\n", "\r", "\r\r\n"};
    for (const bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "Shift-JIS");
        std::string bytes;
        std::vector<std::string> lines;
        for (int k = 0; k < 80; ++k) {
            const int n = k < 40 ? k : 80 - k;
            std::string text, sjis;
            for (int i = 0; i < n; ++i) {
                switch ((n + i) % 7) {
                case 0: text += '\t'; sjis += '\t'; break;
                case 3: text += '\x1a'; sjis += '\x1a'; break;
                case 5:
                    text += utf8 ? "\xe3\x81\x82" : "\x82\xa0" /* あ */;
                    sjis += "\x82\xa0" /* あ */;
                    break;
                default: text += static_cast<char>('a' + i % 26); sjis += static_cast<char>('a' + i % 26); break;
                }
            }
            bytes += text + ends[n % 4];
            lines.push_back(sjis + ends[n % 4]);
        }
        bytes += "last";
        lines.push_back("last");
        FileReadSettings settings;
        settings.typeCharCode = utf8 ? kCharCodeUtf8 : kCharCodeSjis;
        Read read(Write("lengths", bytes), settings);
        ASSERT_EQ(read.result.result, kReadComplete);
        EXPECT_EQ(Lines(read.lines), lines);
        EXPECT_EQ(read.result.convStatus, ZK_CONV_EXACT);
    }
}

TEST_F(ReadingTest, TheEndOfTextByteEndsTheTextOnlyWithItsOption)
{
    struct Case {
        std::string bytes;
        bool wide;
        bool option;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"abc\x1a" "def", false, true, {"abc"}},
        {"abc\x1a" "def", false, false, {"abc\x1a" "def"}},
        {"abc\n\x1a" "def\n", false, true, {"abc\n", ""}},
        {std::string("a\0\x1a\0b\0", 6), true, true, {"a"}},
        {std::string("a\0\x1a\0b\0", 6), true, false, {"a\x1a" "b"}},
        // The byte 1A inside a UTF-16 unit is no end of text (U+301A has no code: '?').
        {std::string("\x1a\x30", 2), true, true, {"?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        FileReadSettings settings;
        settings.appOptions = c.option ? kAppOptionEndOfText : 0;
        settings.typeCharCode = c.wide ? kCharCodeUtf16Le : kCharCodeSjis;
        Read read(Write("eot", c.bytes), settings);
        ASSERT_EQ(read.result.result, kReadComplete);
        EXPECT_EQ(Lines(read.lines), c.lines);
    }
}

TEST_F(ReadingTest, ALossyReadWarnsAndGuardsTheFileWhileOneWayMappingsOnlyTellTheStatusBar)
{
    // U+00E9 has no code in code page 932; U+301C WAVE DASH reads as 0x8160 one way only.
    Read lossy(Write("lossy.txt", "caf\xc3\xa9\r\n\xe3\x81\x82\r\n" /* café あ */));
    ASSERT_EQ(lossy.result.result, kReadComplete);
    EXPECT_EQ(lossy.state.m_charCode, kCharCodeUtf8);
    EXPECT_NE(lossy.result.convStatus & ZK_CONV_LOST, 0u);
    EXPECT_EQ(lossy.lines.GetLineText(0), "caf?\r\n");
    EXPECT_EQ(lossy.state.m_bReadLossy, 1);
    ASSERT_EQ(lossy.services.messages.size(), 1u);
    EXPECT_NE(lossy.services.messages[0].find("lossy.txt"), std::string::npos);

    Read oneWay(Write("wave.txt", "\xe3\x80\x9c\r\n" /* 〜 U+301C */));
    EXPECT_EQ(oneWay.lines.GetLineText(0), "\x81\x60\r\n" /* 〜 */);
    EXPECT_EQ(oneWay.state.m_bReadLossy, 0);
    EXPECT_TRUE(oneWay.services.messages.empty());
    EXPECT_EQ(oneWay.services.status.size(), 1u);

    // A lossy file inserted into a document does not mark the document's own file.
    FileReadSettings insert;
    insert.insertOnly = true;
    Read inserted(Write("lossy2.txt", "caf\xc3\xa9\r\n\xe3\x81\x82"), insert);
    EXPECT_EQ(inserted.state.m_bReadLossy, 0);
    EXPECT_EQ(inserted.services.messages.size(), 1u);
}

TEST_F(ReadingTest, AFileWhoseTextAndLinesPassTheMemoryLimitIsRefusedNotCut)
{
    const std::string path = Write("big.txt", "0123456789\n");
    FileReadSettings settings;
    settings.memoryLimit = 10;
    Read refused(path, settings);
    EXPECT_EQ(refused.result.result, kReadFailed);
    EXPECT_EQ(refused.services.messages.size(), 1u);
    EXPECT_EQ(Lines(refused.lines), std::vector<std::string>{""});
    // The limit is what counts: the file is read once it allows the guard's estimate.
    const std::uint64_t estimate = refused.result.memoryEstimate;
    EXPECT_GT(estimate, 11u);
    settings.memoryLimit = estimate - 1;
    EXPECT_EQ(Read(path, settings).result.result, kReadFailed);
    settings.memoryLimit = estimate;
    Read fits(path, settings);
    EXPECT_EQ(fits.result.result, kReadComplete);
    EXPECT_TRUE(fits.services.messages.empty());

    // Ten million empty lines are 9.5 MiB of file but a record, a length and a zero byte each: far past
    // 64 MiB.
    settings.memoryLimit = std::uint64_t{64} << 20;
    Read lines(Write("lf.txt", std::string(10'000'000, '\n')), settings);
    EXPECT_EQ(lines.result.result, kReadFailed);
    EXPECT_GT(lines.result.memoryEstimate, std::uint64_t{10'000'000} * (3 + sizeof(CLineRecord)));
    ASSERT_EQ(lines.services.messages.size(), 1u);
    EXPECT_NE(lines.services.messages[0].find("lf.txt"), std::string::npos);
    EXPECT_EQ(Lines(lines.lines), std::vector<std::string>{""});

    // A first piece of long lines hides the empty lines after it: the read itself finds them and is
    // refused as it goes, for a delayed read too.
    std::string skewed;
    while (skewed.size() < (std::size_t{1} << 20))
        skewed += std::string(4095, 'x') + "\n";
    skewed += std::string(3'000'000, '\n');
    settings.memoryLimit = std::uint64_t{16} << 20;
    const std::string skewedPath = Write("skewed.txt", skewed);
    Read late(skewedPath, settings);
    EXPECT_LT(late.result.memoryEstimate, settings.memoryLimit) << "the first piece passes the guard";
    EXPECT_EQ(late.result.result, kReadFailed);
    EXPECT_EQ(late.services.messages.size(), 1u);
    EXPECT_EQ(Lines(late.lines), std::vector<std::string>{""});

    settings.mayDelay = true;
    settings.delayedRdLimit = 1;
    Read delayed(skewedPath, settings);
    ASSERT_EQ(delayed.result.result, kReadPartial);
    EXPECT_TRUE(delayed.result.rest->ReadLines(delayed.lines, -1, &delayed.state.m_lineEnd));
    EXPECT_EQ(delayed.result.rest->Errno(), ENOMEM);
    EXPECT_FALSE(FinishDelayedRead(std::move(delayed.result.rest), skewedPath, delayed.state, settings,
                                   delayed.services));
    EXPECT_EQ(delayed.services.messages, late.services.messages) << "the same refusal";
    EXPECT_NE(delayed.state.m_protect & kProtectNotWritable, 0) << "the shortened text is never saved over the file";
}

TEST_F(ReadingTest, MissingUnreadableAndSpecialFilesGiveTheirResults)
{
    Read missing(dir.file("none.txt"));
    EXPECT_EQ(missing.result.result, kReadMissing);
    EXPECT_TRUE(missing.services.messages.empty());

    Read folder(dir.path());
    EXPECT_EQ(folder.result.result, kReadFailed);
    EXPECT_TRUE(folder.services.messages.empty());

    const std::string noRead = Write("noread.txt", "x");
    ASSERT_EQ(chmod(noRead.c_str(), 0200), 0);
    Read unreadable(noRead);
    EXPECT_EQ(unreadable.result.result, kReadFailed);

    // A pipe would never end: it is refused with a message instead of read.
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Read pipe(fifo);
    EXPECT_EQ(pipe.result.result, kReadFailed);
    EXPECT_EQ(pipe.services.messages.size(), 1u);
}

TEST_F(ReadingTest, ProtectionComesFromThePermissionBitsAndTheLockIsHeldOnlyWhenAsked)
{
    const std::string path = Write("p.txt", "text\n");
    struct Case {
        mode_t mode;
        bool readOnlyRequest;
        std::uint8_t protect;
    };
    const Case cases[] = {
        {0644, false, 0},
        {0444, false, kProtectNotWritable},
        {0644, true, kProtectReadOnlyRequest | kProtectNotWritable},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        FileReadSettings settings;
        settings.openReadOnly = c.readOnlyRequest;
        settings.appOptions = kAppOptionLockFiles;
        Read read(path, settings);
        ASSERT_EQ(read.result.result, kReadComplete);
        EXPECT_EQ(read.state.m_protect, c.protect) << std::oct << c.mode;
        // Only a writable document keeps its file as a lock.
        EXPECT_EQ(read.state.m_lockFd >= 0, c.protect == 0);
        if (read.state.m_lockFd >= 0) {
            EXPECT_EQ(read.state.m_lockPath, path);
            EXPECT_TRUE(IsWriteLocked(path.c_str()));
            // A second reader of the locked file sees it as protected.
            Read second(path, settings);
            EXPECT_EQ(second.state.m_protect, kProtectNotWritable);
            close(read.state.m_lockFd);
        }
        EXPECT_FALSE(IsWriteLocked(path.c_str()));
    }
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    Read unlocked(path);
    EXPECT_EQ(unlocked.state.m_lockFd, -1);
}

// Reading a file and probing whether it may be written write nothing to it, as a watcher of the file
// sees it (no IN_CLOSE_WRITE, no IN_MODIFY); a file that cannot be written is protected with the reason.
TEST_F(ReadingTest, TheWriteProbeOpensNothingForWritingAndTellsWhy)
{
    const std::string path = Write("probe.txt", "text\n");
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_ALL_EVENTS), 0);
    FileReadSettings settings;
    settings.appOptions = kAppOptionLockFiles;
    {
        Read read(path, settings);
        ASSERT_EQ(read.result.result, kReadComplete);
        EXPECT_EQ(WriteBlockOf(path.c_str()), WriteBlock::LockedByOther) << "our own lock, as another instance sees it";
        close(read.state.m_lockFd);
    }
    EXPECT_EQ(WriteBlockOf(path.c_str()), WriteBlock::None);
    std::uint32_t seen = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
            seen |= reinterpret_cast<inotify_event*>(p)->mask;
    close(watch);
    EXPECT_TRUE(seen & IN_OPEN);
    EXPECT_FALSE(seen & (IN_CLOSE_WRITE | IN_MODIFY)) << std::hex << seen;

    // Held by another program.
    const int other = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_SH), 0);
    Read locked(path);
    EXPECT_EQ(locked.state.m_protect, kProtectNotWritable);
    EXPECT_EQ(locked.services.notWritable, std::vector<WriteBlock>{WriteBlock::LockedByOther});
    close(other);
    // Marked immutable, where the file system and the user may set the mark.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        const int marked = flags | FS_IMMUTABLE_FL;
        if (ioctl(fd, FS_IOC_SETFLAGS, &marked) == 0) {
            Read immutable(path);
            EXPECT_EQ(immutable.services.notWritable, std::vector<WriteBlock>{WriteBlock::Immutable});
            EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
        }
    }
    close(fd);
}

TEST_F(ReadingTest, RecordsTheFileTimeToTheNanosecond)
{
    const std::string path = Write("t.txt", "t");
    const timespec times[2] = {{1700000000, 0}, {1700000123, 456789100}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    Read read(path);
    EXPECT_EQ(read.state.m_bFileTimeKnown, 1);
    EXPECT_EQ(read.state.m_modTime, 1700000123);
    const ULONGLONG ft = (ULONGLONG{read.state.m_lastWriteTime.dwHighDateTime} << 32) |
                         read.state.m_lastWriteTime.dwLowDateTime;
    EXPECT_EQ(ft, 116444736000000000ULL + 1700000123ULL * 10000000ULL + 4567891ULL);
    EXPECT_EQ(read.services.folders, std::vector<std::string>{dir.path() + "/"});

    FileReadSettings insert;
    insert.insertOnly = true;
    Read inserted(path, insert);
    EXPECT_EQ(inserted.state.m_bFileTimeKnown, 0);
}

TEST_F(ReadingTest, ALargeFileGivesItsFirstHundredLinesAndTheRestLater)
{
    std::string bytes;
    int count = 0;
    while (bytes.size() < (std::size_t{1} << 20) + 10)
        bytes += "line " + std::to_string(count++) + "\r\n";
    bytes += "end";
    const std::string path = Write("large.txt", bytes);
    FileReadSettings settings;
    settings.mayDelay = true;
    settings.delayedRdLimit = 1;
    settings.appOptions = kAppOptionLockFiles;
    Read read(path, settings);
    ASSERT_EQ(read.result.result, kReadPartial);
    ASSERT_TRUE(read.result.rest);
    EXPECT_EQ(read.lines.GetLineCount(), kDelayedFirstLines + 1);
    EXPECT_EQ(read.lines.GetLineText(99), "line 99\r\n");
    EXPECT_EQ(read.lines.GetLineText(100), "");
    EXPECT_EQ(read.state.m_lockFd, -1);  // the reader holds the file until it is done

    EXPECT_TRUE(read.result.rest->ReadLines(read.lines, -1, &read.state.m_lineEnd));
    EXPECT_EQ(read.lines.GetLineCount(), count + 1);
    EXPECT_EQ(Joined(read.lines), bytes);
    EXPECT_TRUE(FinishDelayedRead(std::move(read.result.rest), path, read.state, settings, read.services));
    EXPECT_GE(read.state.m_lockFd, 0);
    close(read.state.m_lockFd);

    // Without leave to delay, or with the one-shot request not to, the file is read whole.
    settings.noDelay = true;
    Read whole(path, settings);
    EXPECT_EQ(whole.result.result, kReadComplete);
    EXPECT_EQ(whole.lines.GetLineCount(), count + 1);
    close(whole.state.m_lockFd);
}

// A large file's text lies in one block whether it is read whole or the rest later, in either code: the
// room for it is reserved at the start, so that no block is left with an unused end, and the zero
// byte of each line fits beside the text. Both reads give the same text.
TEST_F(ReadingTest, ALargeFilesTextLiesInOneBlockReadWholeOrLater)
{
    std::string sjis;
    for (int i = 0; sjis.size() < (std::size_t{3} << 20); ++i)
        sjis += "line " + std::to_string(i) + " \x82\xa0\x82\xa2\x82\xa4\x8a\xbf\x8e\x9a" /* あいう漢字 */ "\r\n";
    sjis += "end";
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {{"sjis.txt", sjis}, {"utf8.txt", Iconv("UTF-8", sjis)}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = Write(file.name, file.bytes);
        FileReadSettings settings;
        settings.noDelay = true;
        Read whole(path, settings);
        ASSERT_EQ(whole.result.result, kReadComplete);
        EXPECT_EQ(Joined(whole.lines), sjis);
        EXPECT_EQ(whole.lines.GetStorageStats().blockCount, 1u);

        settings.noDelay = false;
        settings.mayDelay = true;
        settings.delayedRdLimit = 1;
        Read later(path, settings);
        ASSERT_EQ(later.result.result, kReadPartial);
        EXPECT_TRUE(later.result.rest->ReadLines(later.lines, -1, &later.state.m_lineEnd));
        EXPECT_TRUE(FinishDelayedRead(std::move(later.result.rest), path, later.state, settings, later.services));
        EXPECT_EQ(Joined(later.lines), sjis);
        const TextStorageStats stats = later.lines.GetStorageStats();
        EXPECT_EQ(stats.blockCount, 1u);
        EXPECT_EQ(stats.liveBytes, sjis.size() + static_cast<std::size_t>(later.lines.GetLineCount()));
    }
}

// The records and the text are reserved from the file's first piece: a first piece that says far too
// few lines (long lines, then millions of empty ones) or far too many (empty lines, then one long line)
// leaves the room to grow or unused, and the lines come out the same, read whole or later, a last line
// without a line end included.
TEST_F(ReadingTest, TheLinesComeOutWholeWhateverTheFirstPieceSaysOfTheRest)
{
    const std::size_t piece = std::size_t{1} << 20;
    std::string fewFirst;
    while (fewFirst.size() < piece)
        fewFirst += std::string(4095, 'x') + "\n";
    fewFirst += std::string(3'000'000, '\n') + "end";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"too few lines foreseen", fewFirst},
        {"too many lines foreseen", std::string(piece, '\n') + std::string(3 * piece, 'y') + "\ntail"},
        {"empty lines only", std::string(3'000'000, '\n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int count = static_cast<int>(std::count(c.bytes.begin(), c.bytes.end(), '\n')) + 1;
        ExpectReadAtOnceAndLater(Write("lines.txt", c.bytes), c.bytes, count, 64);
    }
}

// The file is read up to the size it had when it was opened: one cut short while it is read ends where
// it now ends (a line cut in two is the last line, without a line end), and one that grows gives what
// it held. Either is no end of the file: the user is told that it changed while it was read, and the
// document is protected against being saved over it. A file left as it was says nothing.
TEST_F(ReadingTest, AFileThatShrinksOrGrowsWhileItIsReadGivesWhatItHeldUpToItsFirstSize)
{
    std::string bytes;
    for (int i = 0; bytes.size() < (std::size_t{3} << 20); ++i)
        bytes += "line " + std::to_string(i) + "\r\n";
    // A line end past the reader's first piece.
    const std::size_t lineEnd = bytes.rfind('\n', std::size_t{2} << 20) + 1;
    const struct {
        const char* name;
        std::size_t size;  // what the file keeps of its bytes
        std::string appended;
        std::string text;  // empty: what the reader had taken in before the cut, a start of the file
        bool changed;
    } cases[] = {
        {"cut inside a line", lineEnd + 3, "", bytes.substr(0, lineEnd + 3), true},
        {"cut after a line end", lineEnd, "", bytes.substr(0, lineEnd), true},
        {"grown", bytes.size(), "more\r\n", bytes, true},
        {"emptied", 0, "", "", true},
        {"left as it was", bytes.size(), "", bytes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool changed = c.changed;
        const std::string path = Write("changing.txt", bytes);
        FileReadSettings settings;
        settings.mayDelay = true;
        settings.delayedRdLimit = 1;
        Read read(path, settings);
        ASSERT_EQ(read.result.result, kReadPartial);
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
        if (!c.appended.empty())
            oracle::writeFile(path, bytes + c.appended);
        while (!read.result.rest->ReadLines(read.lines, 64, &read.state.m_lineEnd)) {
        }
        EXPECT_FALSE(read.result.rest->Failed());
        EXPECT_EQ(read.result.rest->Changed(), changed);
        EXPECT_TRUE(bytes.starts_with(Joined(read.lines)));
        if (!c.text.empty())
            EXPECT_TRUE(Joined(read.lines) == c.text);
        if (!c.text.empty())
            EXPECT_EQ(read.lines.GetLineCount(), static_cast<int>(std::count(c.text.begin(), c.text.end(), '\n')) + 1);
        EXPECT_TRUE(FinishDelayedRead(std::move(read.result.rest), path, read.state, settings, read.services));
        ASSERT_EQ(read.services.messages.size(), changed ? 1u : 0u);
        EXPECT_EQ(read.state.m_protect & kProtectNotWritable, changed ? kProtectNotWritable : 0);
        EXPECT_EQ(read.state.m_bReadLossy, changed ? 1 : 0);
        if (changed) {
            EXPECT_NE(read.services.messages[0].find("'" + path + "'"), std::string::npos);
            EXPECT_NE(read.services.messages[0].find("\x95\xcf\x8d\x58" /* 変更 */), std::string::npos);
        }
    }
}

// The same for a file read whole at once: it changes between the look at its size and the read of its
// lines (the services' note of its folder comes between the two).
TEST_F(ReadingTest, AFileThatChangesAsItIsOpenedIsToldAndProtected)
{
    class ChangingServices : public RecordingServices {
    public:
        void AddToRecentDirs(const std::string& folder) override
        {
            RecordingServices::AddToRecentDirs(folder);
            change();
        }
        std::function<void()> change;
    };
    const std::string bytes = "first line\r\nsecond line\r\nthird line\r\n";
    const struct {
        const char* name;
        std::string after;  // the file's bytes once it changed; empty for cut to nothing
        std::string text;   // what the document holds
    } cases[] = {
        {"cut to nothing", "", ""},
        {"cut inside a line", bytes.substr(0, 15), bytes.substr(0, 15)},
        {"grown", bytes + "fourth\r\n", bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("opening.txt", bytes);
        ChangingServices services;
        services.change = [&] { oracle::writeFile(path, c.after); };
        CDocFileState state;
        CLineList lines;
        FileReadSettings settings;
        settings.noDelay = true;
        const FileReadResult result = ReadFile(path, lines, state, settings, services);
        ASSERT_EQ(result.result, kReadComplete);
        EXPECT_TRUE(Joined(lines) == c.text);
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_NE(services.messages[0].find("'" + path + "'"), std::string::npos);
        EXPECT_EQ(state.m_protect & kProtectNotWritable, kProtectNotWritable);
        EXPECT_EQ(state.m_bReadLossy, 1);
    }
}

// Memory running out while a file is read, made to happen at each of the reader's allocations in a
// second process, which an escaping std::bad_alloc would end.
TEST_F(ReadingTest, MemoryRunningOutWhileReadingRefusesTheFileAndTheProcessGoesOn)
{
    // Past the first piece a line long enough to make the read buffer grow: an allocation in the
    // middle of the read, when the records and the text block already hold lines.
    std::string text;
    for (int i = 0; text.size() < (std::size_t{5} << 19); ++i)
        text += "line " + std::to_string(i) + " \x82\xa0\x82\xa2\x82\xa4" /* あいう */ "\r\n";
    text += std::string(std::size_t{700} << 10, 'x') + "\r\nlast line\r\n";
    const std::string file = Write("file.txt", text);
    const std::string other = Write("other.txt", "the other document\r\nstays\r\n");
    const oracle::Result run = oracle::run({SAVE_HELPER, "read", other, file});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::vector<long> refused;
    for (std::size_t at = 0; (at = run.out.find("refused ", at)) != std::string::npos; at += 8)
        refused.push_back(std::atol(run.out.c_str() + at + 8));
    ASSERT_EQ(refused.size(), 2u) << run.out;
    EXPECT_EQ(refused[0], 64) << "each of the first allocations";
    EXPECT_GE(refused[1], 4) << "the guard's piece, the text block, the records and the read buffer's growth";
    EXPECT_NE(run.out.find("intact 1"), std::string::npos);
}

// The guard's estimate against what a read really takes at its peak (counted in a second process that
// counts every allocation), for the shapes of file that cost differently.
TEST_F(ReadingTest, TheGuardsEstimateIsWithinAFactorOfTwoOfTheRealPeak)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string shortLines, longLines;
    for (int i = 0; shortLines.size() < (std::size_t{8} << 20); ++i)
        shortLines += "short line " + std::to_string(i) + "\n";
    while (longLines.size() < (std::size_t{8} << 20))
        longLines += std::string(64 * 1024 - 2, 'x') + "\r\n";
    const Case cases[] = {
        {"empty lines", std::string(std::size_t{2} << 20, '\n')},
        {"short lines", shortLines},
        {"long lines", longLines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const oracle::Result run = oracle::run({SAVE_HELPER, "peak", Write("peak.txt", c.bytes)});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        unsigned long long estimate = 0, peak = 0;
        ASSERT_EQ(std::sscanf(run.out.c_str(), "estimate %llu peak %llu", &estimate, &peak), 2) << run.out;
        EXPECT_LE(estimate, 2 * peak);
        EXPECT_GE(2 * estimate, peak);
    }
}

TEST(FirstLineDirectiveTest, FindsTheOnSaveKeysForTheOpenerOfTheExtension)
{
    struct Case {
        const char* line;
        const char* ext;
        bool found;
        std::string keys;
    };
    const Case cases[] = {
        {"// zuka::onSave=\"gg=G\"\r\n", "cpp", true, "gg=G"},
        {"//\t zuka::onSave=\":w\\n\\tx\\b\\\\\\\"q\" rest", "h", true, ":w\n\tx\b\\\"q"},
        {"<!-- zuka::onSave=\"dd\n", "html", true, "dd"},
        {"<!--zuka::onSave=\"\x95\x5c\\\x95\x5c\"", "htm", true, "\x95\x5c\x95\x5c" /* 表表: trail 5C is no escape */},
        {"// zuka::onSave=\"dd\"", "txt", false, ""},
        {"<!-- zuka::onSave=\"dd\"", "c", false, ""},
        {" // zuka::onSave=\"dd\"", "c", false, ""},
        {"// zuka::onsave=\"dd\"", "c", false, ""},
    };
    for (const Case& c : cases) {
        std::string keys;
        EXPECT_EQ(ParseOnSaveDirective(c.line, c.ext, keys), c.found) << c.line;
        if (c.found) {
            EXPECT_EQ(keys, c.keys) << c.line;
        }
    }
}

TEST(FirstLineDirectiveTest, FindsTheModelineAfterEitherCommentOpener)
{
    struct Case {
        const char* line;
        bool found;
        const char* tabs;
    };
    const Case cases[] = {
        {"// zuka::tabpos = 4,8,16\r\n", true, "4,8,16"},
        {"#\tzuka::tabpos=\t 2 4\n", true, "2 4"},
        {"// zuka::tabpos 4", false, ""},
        {"; zuka::tabpos=4", false, ""},
        {"//zuka::tab=4", false, ""},
    };
    for (const Case& c : cases) {
        std::string tabs;
        EXPECT_EQ(ParseModeline(c.line, "//", "#", tabs), c.found) << c.line;
        if (c.found) {
            EXPECT_EQ(tabs, c.tabs) << c.line;
        }
    }
    std::string tabs;
    EXPECT_FALSE(ParseModeline("zuka::tabpos=4", "", "", tabs));
}

TEST(FileListTest, ReadsTheEntriesOfTheFilesSection)
{
    CLineList lines;
    for (const char* text : {"[project]\r\n", "a.c\r\n", "[files]\r\n", "\r\n", "main.c::120\r\n",
                             "* open.h\r\n", "  closed.c::4\r\n", "* sub/x.c::7\r\n", "ab\r\n", "::3\r\n",
                             "[other]\r\n", "after.c\r\n"})
        lines.InsertLineBeforeLast(text);
    const std::vector<ListedFile> entries = ParseFileList(lines);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "main.c");
    EXPECT_EQ(entries[0].lineNumber, 120);
    EXPECT_EQ(entries[0].mark, ListedFileMark::kUnopened);
    EXPECT_EQ(entries[0].line, 4);
    EXPECT_EQ(entries[1].name, "open.h");
    EXPECT_EQ(entries[1].mark, ListedFileMark::kOpen);
    EXPECT_EQ(entries[1].lineNumber, -1);
    EXPECT_EQ(entries[2].name, "sub/x.c");
    EXPECT_EQ(entries[2].lineNumber, 7);
    EXPECT_EQ(entries[3].name, "::3");  // "::" at the start is part of the name
    EXPECT_EQ(entries[3].lineNumber, -1);

    std::string s = "name\r\n\n";
    StripTrailingNewlines(s);
    EXPECT_EQ(s, "name");
    std::string n = "f.c::99999999999";
    EXPECT_EQ(SplitLineSuffix(n), 2147483647);
    EXPECT_EQ(n, "f.c");
}

TEST(LowerExtensionTest, LowersOnlyAsciiLettersOfTheLastName)
{
    struct Case {
        const char* path;
        const char* ext;
    };
    const Case cases[] = {
        {"/a/b.CPP", "cpp"}, {"/a.dir/file", ""}, {"x.tar.GZ", "gz"}, {"/a/b.", ""},
        {"\x83\x41.\x83\x41" /* ア.ア: the trail 41 is no letter */, "\x83\x41"},
    };
    for (const Case& c : cases) {
        std::string ext;
        GetLowerExtension(c.path, ext);
        EXPECT_EQ(ext, c.ext) << c.path;
    }
}

}  // namespace
