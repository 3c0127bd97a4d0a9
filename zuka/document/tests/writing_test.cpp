// Writing a document's lines in every code, line end and byte-order mark; partial saves, appends,
// backups, the read-only check, kept permissions and locks, the question before a lossy write, and the
// pre-save steps with the consent the on-save directive needs.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zuka/document/doc_file_state.h"
#include "zuka/document/doc_services.h"
#include "zuka/document/file_writer.h"
#include "zuka/document/save.h"
#include "zuka/settings/app_options.h"
#include "zuka/text/charcode.h"
#include "zuka/text/line_list.h"

extern char** environ;

namespace {

class CRecordingServices : public CDocServices {
public:
    int ShowMessage(const std::string& text, UINT type) override {
        messages.push_back(text);
        if (answers.empty()) return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDNO;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool ExecuteViKeysInFirstView(const std::string& keys) override {
        viKeys.push_back(keys);
        return true;
    }
    bool RunScriptFileInFirstView(const std::string& file) override {
        scripts.push_back(file);
        return true;
    }
    void WaitForRunningScripts() override { ++waits; }

    std::vector<std::string> messages;
    std::deque<int> answers;
    std::vector<std::string> viKeys;
    std::vector<std::string> scripts;
    int waits = 0;
};

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs iconv over the bytes; the converted bytes, or "<failed>".
std::string Iconv(const std::string& bytes, const char* from, const char* to, const std::string& scratch) {
    std::string in = scratch + "/iconv.in", out = scratch + "/iconv.out";
    WriteBytes(in, bytes);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {"iconv", "-f", from, "-t", to, in};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, "iconv", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "<failed>";
    return ReadBytes(out);
}

// Fills a list from Shift-JIS text whose lines keep their own line ends.
void FillLines(CLineList& lines, const std::string& text) {
    lines.Reset();
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = text.size();
        } else if (text.compare(end, 3, "\r\r\n") == 0) {
            end += 3;
        } else if (text.compare(end, 2, "\r\n") == 0) {
            end += 2;
        } else {
            end += 1;
        }
        lines.InsertLineBeforeLast(std::string_view(text).substr(start, end - start));
        start = end;
    }
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') lines.RemoveLastLine();
}

class WritingTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zuka-writing-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        request.lines = &lines;
        request.file = &file;
        request.options = &options;
        request.services = &services;
        OnSaveConsent().Forget();
    }
    void TearDown() override {
        if (file.m_lockFd >= 0) close(file.m_lockFd);
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    // Names in the folder, to see that no temporary file is left.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir;
    CLineList lines;
    CDocFileState file;
    CAppOptions options;
    CRecordingServices services;
    WriteRequest request;
};

// Text whose characters every code of the writer holds (JIS X 0208 and ASCII).
const std::string kCorpusLines[] = {
    "abc \x82\xa0\x82\xa2\x82\xa4" /* あいう */,
    "\x8a\xbf\x8e\x9a\x83\x4a\x83\x5e\x83\x4a\x83\x69" /* 漢字カタカナ */,
    "",
    "x = 1;  // \x81\x79\x92\x8d\x81\x7a" /* 【注】 */,
};

TEST_F(WritingTest, BytesOfEveryCodeLineEndAndMarkMatchIconv) {
    struct Code {
        std::uint8_t code;
        const char* iconvName;
        const char* bom;  // nullptr: the code has no mark
    };
    const Code codes[] = {
        {kCharCodeSjis, "CP932", nullptr},
        {kCharCodeEuc, "EUC-JP", nullptr},
        {kCharCodeJis, "ISO-2022-JP", nullptr},
        {kCharCodeUtf16Le, "UTF-16LE", "\xff\xfe"},
        {kCharCodeUtf8, "UTF-8", "\xef\xbb\xbf"},
    };
    const std::pair<std::uint8_t, const char*> lineEnds[] = {
        {kNewlineCrLf, "\r\n"}, {kNewlineLf, "\n"}, {kNewlineCrCrLf, "\r\r\n"}, {kNewlineCr, "\r"}};
    // iconv ends JIS text in ASCII (ESC ( B), which the option selects.
    struct AsciiEscape : CCharCodeOptions {
        bool UseAsciiEscapeInJis() const override { return true; }
    } asciiEscape;
    SetCharCodeOptions(&asciiEscape);
    for (const Code& code : codes) {
        for (const auto& [lineEnd, lineEndText] : lineEnds) {
            for (int bom = 0; bom <= (code.bom ? 1 : 0); ++bom) {
                for (bool finalLineEnd : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "code " << int(code.code) << " line end " << int(lineEnd)
                                                    << " bom " << bom << " final " << finalLineEnd);
                    std::string sjis;
                    // The document is read with LF; the rewrite flag writes its own line end.
                    std::string read;
                    for (const std::string& line : kCorpusLines) {
                        sjis += line + lineEndText;
                        read += line + "\n";
                    }
                    if (!finalLineEnd) {
                        sjis.resize(sjis.size() - std::strlen(lineEndText));
                        read.pop_back();
                    }
                    FillLines(lines, read);
                    file = CDocFileState{};
                    file.m_charCode = code.code;
                    file.m_bBom = static_cast<std::uint8_t>(bom);
                    file.m_lineEnd = lineEnd;
                    file.m_bRewriteLineEnds = 1;
                    std::string target = Path("out.txt");
                    ASSERT_TRUE(SaveFile(request, target.c_str()));
                    std::string expected = Iconv(sjis, "CP932", code.iconvName, dir);
                    if (bom) expected = code.bom + expected;
                    EXPECT_EQ(ReadBytes(target), expected);
                }
            }
        }
    }
    SetCharCodeOptions(nullptr);
    EXPECT_TRUE(services.messages.empty());
}

TEST_F(WritingTest, JisWithoutTheOptionReturnsToJisRoman) {
    struct RomanEscape : CCharCodeOptions {
        bool UseAsciiEscapeInJis() const override { return false; }
    } romanEscape;
    SetCharCodeOptions(&romanEscape);
    FillLines(lines, "\x82\xa0" /* あ */ "\n");
    file.m_charCode = kCharCodeJis;
    ASSERT_TRUE(SaveFile(request, Path("j.txt").c_str()));
    SetCharCodeOptions(nullptr);
    EXPECT_EQ(ReadBytes(Path("j.txt")), "\x1b$B\x24\x22\x1b(J\n");
}

TEST_F(WritingTest, LineEndsKeptOrRewrittenAndBlanksStripped) {
    const std::string mixed = "a \t\r\nb\nc  \r\r\nd\re \t";
    struct Case {
        bool rewrite;
        bool strip;
        std::uint8_t lineEnd;
        std::string expected;
    };
    const Case cases[] = {
        {false, false, kNewlineLf, mixed},
        {true, false, kNewlineLf, "a \t\nb\nc  \nd\ne \t"},
        {false, true, kNewlineLf, "a\r\nb\nc\r\r\nd\re"},
        // A document whose line end is not known yet writes CR LF.
        {true, true, kNewlineUnknown, "a\r\nb\r\nc\r\nd\r\ne"},
    };
    for (const Case& c : cases) {
        FillLines(lines, mixed);
        file = CDocFileState{};
        file.m_bRewriteLineEnds = c.rewrite;
        file.m_lineEnd = c.lineEnd;
        options.appOptions = c.strip ? kAppOptionStripBlanks : 0;
        ASSERT_TRUE(SaveFile(request, Path("m.txt").c_str()));
        EXPECT_EQ(ReadBytes(Path("m.txt")), c.expected);
        if (c.lineEnd == kNewlineUnknown) {
            EXPECT_EQ(file.m_lineEnd, kNewlineCrLf);
        }
    }
    options.appOptions = 0;
    FillLines(lines, "x \n");
    file = CDocFileState{};
    request.typeStripsBlanks = true;  // the file type's own option strips too
    ASSERT_TRUE(SaveFile(request, Path("t.txt").c_str()));
    EXPECT_EQ(ReadBytes(Path("t.txt")), "x\n");
}

TEST_F(WritingTest, PartialSaveWritesTheRangeAndThenCoversAllAgain) {
    FillLines(lines, "one\ntwo\nthree\nfour");
    file.m_partialFrom = 1;
    file.m_partialTo = 2;
    ASSERT_TRUE(SaveFile(request, Path("p.txt").c_str()));
    EXPECT_EQ(ReadBytes(Path("p.txt")), "two\nthree\n");
    EXPECT_EQ(file.m_partialFrom, -1);
    // A range starting beyond the text writes nothing.
    file.m_partialFrom = 10;
    file.m_partialTo = 12;
    ASSERT_TRUE(SaveFile(request, Path("p.txt").c_str()));
    EXPECT_EQ(ReadBytes(Path("p.txt")), "");
}

TEST_F(WritingTest, AppendKeepsTheOldBytesAndAddsTheLines) {
    const char oldBytes[] = "keep\r\nthese\rbytes\x82\xa0" /* あ */ "\0!";
    WriteBytes(Path("log.txt"), std::string(oldBytes, sizeof oldBytes - 1));
    const std::string before = ReadBytes(Path("log.txt"));
    FillLines(lines, "one\ntwo\nthree\n");
    file.m_partialFrom = 0;
    file.m_partialTo = 1;
    int count = 0;
    ASSERT_TRUE(WriteTo(request, Path("log.txt").c_str(), &count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ReadBytes(Path("log.txt")), before + "one\ntwo\n");
    // A missing file is created with just the lines.
    ASSERT_TRUE(WriteTo(request, Path("new.txt").c_str(), &count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(ReadBytes(Path("new.txt")), "one\ntwo\nthree\n");
    // A mark belongs at the start of a file only: appending a text saved with one adds none.
    file.m_charCode = kCharCodeUtf8;
    file.m_bBom = 1;
    ASSERT_TRUE(WriteTo(request, Path("new.txt").c_str(), &count));
    EXPECT_EQ(ReadBytes(Path("new.txt")), "one\ntwo\nthree\none\ntwo\nthree\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"log.txt", "new.txt"}));
}

TEST_F(WritingTest, EveryBackupKindKeepsTheOldContentWhereItsNameSays) {
    struct Case {
        int backup;
        DWORD appOptions;
        std::string backupName;  // relative to the folder; empty for none
    };
    const Case cases[] = {
        {0, 0, ""},
        {1, 0, "a.bak"},
        {1, kAppOptionLongFileNames, "a.txt.bak"},
        {7, 0, "a.bak"},
        {2, 0, "backup/a.txt"},
        {2, kAppOptionLongFileNames, "backup/a.txt"},
        {3, 0, "bk.d/a.txt"},
        {4, 0, "bk.d/a.txt.bak"},
    };
    for (bool safe : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "backup " << c.backup << " safe " << safe);
            ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
            WriteBytes(Path("a.txt"), "old\n");
            FillLines(lines, "new\n");
            options.backup = static_cast<BYTE>(c.backup);
            options.backupDir = Path("bk.d/");
            options.appOptions = c.appOptions | (safe ? kAppOptionSafeSave : 0);
            ASSERT_TRUE(SaveFile(request, Path("a.txt").c_str()));
            EXPECT_EQ(ReadBytes(Path("a.txt")), "new\n");
            if (!c.backupName.empty()) {
                EXPECT_EQ(ReadBytes(Path(c.backupName)), "old\n");
            }
            std::vector<std::string> names = Names();
            EXPECT_EQ(names.size(), c.backupName.empty() ? 1u : 2u) << "no temporary file is left";
        }
    }
    // The backup on demand writes the document itself under the backup name.
    options.backup = 1;
    options.appOptions = 0;
    ASSERT_TRUE(WriteBackup(request, Path("a.txt")));
    EXPECT_EQ(ReadBytes(Path("a.bak")), "new\n");
    EXPECT_FALSE(WriteBackup(request, ""));
}

TEST_F(WritingTest, ReplacementKeepsModeLinksAndTheLockAndRefreshesTheTime) {
    for (bool safe : {false, true}) {
        SCOPED_TRACE(safe ? "safe" : "direct");
        options.appOptions = safe ? kAppOptionSafeSave : 0;
        std::string real = Path("real.txt"), link = Path("link.txt");
        WriteBytes(real, "old\n");
        ASSERT_EQ(chmod(real.c_str(), 0640), 0);
        unlink(link.c_str());
        ASSERT_EQ(symlink("real.txt", link.c_str()), 0);
        timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, real.c_str(), old, 0), 0);
        file.m_lockFd = open(link.c_str(), O_RDONLY | O_CLOEXEC);
        file.m_lockPath = link;
        FillLines(lines, "new\n");
        ASSERT_TRUE(SaveFile(request, link.c_str()));

        struct stat st, lst, lock;
        ASSERT_EQ(lstat(link.c_str(), &lst), 0);
        EXPECT_TRUE(S_ISLNK(lst.st_mode)) << "the link stays a link";
        ASSERT_EQ(stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(ReadBytes(real), "new\n");
        ASSERT_GE(file.m_lockFd, 0);
        ASSERT_EQ(fstat(file.m_lockFd, &lock), 0);
        EXPECT_EQ(lock.st_ino, st.st_ino) << "the lock is held on the new file";
        EXPECT_EQ(file.m_modTime, st.st_mtim.tv_sec);
        EXPECT_NE(file.m_modTime, 1000000000);
        EXPECT_TRUE(file.m_bFileTimeKnown);
        close(file.m_lockFd);
        file.m_lockFd = -1;
    }
    // Save As asks for the lock on the file it has just written; an append never takes it.
    request.takeLock = true;
    std::string saved = Path("saved-as.txt");
    ASSERT_TRUE(WriteTo(request, Path("appended.txt").c_str()));
    EXPECT_LT(file.m_lockFd, 0);
    ASSERT_TRUE(SaveFile(request, saved.c_str()));
    EXPECT_GE(file.m_lockFd, 0);
    EXPECT_EQ(file.m_lockPath, saved);
}

TEST_F(WritingTest, FileWithOtherHardLinksIsRewrittenInPlaceAfterABackup) {
    for (bool safe : {false, true}) {
        SCOPED_TRACE(safe ? "safe" : "direct");
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
        options.appOptions = safe ? kAppOptionSafeSave : 0;
        WriteBytes(Path("a.txt"), "old text\n");
        ASSERT_EQ(link(Path("a.txt").c_str(), Path("b.txt").c_str()), 0);
        FillLines(lines, "new\n");
        ASSERT_TRUE(SaveFile(request, Path("a.txt").c_str()));
        EXPECT_EQ(ReadBytes(Path("b.txt")), "new\n") << "the other name sees the new text";
        EXPECT_EQ(ReadBytes(Path("a.bak")), "old text\n");
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.bak", "a.txt", "b.txt"}));
    }
}

TEST_F(WritingTest, FailuresLeaveTheTargetAndReportFalse) {
    FillLines(lines, "new\n");
    // A read-only file is refused before anything is written.
    WriteBytes(Path("ro.txt"), "old\n");
    ASSERT_EQ(chmod(Path("ro.txt").c_str(), 0444), 0);
    EXPECT_FALSE(SaveFile(request, Path("ro.txt").c_str()));
    EXPECT_FALSE(WriteTo(request, Path("ro.txt").c_str()));
    EXPECT_EQ(ReadBytes(Path("ro.txt")), "old\n");
    ASSERT_EQ(services.messages.size(), 2u);
    EXPECT_NE(services.messages[0].find("ro.txt"), std::string::npos);

    // A folder that takes no new file: nothing is created, nothing deleted.
    ASSERT_EQ(mkdir(Path("locked").c_str(), 0755), 0);
    WriteBytes(Path("locked/a.txt"), "old\n");
    ASSERT_EQ(chmod(Path("locked").c_str(), 0555), 0);
    if (geteuid() != 0) {
        services.messages.clear();
        EXPECT_FALSE(SaveFile(request, Path("locked/a.txt").c_str()));
        EXPECT_EQ(ReadBytes(Path("locked/a.txt")), "old\n");
        EXPECT_EQ(services.messages.size(), 1u);
    }
    ASSERT_EQ(chmod(Path("locked").c_str(), 0755), 0);

    // A target the temporary file cannot be renamed over keeps it and names it.
    for (bool safe : {false, true}) {
        options.appOptions = safe ? kAppOptionSafeSave : 0;
        ASSERT_EQ(mkdir(Path("dir.txt").c_str(), 0755), 0);
        services.messages.clear();
        EXPECT_FALSE(SaveFile(request, Path("dir.txt").c_str()));
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_NE(services.messages[0].find("dir.$$$"), std::string::npos);
        EXPECT_EQ(ReadBytes(Path("dir.$$$")), "new\n");
        unlink(Path("dir.$$$").c_str());
        rmdir(Path("dir.txt").c_str());
    }
}

TEST_F(WritingTest, TextTheCodeCannotHoldIsWrittenOnlyWhenTheUserSaysSo) {
    // NEC special characters (①) have no place in JIS X 0208, so EUC-JP cannot hold them.
    FillLines(lines, "\x87\x40" /* ① */ "\nok\n\x87\x41" /* ② */ "\n");
    file.m_charCode = kCharCodeEuc;
    WriteBytes(Path("e.txt"), "old\n");
    services.answers = {IDNO};
    EXPECT_FALSE(SaveFile(request, Path("e.txt").c_str()));
    EXPECT_EQ(ReadBytes(Path("e.txt")), "old\n");
    EXPECT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(Names(), std::vector<std::string>{"e.txt"});

    services.answers = {IDYES};
    services.messages.clear();
    EXPECT_TRUE(SaveFile(request, Path("e.txt").c_str()));
    EXPECT_EQ(services.messages.size(), 1u) << "asked once for the whole text";
    EXPECT_EQ(ReadBytes(Path("e.txt")), "?\nok\n?\n");

    // Text read with losses asks before it overwrites the file it came from.
    file.m_charCode = kCharCodeSjis;
    file.m_bReadLossy = 1;
    request.documentPath = "";
    std::string doc = Path("e.txt");
    request.documentPath = doc.c_str();
    services.answers = {IDNO};
    services.messages.clear();
    EXPECT_FALSE(SaveFile(request, doc.c_str()));
    EXPECT_EQ(ReadBytes(doc), "?\nok\n?\n");
    EXPECT_TRUE(SaveFile(request, Path("other.txt").c_str())) << "another file loses nothing";
    services.answers = {IDYES};
    EXPECT_TRUE(SaveFile(request, doc.c_str()));
    EXPECT_FALSE(file.m_bReadLossy);
}

TEST_F(WritingTest, OnSaveDirectiveRunsOnlyWithTheUsersConsentAskedOncePerFile) {
    FillLines(lines, "// zuka::onSave=\"gg=G\\n\"\nint x;\n");
    CSaveNotes notes;
    std::string a = Path("a.c"), b = Path("b.c");
    services.answers = {IDYES, IDNO};
    ASSERT_TRUE(RunSaveSequence(notes, request, a.c_str(), a, ""));
    ASSERT_TRUE(RunSaveSequence(notes, request, a.c_str(), a, ""));
    EXPECT_EQ(services.viKeys, (std::vector<std::string>{"gg=G\n", "gg=G\n"}));
    ASSERT_TRUE(RunSaveSequence(notes, request, b.c_str(), b, ""));
    ASSERT_TRUE(RunSaveSequence(notes, request, b.c_str(), b, ""));
    EXPECT_EQ(services.viKeys.size(), 2u) << "refused for b.c";
    EXPECT_EQ(services.messages.size(), 2u) << "one question per file";
    EXPECT_NE(services.messages[0].find("a.c"), std::string::npos);
}

TEST_F(WritingTest, SaveScriptRunsKeysOrAScriptFileBeforeSaving) {
    FillLines(lines, "text\n");
    CSaveNotes notes;
    std::string a = Path("a.txt");
    ASSERT_TRUE(RunSaveSequence(notes, request, a.c_str(), a, "#:w\n"));
    EXPECT_EQ(services.viKeys, std::vector<std::string>{":w\n"});
    ASSERT_TRUE(RunSaveSequence(notes, request, a.c_str(), a, "fmt.zks"));
    EXPECT_EQ(services.scripts, std::vector<std::string>{"fmt.zks"});
    EXPECT_EQ(services.waits, 1);
    // An unnamed document runs nothing.
    RunSaveScript(notes, services, "", "#x");
    EXPECT_EQ(services.viKeys.size(), 1u);
}

}  // namespace
