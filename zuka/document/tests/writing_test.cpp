// Writing a document's lines in every code, line end and byte-order mark; partial saves, appends,
// backups, the read-only check, kept permissions and locks, the question before a lossy write, and the
// pre-save steps with the consent the on-save directive needs.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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

#include <new>

#include "zuka/document/alloc_seam.h"
#include "zuka/document/doc_file_state.h"
#include "zuka/document/doc_services.h"
#include "zuka/document/file_op_seam.h"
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
        std::string backupDir = "";  // the option; "" for the folder bk.d in the test's folder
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
        // A relative backup folder lies beside the document, whatever folder is current.
        {3, 0, "rel.d/a.txt", "rel.d"},
        {4, 0, "rel.d/sub/a.txt.bak", "./rel.d/sub/"},
    };
    for (bool safe : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "backup " << c.backup << " safe " << safe);
            ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
            WriteBytes(Path("a.txt"), "old\n");
            FillLines(lines, "new\n");
            options.backup = static_cast<BYTE>(c.backup);
            options.backupDir = c.backupDir.empty() ? Path("bk.d/") : c.backupDir;
            if (!c.backupDir.empty()) {
                ASSERT_EQ(std::system(("mkdir -p '" + Path("rel.d/sub") + "'").c_str()), 0);
            }
            options.appOptions = c.appOptions | (safe ? kAppOptionSafeSave : 0);
            ASSERT_TRUE(SaveFile(request, Path("a.txt").c_str()));
            EXPECT_EQ(ReadBytes(Path("a.txt")), "new\n");
            if (!c.backupName.empty()) {
                EXPECT_EQ(ReadBytes(Path(c.backupName)), "old\n");
            }
            std::vector<std::string> names = Names();
            EXPECT_EQ(names.size(), c.backupName.empty() ? 1u : 2u) << "no temporary file is left";
            EXPECT_NE(access("rel.d", F_OK), 0) << "nothing was written in the current folder";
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
    struct Case {
        int backup;
        std::vector<std::string> names;  // the folder afterwards
        const char* backupName;          // where the old text stays; nullptr: nowhere
    };
    const Case cases[] = {
        // Without a backup the copy of the old text goes once the new text is in place.
        {0, {"a.txt", "b.txt"}, nullptr},
        {1, {"a.bak", "a.txt", "b.txt"}, "a.bak"},
        {2, {"a.txt", "b.txt", "backup"}, "backup/a.txt"},
    };
    for (bool safe : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (safe ? "safe" : "direct") << " backup " << c.backup);
            ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
            options.appOptions = safe ? kAppOptionSafeSave : 0;
            options.backup = static_cast<BYTE>(c.backup);
            WriteBytes(Path("a.txt"), "old text\n");
            ASSERT_EQ(link(Path("a.txt").c_str(), Path("b.txt").c_str()), 0);
            FillLines(lines, "new\n");
            ASSERT_TRUE(SaveFile(request, Path("a.txt").c_str()));
            EXPECT_EQ(ReadBytes(Path("b.txt")), "new\n") << "the other name sees the new text";
            if (c.backupName) {
                EXPECT_EQ(ReadBytes(Path(c.backupName)), "old text\n");
            }
            EXPECT_EQ(Names(), c.names);
        }
    }
}

// ---- Owner, group, mode, ACL and extended attributes ------------------------------------------------

// An access ACL in the system's own form ("system.posix_acl_access"): the mode's owner, group and other
// bits, the group bits as the mask too, and a named user with read and write.
std::string AclWithNamedUser(mode_t mode, std::uint32_t uid) {
    std::string acl;
    auto put = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        acl.append(reinterpret_cast<const char*>(&tag), 2);
        acl.append(reinterpret_cast<const char*>(&perm), 2);
        acl.append(reinterpret_cast<const char*>(&id), 4);
    };
    const std::uint32_t version = 2, none = 0xFFFFFFFFu;
    acl.append(reinterpret_cast<const char*>(&version), 4);
    put(0x01, (mode >> 6) & 7, none);  // the owner
    put(0x02, 6, uid);                 // the named user
    put(0x04, (mode >> 3) & 7, none);  // the owning group
    put(0x10, (mode >> 3) & 7, none);  // the mask
    put(0x20, mode & 7, none);         // others
    return acl;
}

std::string Attribute(const std::string& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t n = getxattr(path.c_str(), name, value.data(), value.size());
    return n < 0 ? "<none>" : value.substr(0, static_cast<std::size_t>(n));
}

constexpr const char* kAcl = "system.posix_acl_access";
constexpr const char* kUserAttribute = "user.zuka-test";

// What a file is, beside its text, for comparing before and after a save.
struct FileLook {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    ino_t inode = 0;
    std::string acl, attribute;
};
FileLook LookAt(const std::string& path) {
    FileLook look;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return look;
    look = {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), st.st_ino, Attribute(path, kAcl),
            Attribute(path, kUserAttribute)};
    return look;
}

// Gives a file an owner, a group, a mode with the ACL that goes with it and a user attribute; false
// where the file system takes no ACL or user attributes.
bool Dress(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    const std::string acl = AclWithNamedUser(mode, 65534);
    return chown(path.c_str(), uid, gid) == 0 && setxattr(path.c_str(), kAcl, acl.data(), acl.size(), 0) == 0 &&
           chmod(path.c_str(), mode) == 0 && setxattr(path.c_str(), kUserAttribute, "kept", 4, 0) == 0;
}

// A replacement is the file it replaces in all but its inode: the owner and group (where this process
// may give them), the set-ID bits, the ACL and the other extended attributes. Each backup kind gets
// the file's own mode and owner, never more access than the file gave.
TEST_F(WritingTest, ASaveKeepsOwnerGroupSetIdBitsAclAndAttributesAndABackupTheFilesOwnMode) {
    const bool root = geteuid() == 0;
    // Root gives the file to a user and group that own nothing else.
    const uid_t uid = root ? 4242 : geteuid();
    const gid_t gid = root ? 4243 : getegid();
    struct Case {
        bool safe;
        int backup;
        const char* backupName;  // nullptr: none
        mode_t mode;
    };
    const Case cases[] = {
        {false, 0, nullptr, 06750}, {true, 0, nullptr, 06750}, {false, 1, "a.bak", 0600},
        {true, 1, "a.bak", 0600},   {false, 2, "backup/a.txt", 0600}, {true, 3, "bk.d/a.txt", 0640},
        {true, 2, "backup/a.txt", 02770},
    };
    options.backupDir = Path("bk.d");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.safe ? "safe" : "direct") << " backup " << c.backup << " mode 0"
                                        << std::oct << c.mode);
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
        WriteBytes(Path("a.txt"), "old\n");
        if (!Dress(Path("a.txt"), uid, gid, c.mode)) GTEST_SKIP() << "the file system takes no ACL or user attribute";
        const FileLook before = LookAt(Path("a.txt"));
        ASSERT_EQ(before.mode, c.mode);
        options.appOptions = c.safe ? kAppOptionSafeSave : 0;
        options.backup = static_cast<BYTE>(c.backup);
        FillLines(lines, "new\n");
        services.messages.clear();
        ASSERT_TRUE(SaveFile(request, Path("a.txt").c_str()));
        EXPECT_EQ(services.messages, std::vector<std::string>{});
        EXPECT_EQ(ReadBytes(Path("a.txt")), "new\n");
        const FileLook after = LookAt(Path("a.txt"));
        EXPECT_EQ(after.uid, uid);
        EXPECT_EQ(after.gid, gid);
        EXPECT_EQ(after.mode, c.mode);
        EXPECT_EQ(after.acl, before.acl);
        EXPECT_EQ(after.attribute, "kept");
        EXPECT_NE(after.inode, before.inode) << "replaced by a rename";
        if (c.backupName) {
            const FileLook backup = LookAt(Path(c.backupName));
            EXPECT_EQ(ReadBytes(Path(c.backupName)), "old\n");
            EXPECT_EQ(backup.uid, uid);
            EXPECT_EQ(backup.gid, gid);
            EXPECT_EQ(backup.mode, c.mode & 0777) << "the file's own mode, without its set-ID bits";
            EXPECT_EQ(backup.acl, before.acl);
        }
    }
}

// A file whose temporary name would be longer than a name (NAME_MAX) may be is replaced through a
// temporary file under a shorter form of its name; where the path (PATH_MAX) would be too long the save
// writes it in place. Either way it says nothing but what fails (the backup, whose name is too long too).
TEST_F(WritingTest, AFileWhoseTemporaryNameWouldBeTooLongIsSavedWhole) {
    // A name without an extension: the temporary name appends ".$$$" to it.
    const std::string longName = Path(std::string(255, 'n'));
    std::string deep = dir;
    while (PATH_MAX - 3 - deep.size() - 1 > 255) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    const std::string longPath = deep + "/" + std::string(PATH_MAX - 3 - deep.size() - 1, 'p');
    ASSERT_EQ(longPath.size(), static_cast<std::size_t>(PATH_MAX - 3));
    for (const std::string& target : {longName, longPath}) {
        for (bool safe : {false, true}) {
            for (int backup : {0, 1}) {
                SCOPED_TRACE(testing::Message() << (target == longName ? "NAME_MAX" : "PATH_MAX") << (safe ? " safe" : " direct")
                                                << " backup " << backup);
                WriteBytes(target, "old text\n");
                ASSERT_EQ(ReadBytes(target), "old text\n");
                const FileLook before = LookAt(target);
                options.appOptions = safe ? kAppOptionSafeSave : 0;
                options.backup = static_cast<BYTE>(backup);
                FillLines(lines, "new\n");
                services.messages.clear();
                EXPECT_TRUE(SaveFile(request, target.c_str()));
                EXPECT_EQ(ReadBytes(target), "new\n");
                if (target == longName) {
                    EXPECT_NE(LookAt(target).inode, before.inode) << "replaced";
                } else {
                    EXPECT_EQ(LookAt(target).inode, before.inode) << "written in place";
                }
                ASSERT_EQ(services.messages.size(), backup ? 1u : 0u);
                if (backup) {
                    EXPECT_NE(services.messages[0].find("(File name too long)"), std::string::npos);
                }
            }
        }
    }
    EXPECT_EQ(Names().size(), 2u) << "nothing beside the files";
}

// ---- Saves by another user --------------------------------------------------------------------------

// The saver: a user and group that own nothing, in the group of the files' owner.
constexpr uid_t kOwner = 4242, kSaver = 4244;
constexpr gid_t kGroup = 4243, kSaverGroup = 4245;

struct SaverRun {
    int exitCode = -1;
    std::vector<std::string> messages;
};

// Runs the save helper as the saver (setpriv); the exit code and the messages it printed.
SaverRun SaveAsSaver(const std::vector<std::string>& args, const std::string& scratch) {
    std::vector<std::string> all = {"setpriv", "--reuid=" + std::to_string(kSaver), "--regid=" + std::to_string(kSaverGroup),
                                    "--groups=" + std::to_string(kGroup), "--", SAVE_HELPER};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out = scratch + "/saver.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    SaverRun run;
    int status = 0;
    const int rc = posix_spawnp(&pid, "setpriv", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    std::istringstream lines(ReadBytes(out));
    unlink(out.c_str());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("message ", 0) == 0) run.messages.push_back(line.substr(8));
    return run;
}

class OtherUserSaveTest : public WritingTest {
protected:
    void SetUp() override {
        WritingTest::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "files of other users and a save by another user need root";
        // The saver reaches the folders and reads the new text.
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        source = Path("source");
        WriteBytes(source, "new text\n");
        ASSERT_EQ(chmod(source.c_str(), 0644), 0);
        if (SaveAsSaver({"open", source}, dir).exitCode != 0)
            GTEST_SKIP() << "setpriv cannot run the helper as uid " << kSaver << " (refused here)";
    }
    std::string source;
};

// A file of another user, writable by the saver through its group: no replacement could get its
// owner, so it is rewritten in place and keeps owner, group, mode, ACL and attributes, in every save
// mode; the backup is no more readable than the file.
TEST_F(OtherUserSaveTest, AFileOfAnotherUserKeepsItsOwnerAndIsRewrittenInPlace) {
    const std::string folder = Path("shared"), target = folder + "/doc.txt";
    for (bool safe : {false, true}) {
        for (bool backup : {false, true}) {
            SCOPED_TRACE(testing::Message() << (safe ? "safe" : "direct") << (backup ? " with a backup" : ""));
            ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
            ASSERT_EQ(mkdir(folder.c_str(), 0775), 0);
            ASSERT_EQ(chown(folder.c_str(), kOwner, kGroup), 0);
            ASSERT_EQ(chmod(folder.c_str(), 0775), 0);  // the group may write it, whatever the umask
            WriteBytes(target, "old text\n");
            if (!Dress(target, kOwner, kGroup, 0660)) GTEST_SKIP() << "the file system takes no ACL or user attribute";
            const FileLook before = LookAt(target);
            std::vector<std::string> args = {safe ? "safe" : "direct", "0", target, source, "0"};
            if (!backup) args.push_back("nobackup");
            const SaverRun run = SaveAsSaver(args, dir);
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.messages, std::vector<std::string>{});
            EXPECT_EQ(ReadBytes(target), "new text\n");
            const FileLook after = LookAt(target);
            EXPECT_EQ(after.uid, kOwner);
            EXPECT_EQ(after.gid, kGroup);
            EXPECT_EQ(after.mode, 0660u);
            EXPECT_EQ(after.acl, before.acl);
            EXPECT_EQ(after.attribute, "kept");
            EXPECT_EQ(after.inode, before.inode) << "rewritten in place";
            std::vector<std::string> names;
            if (DIR* d = opendir(folder.c_str())) {
                while (dirent* e = readdir(d))
                    if (e->d_name[0] != '.') names.push_back(e->d_name);
                closedir(d);
            }
            std::sort(names.begin(), names.end());
            const std::vector<std::string> expected =
                backup ? std::vector<std::string>{"doc.bak", "doc.txt"} : std::vector<std::string>{"doc.txt"};
            EXPECT_EQ(names, expected);
            if (backup) {
                const FileLook copy = LookAt(folder + "/doc.bak");
                EXPECT_EQ(ReadBytes(folder + "/doc.bak"), "old text\n");
                EXPECT_EQ(copy.gid, kGroup);
                EXPECT_EQ(copy.mode & ~0660u, 0u) << "no more access than the file gave";
            }
        }
    }
}

// The saver's own file in a folder the saver may not write: no temporary file can be made, so the save
// writes in place, in every save mode, and says nothing but what fails (the backup beside it).
TEST_F(OtherUserSaveTest, AWritableFileInAReadOnlyFolderIsSavedInPlace) {
    const std::string folder = Path("ro"), target = folder + "/doc.txt";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    for (bool safe : {false, true}) {
        for (bool backup : {false, true}) {
            SCOPED_TRACE(testing::Message() << (safe ? "safe" : "direct") << (backup ? " with a backup" : ""));
            WriteBytes(target, "old text\n");
            if (!Dress(target, kSaver, kSaverGroup, 0640)) GTEST_SKIP() << "the file system takes no ACL or user attribute";
            const FileLook before = LookAt(target);
            std::vector<std::string> args = {safe ? "safe" : "direct", "0", target, source, "0"};
            if (!backup) args.push_back("nobackup");
            const SaverRun run = SaveAsSaver(args, dir);
            EXPECT_EQ(run.exitCode, 0);
            ASSERT_EQ(run.messages.size(), backup ? 1u : 0u);
            if (backup) {
                EXPECT_NE(run.messages[0].find("'" + folder + "/doc.bak'"), std::string::npos) << run.messages[0];
                EXPECT_NE(run.messages[0].find("(Permission denied)"), std::string::npos) << run.messages[0];
            }
            EXPECT_EQ(ReadBytes(target), "new text\n");
            const FileLook after = LookAt(target);
            EXPECT_EQ(after.uid, kSaver);
            EXPECT_EQ(after.gid, kSaverGroup);
            EXPECT_EQ(after.mode, 0640u);
            EXPECT_EQ(after.acl, before.acl);
            EXPECT_EQ(after.attribute, "kept");
            EXPECT_EQ(after.inode, before.inode);
        }
    }
}

// The observer that makes the writer's k-th system call (or every one from the k-th on) fail.
long g_failAt = 0;
long g_calls = 0;
bool g_failFromThereOn = false;
int FailCall(FileOp) {
    ++g_calls;
    return g_calls == g_failAt || (g_failFromThereOn && g_calls > g_failAt) ? EIO : 0;
}

// "ファイルの更新に失敗しました。" and what follows it when a file rewritten in place fails.
std::string InPlaceFailedMessage(bool torn, const std::string& target, const std::string& backup,
                                 const std::string& temp) {
    const std::string failed = "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x8d\x58\x90\x56\x82\xc9\x8e\xb8\x94\x73"
                               "\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42" /* ファイルの更新に失敗しました。 */;
    const std::string newText = "\n\x90\x56\x82\xb5\x82\xa2\x93\xe0\x97\x65\x82\xcd" /* 新しい内容は */
                                "\x83\x65\x83\x93\x83\x7c\x83\x89\x83\x8a\x83\x74\x83\x40\x83\x43\x83\x8b" /* テンポラリファイル */
                                " '" + temp + "' \x82\xc9\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42" /* にあります。 */;
    const std::string backupFile = "\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x83\x74\x83\x40\x83\x43\x83\x8b";  // バックアップファイル
    const std::string oldIs = "\x8c\xb3\x82\xcc\x93\xe0\x97\x65\x82\xcd";  // 元の内容は
    if (torn)
        return failed + "'" + target + "' \x82\xcd\x93\x72\x92\x86\x82\xdc\x82\xc5\x8f\x91\x82\xab\x8a\xb7\x82\xa6\x82\xe7"
               "\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42" /* は途中まで書き換えられています。 */ "\n" + oldIs +
               backupFile + " '" + backup + "' \x82\xc9\x81\x41" /* に、 */ + newText;
    return failed + "\n" + oldIs + " '" + target + "' \x82\xc6" /* と */ + backupFile + " '" + backup +
           "' \x82\xc9\x81\x41" /* に、 */ + newText;
}

TEST_F(WritingTest, AFailingRewriteInPlacePutsTheOldTextBackAndSaysWhereEachTextIs) {
    // Several write chunks each way, so that failures fall between writes of the rewrite.
    std::string oldText, newText;
    for (int i = 0; i < 6000; ++i) oldText += "old line " + std::to_string(i) + "\n";
    for (int i = 0; i < 9000; ++i) newText += "new line " + std::to_string(i) + "\n";
    // Without the backup option the old text is copied to a name of the save's own, never "a.bak".
    const std::string a = Path("a.txt"), b = Path("b.txt"), temp = Path("a.$$$"), backup = Path("a.txt.$$$.old");
    FillLines(lines, newText);
    for (bool safe : {false, true}) {
        for (bool failFromThereOn : {false, true}) {
            SCOPED_TRACE(testing::Message() << (safe ? "safe" : "direct") << (failFromThereOn ? ", every call from" : ", one call"));
            options.appOptions = safe ? kAppOptionSafeSave : 0;
            int restored = 0, torn = 0;
            // g_failAt 0 counts the calls of a save that nothing disturbs.
            long callCount = 0;
            for (g_failAt = 0; g_failAt <= callCount; ++g_failAt) {
                ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
                WriteBytes(a, oldText);
                ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
                services.messages.clear();
                g_calls = 0;
                g_failFromThereOn = failFromThereOn && g_failAt > 0;
                SetFileOpObserver(FailCall);
                const bool saved = SaveFile(request, a.c_str());
                SetFileOpObserver(nullptr);
                if (g_failAt == 0) callCount = g_calls;
                SCOPED_TRACE(testing::Message() << "failing at call " << g_failAt << " of " << callCount);
                if (saved) {
                    // Only a failing fsync of the folder, after the rename, lets the save succeed.
                    EXPECT_EQ(ReadBytes(b), newText);
                    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
                    continue;
                }
                ASSERT_EQ(services.messages.size(), 1u);
                const std::string& message = services.messages[0];
                // Where the texts are, then the target and the system's reason.
                const std::string reason = "\ncan't write '" + a + "' (Input/output error)";
                if (message == InPlaceFailedMessage(true, a, backup, temp) + reason) {
                    ++torn;
                    EXPECT_EQ(ReadBytes(backup), oldText);
                    EXPECT_EQ(ReadBytes(temp), newText);
                    continue;
                }
                // One failing call never costs the old text: it is put back where it was overwritten.
                EXPECT_EQ(ReadBytes(a), oldText);
                EXPECT_EQ(ReadBytes(b), oldText);
                if (message == InPlaceFailedMessage(false, a, backup, temp) + reason) {
                    ++restored;
                    EXPECT_EQ(ReadBytes(backup), oldText) << "kept until the rewrite succeeds";
                    EXPECT_EQ(ReadBytes(temp), newText);
                } else if (message == UpdateFailedMessage(temp) + reason) {
                    // The copy of the old text, or what comes before the first byte of the target is
                    // overwritten, failed: the target was never touched, and the copy is gone again.
                    EXPECT_EQ(ReadBytes(temp), newText);
                    EXPECT_EQ(Names(), (std::vector<std::string>{"a.$$$", "a.txt", "b.txt"}));
                } else {
                    // The temporary file itself could not be written.
                    EXPECT_EQ(message, "can't write '" + a + "' (Input/output error)");
                    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
                }
            }
            EXPECT_GT(callCount, 8);
            // The rewrite's reservation, its writes and its fsync.
            if (failFromThereOn) {
                EXPECT_GE(torn, 3) << "from the first write of the rewrite on, the old bytes cannot go back";
            } else {
                EXPECT_EQ(torn, 0);
                EXPECT_GE(restored, 3);
            }
        }
    }
}

// What a save makes for itself beside its target carries the target's name (the attribute
// "user.zuka.save-of") until it is named to the user; a clean-up takes only files with that mark.
void MarkAsLeftOf(const std::string& path, const std::string& targetName) {
    ASSERT_EQ(setxattr(path.c_str(), "user.zuka.save-of", targetName.data(), targetName.size(), 0), 0) << path;
}

TEST_F(WritingTest, TemporaryFilesLeftBesideTheTargetGoAfterASuccessfulSave) {
    // What killed saves of doc.txt left, in both forms of the naming rule and the names of the save's
    // own; a file a live writer holds, the target's other names, the user's own files named like ours
    // and what saves of other targets left, stay.
    const std::vector<std::string> leftovers = {"doc.$$$", "doc.$$$.0a1b2c", "doc.txt.$$$", "doc.txt.$$$.ffffff",
                                                "doc.txt.$$$.old", "doc.txt.$$$.rewrite.new.123abc"};
    const std::vector<std::string> others = {"doc.$$$.0A1B2C", "doc.$$$.12345", "doc.$$$x", "doc.bak",
                                             "docs.$$$", "other.$$$"};
    const std::vector<std::string> users = {"doc.txt.$$$.interrupted", "my.$$$"};
    for (bool safe : {false, true}) {
        SCOPED_TRACE(safe ? "safe" : "direct");
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
        options.appOptions = safe ? kAppOptionSafeSave : 0;
        for (const std::string& name : leftovers) {
            WriteBytes(Path(name), "left\n");
            MarkAsLeftOf(Path(name), "doc.txt");
        }
        for (const std::string& name : others) {
            WriteBytes(Path(name), "other\n");
            MarkAsLeftOf(Path(name), name.rfind("doc.", 0) == 0 ? "doc.c" : "other.txt");
        }
        for (const std::string& name : users) WriteBytes(Path(name), "the user's\n");
        WriteBytes(Path("doc.$$$.424242"), "being written\n");
        MarkAsLeftOf(Path("doc.$$$.424242"), "doc.txt");
        const int writer = open(Path("doc.$$$.424242").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(writer, LOCK_EX | LOCK_NB), 0);
        ASSERT_EQ(mkdir(Path("doc.$$$.abcdef").c_str(), 0755), 0);
        FillLines(lines, "new\n");
        ASSERT_TRUE(SaveFile(request, Path("doc.txt").c_str()));
        close(writer);
        std::vector<std::string> expected = others;
        expected.insert(expected.end(), users.begin(), users.end());
        expected.insert(expected.end(), {"doc.$$$.424242", "doc.$$$.abcdef", "doc.txt"});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(), expected);
        EXPECT_EQ(Attribute(Path("doc.txt"), "user.zuka.save-of"), "<none>") << "the saved file carries no mark";
    }

    // A file kept after a failed save is the user's copy of the new text, named in the message: no
    // later save removes it, of that file or of one whose temporary name is the same in the other form
    // of the rule (Makefile.am's short form is Makefile's).
    for (DWORD names : {kAppOptionLongFileNames, DWORD(0)}) {
        SCOPED_TRACE(names ? "long names" : "short names");
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
        options.appOptions = names;
        ASSERT_EQ(mkdir(Path("Makefile").c_str(), 0755), 0);
        FillLines(lines, "all:\n\techo edit\n");
        services.messages.clear();
        EXPECT_FALSE(SaveFile(request, Path("Makefile").c_str()));
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_EQ(services.messages[0].rfind(UpdateFailedMessage(Path("Makefile.$$$")), 0), 0u) << services.messages[0];
        EXPECT_FALSE(SaveFile(request, Path("Makefile").c_str()));
        EXPECT_EQ(ReadBytes(Path("Makefile.$$$")), "all:\n\techo edit\n");
        EXPECT_EQ(Names().size(), 3u) << "both kept files and the folder";
        FillLines(lines, "SUBDIRS = x\n");
        EXPECT_TRUE(SaveFile(request, Path("Makefile.am").c_str()));
        options.appOptions = names ^ kAppOptionLongFileNames;
        EXPECT_TRUE(SaveFile(request, Path("Makefile.am").c_str()));
        EXPECT_EQ(Names().size(), 4u) << "another document's save leaves them";
        ASSERT_EQ(rmdir(Path("Makefile").c_str()), 0);
        EXPECT_TRUE(SaveFile(request, Path("Makefile").c_str()));
        EXPECT_EQ(ReadBytes(Path("Makefile.$$$")), "all:\n\techo edit\n") << "nor a save of the file itself";
        EXPECT_EQ(Names().size(), 4u);
    }
}

// A file with a second hard link is rewritten in place; with backups off its old text waits under a
// name of the save's own, never under the backup name, where the user may keep a file of that name, a
// link to one or a folder. Every way a save comes: direct, safe, short names, the auto-save timer.
TEST_F(WritingTest, AHardLinkedSaveWithoutBackupsLeavesTheUsersFileNamedLikeTheBackup) {
    struct Mode {
        const char* name;
        DWORD appOptions;
        bool unattended;
        const char* backupName;
    };
    const Mode modes[] = {
        {"direct", kAppOptionLongFileNames, false, "doc.txt.bak"},
        {"safe", kAppOptionLongFileNames | kAppOptionSafeSave, false, "doc.txt.bak"},
        {"short names", 0, false, "doc.bak"},
        {"auto-save", kAppOptionLongFileNames, true, "doc.txt.bak"},
    };
    enum Kind { kFile, kLink, kFolder };
    for (const Mode& m : modes) {
        for (Kind kind : {kFile, kLink, kFolder}) {
            SCOPED_TRACE(testing::Message() << m.name << (kind == kFile ? " file" : kind == kLink ? " link" : " folder"));
            ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
            options.appOptions = m.appOptions;
            options.backup = 0;
            request.unattended = m.unattended;
            const std::string doc = Path("doc.txt"), mine = Path(m.backupName), elsewhere = Path("elsewhere.txt");
            WriteBytes(doc, "old text\n");
            ASSERT_EQ(link(doc.c_str(), Path("other.txt").c_str()), 0);
            WriteBytes(elsewhere, "the user's own text\n");
            if (kind == kFile) WriteBytes(mine, "the user's own text\n");
            if (kind == kLink) {
                ASSERT_EQ(symlink("elsewhere.txt", mine.c_str()), 0);
            }
            if (kind == kFolder) {
                ASSERT_EQ(mkdir(mine.c_str(), 0755), 0);
            }
            const std::vector<std::string> before = Names();
            FillLines(lines, "new\n");
            services.messages.clear();
            EXPECT_TRUE(SaveFile(request, doc.c_str()));
            EXPECT_TRUE(services.messages.empty()) << services.messages[0];
            EXPECT_EQ(ReadBytes(Path("other.txt")), "new\n");
            EXPECT_EQ(ReadBytes(elsewhere), "the user's own text\n");
            struct stat st;
            ASSERT_EQ(lstat(mine.c_str(), &st), 0);
            if (kind == kFile) {
                EXPECT_EQ(ReadBytes(mine), "the user's own text\n");
            }
            if (kind == kLink) {
                EXPECT_TRUE(S_ISLNK(st.st_mode));
            }
            if (kind == kFolder) {
                EXPECT_TRUE(S_ISDIR(st.st_mode));
            }
            EXPECT_EQ(Names(), before) << "nothing added, nothing taken";
        }
    }
    request.unattended = false;
}

// Names of 240 to 255 bytes with a second hard link: the save's own names (the temporary file, the
// copy of the old text, the record and its temporary file) take a shorter form where theirs would not
// fit, so the first save succeeds, leaves nothing beside the file, and the next one does not take the
// file for one that another program changed. A torn rewrite of such a file is found again under those
// names.
TEST_F(WritingTest, AHardLinkedFileWithALongNameIsSavedAndItsTornRewriteFound) {
    std::string oldText, newText;
    for (int i = 0; i < 3000; ++i) oldText += "old line " + std::to_string(i) + "\n";
    for (int i = 0; i < 5000; ++i) newText += "new line " + std::to_string(i) + "\n";
    for (std::size_t length : {240u, 243u, 244u, 248u, 251u, 252u, 255u}) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
        options.appOptions = kAppOptionLongFileNames;
        options.backup = 0;
        const std::string doc = Path(std::string(length - 4, 'n') + ".txt"), other = Path("other.txt");
        WriteBytes(doc, oldText);
        ASSERT_EQ(link(doc.c_str(), other.c_str()), 0);
        const timespec old[2] = {{1577836800, 0}, {1577836800, 0}};  // 2020-01-01
        ASSERT_EQ(utimensat(AT_FDCWD, doc.c_str(), old, 0), 0);
        file = CDocFileState();
        request.documentPath = doc.c_str();
        FillLines(lines, newText);
        services.messages.clear();
        EXPECT_TRUE(SaveFile(request, doc.c_str()));
        EXPECT_TRUE(services.messages.empty()) << services.messages[0];
        EXPECT_EQ(ReadBytes(other), newText);
        EXPECT_EQ(Names().size(), 2u);
        FillLines(lines, oldText);
        EXPECT_TRUE(SaveFile(request, doc.c_str()));
        EXPECT_TRUE(services.messages.empty()) << "no question whether another program changed it";
        EXPECT_EQ(ReadBytes(other), oldText);

        // Torn: every call from the rewrite's second write on fails, so the old bytes cannot go back.
        FillLines(lines, newText);
        g_calls = 0;
        g_failAt = 0;
        g_failFromThereOn = false;
        SetFileOpObserver(FailCall);
        EXPECT_TRUE(SaveFile(request, doc.c_str()));
        SetFileOpObserver(nullptr);
        const long calls = g_calls;
        FillLines(lines, oldText);
        EXPECT_TRUE(SaveFile(request, doc.c_str()));
        FillLines(lines, newText);
        services.messages.clear();
        g_calls = 0;
        g_failAt = calls - 1;  // the second write of the rewrite: the first one has overwritten the start
        g_failFromThereOn = true;
        SetFileOpObserver(FailCall);
        EXPECT_FALSE(SaveFile(request, doc.c_str()));
        SetFileOpObserver(nullptr);
        g_failFromThereOn = false;
        ASSERT_EQ(services.messages.size(), 1u);
        services.messages.clear();
        const InterruptedRewrite torn = CheckInterruptedRewrite(doc, &services, true);
        ASSERT_TRUE(torn.found) << "the record of a long name is found";
        EXPECT_EQ(ReadBytes(torn.oldPath), oldText);
        EXPECT_EQ(ReadBytes(torn.newPath), newText);
        ASSERT_EQ(services.messages.size(), 1u);
        EXPECT_EQ(services.messages[0], InterruptedRewriteMessage(doc, torn.oldPath, torn.newPath));
        for (const std::string& name : Names()) EXPECT_LE(name.size(), 255u) << name;
    }
    request.documentPath = nullptr;
}

// The list of told rewrites was once kept under "<name>.$$$.interrupted", the name the moved copy of
// the temporary file "<name>.$$$" gets: such a list is taken over (and told of again at an open), and
// a copy under that name is a copy, left byte for byte.
TEST_F(WritingTest, AListOfToldRewritesUnderItsFormerNameIsTakenOverAndACopyThereLeftAlone) {
    const std::string doc = Path("doc.txt"), former = Path("doc.txt.$$$.interrupted");
    const std::string oldCopy = Path("old-copy"), newCopy = Path("new-copy");
    WriteBytes(doc, "torn\n");
    WriteBytes(oldCopy, "old\n");
    WriteBytes(newCopy, "new\n");
    WriteBytes(former, "zuka rewrite\nold\t" + oldCopy + "\nnew\t" + newCopy + "\nkeep\t0\nend\n");
    InterruptedRewrite told = CheckInterruptedRewrite(doc, &services, true);
    EXPECT_TRUE(told.found);
    EXPECT_TRUE(told.toldBefore);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0], InterruptedRewriteMessage(doc, oldCopy, newCopy));
    EXPECT_NE(access(former.c_str(), F_OK), 0);
    EXPECT_NE(ReadBytes(Path("doc.txt.$$$.told")).find(newCopy), std::string::npos);
    // A save that completes forgets the list; the copies stay.
    FillLines(lines, "saved\n");
    EXPECT_TRUE(SaveFile(request, doc.c_str()));
    EXPECT_EQ(Names(), (std::vector<std::string>{"doc.txt", "new-copy", "old-copy"}));

    // A copy of a text under the former name is no list.
    const std::string text = "zuka rewrite\nis how this text begins\n";
    WriteBytes(former, text);
    services.messages.clear();
    told = CheckInterruptedRewrite(doc, &services, true);
    EXPECT_FALSE(told.found);
    EXPECT_TRUE(services.messages.empty());
    EXPECT_EQ(ReadBytes(former), text);
}

// The observer that makes the rename of the new file over the target fail as it does for a file that
// is itself a mount point (EBUSY) or lies on another file system than its folder (EXDEV).
// Only the g_failingRename-th rename fails: that of the target's new file, after the backup's own.
int g_renameError = 0;
int g_renames = 0;
int g_failingRename = 1;
int FailRename(FileOp op) {
    if (op != FileOp::kRename) return 0;
    return ++g_renames == g_failingRename ? g_renameError : 0;
}

// A name no rename can replace is written in place, as a hard-linked file is: the same file gets the
// new text, the backup the user asked for stays, and no temporary file or copy is left. Where the
// rewrite fails too the user is told where each text is.
TEST_F(WritingTest, AFileNoRenameCanReplaceIsRewrittenInPlace) {
    for (int err : {EBUSY, EXDEV}) {
        for (bool safe : {false, true}) {
            for (int backup : {0, 1}) {
                SCOPED_TRACE(testing::Message() << strerror(err) << (safe ? " safe" : " direct") << " backup " << backup);
                ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
                options.appOptions = kAppOptionLongFileNames | (safe ? kAppOptionSafeSave : 0);
                options.backup = static_cast<BYTE>(backup);
                const std::string doc = Path("notes.txt");
                WriteBytes(doc, "old text\n");
                struct stat before;
                ASSERT_EQ(stat(doc.c_str(), &before), 0);
                FillLines(lines, "new\n");
                services.messages.clear();
                g_renameError = err;
                g_renames = 0;
                g_failingRename = backup ? 2 : 1;
                SetFileOpObserver(FailRename);
                EXPECT_TRUE(SaveFile(request, doc.c_str()));
                SetFileOpObserver(nullptr);
                EXPECT_GE(g_renames, g_failingRename);
                EXPECT_TRUE(services.messages.empty()) << services.messages[0];
                struct stat after;
                ASSERT_EQ(stat(doc.c_str(), &after), 0);
                EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
                EXPECT_EQ(ReadBytes(doc), "new\n");
                if (backup) {
                    EXPECT_EQ(ReadBytes(doc + ".bak"), "old text\n");
                    EXPECT_EQ(Names(), (std::vector<std::string>{"notes.txt", "notes.txt.bak"}));
                } else {
                    EXPECT_EQ(Names(), (std::vector<std::string>{"notes.txt"}));
                }
            }
        }
    }
    // The rewrite fails as well: the target keeps its old text, the message names where both are.
    ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
    options.appOptions = kAppOptionLongFileNames;
    options.backup = 0;
    const std::string doc = Path("notes.txt");
    WriteBytes(doc, "old text\n");
    services.messages.clear();
    g_renameError = EBUSY;
    SetFileOpObserver([](FileOp op) { return op == FileOp::kRename ? EBUSY : op == FileOp::kAllocate ? ENOSPC : 0; });
    EXPECT_FALSE(SaveFile(request, doc.c_str()));
    SetFileOpObserver(nullptr);
    EXPECT_EQ(ReadBytes(doc), "old text\n");
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0], UpdateFailedMessage(doc + ".$$$") + "\ncan't write '" + doc + "' (No space left on device)");
    EXPECT_EQ(ReadBytes(doc + ".$$$"), "new\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"notes.txt", "notes.txt.$$$"}));
}

// The real thing where this process may make a mount namespace of its own: a file that a bind mount
// covers is saved, and the text goes to the file the mount shows.
TEST_F(WritingTest, AFileThatIsABindMountIsSaved) {
    const std::string host = Path("host.txt"), doc = Path("target.txt");
    WriteBytes(host, "host text\n");
    WriteBytes(doc, "covered\n");
    options.appOptions = kAppOptionLongFileNames;
    options.backup = 0;
    FillLines(lines, "edited\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(host.c_str(), doc.c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(77);
        const bool saved = SaveFile(request, doc.c_str());
        _exit(saved && services.messages.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of our own here (needs root and unshare)";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(host), "edited\n");
    EXPECT_EQ(ReadBytes(doc), "covered\n") << "the covered file is not the one saved";
    EXPECT_EQ(Names(), (std::vector<std::string>{"host.txt", "target.txt"})) << "no temporary copy left";
}

TEST_F(WritingTest, LinkLoopsAndFoldersThatTakeNoFileAreRefusedWithTheirReasons) {
    FillLines(lines, "new\n");
    ASSERT_EQ(symlink("self", Path("self").c_str()), 0);
    ASSERT_EQ(symlink("pong", Path("ping").c_str()), 0);
    ASSERT_EQ(symlink("ping", Path("pong").c_str()), 0);
    // More links in a row than the system follows.
    WriteBytes(Path("end.txt"), "old\n");
    ASSERT_EQ(symlink("end.txt", Path("chain41").c_str()), 0);
    for (int i = 40; i >= 0; --i)
        ASSERT_EQ(symlink(("chain" + std::to_string(i + 1)).c_str(), Path("chain" + std::to_string(i)).c_str()), 0);
    WriteBytes(Path("file.txt"), "a file\n");
    ASSERT_EQ(mkdir(Path("locked").c_str(), 0555), 0);
    // A read-only file system refuses even root.
    const bool readOnlyMount = geteuid() == 0 && mkdir(Path("ro").c_str(), 0755) == 0 &&
                               mount("tmpfs", Path("ro").c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    struct Case {
        std::string target;
        std::string message;
        bool runs;
    };
    const std::string loop = "' (Too many levels of symbolic links)";
    const Case cases[] = {
        {Path("self"), "can't open '" + Path("self") + loop, true},
        {Path("ping"), "can't open '" + Path("ping") + loop, true},
        {Path("chain0"), "can't open '" + Path("chain0") + loop, true},
        {Path("no/such/a.txt"), "can't create a temporary file in '" + Path("no/such") + "' (No such file or directory)", true},
        {Path("file.txt/a.txt"), "can't create a temporary file in '" + Path("file.txt") + "' (Not a directory)", true},
        // Root may write anywhere the permission bits forbid.
        {Path("locked/a.txt"), "can't create a temporary file in '" + Path("locked") + "' (Permission denied)", geteuid() != 0},
        {Path("ro/a.txt"), "can't create a temporary file in '" + Path("ro") + "' (Read-only file system)", readOnlyMount},
    };
    for (bool safe : {false, true}) {
        options.appOptions = safe ? kAppOptionSafeSave : 0;
        for (const Case& c : cases) {
            if (!c.runs) continue;
            SCOPED_TRACE(testing::Message() << c.target << (safe ? " safe" : " direct"));
            services.messages.clear();
            EXPECT_FALSE(SaveFile(request, c.target.c_str()));
            EXPECT_EQ(services.messages, std::vector<std::string>{c.message});
        }
    }
    if (readOnlyMount) {
        EXPECT_EQ(umount2(Path("ro").c_str(), MNT_DETACH), 0);
    }
    ASSERT_EQ(chmod(Path("locked").c_str(), 0755), 0);
    // The links are still links, the file at the end of the chain untouched, and nothing was added.
    struct stat st;
    for (const char* name : {"self", "ping", "pong", "chain0"}) {
        ASSERT_EQ(lstat(Path(name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
    }
    EXPECT_EQ(ReadBytes(Path("end.txt")), "old\n");
    EXPECT_EQ(Names().size(), 3u + 43u + 2u + (readOnlyMount ? 1u : 0u));
}

// The writer's own allocations failing in turn: each save fails alone, with its message, the target
// untouched and no temporary file left; the process goes on to the next.
long g_failAllocationAt = 0;
long g_allocations = 0;
void FailAllocation(std::size_t) {
    if (++g_allocations == g_failAllocationAt) throw std::bad_alloc();
}

TEST_F(WritingTest, MemoryRunningOutWhileSavingFailsThatSaveAlone) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
    FillLines(lines, text);
    const std::string target = Path("m.txt"), temp = Path("m.$$$");
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind == 0 ? "direct" : kind == 1 ? "safe" : "hard-linked");
        options.appOptions = kind == 1 ? kAppOptionSafeSave : 0;
        int failed = 0;
        for (g_failAllocationAt = 1;; ++g_failAllocationAt) {
            ASSERT_LT(g_failAllocationAt, 500);
            for (const std::string& name : Names()) ASSERT_EQ(unlink(Path(name).c_str()), 0);
            WriteBytes(target, "old\n");
            if (kind == 2) {
                ASSERT_EQ(link(target.c_str(), Path("n.txt").c_str()), 0);
            }
            services.messages.clear();
            g_allocations = 0;
            SetFileAllocationHook(FailAllocation);
            const bool saved = SaveFile(request, target.c_str());
            SetFileAllocationHook(nullptr);
            SCOPED_TRACE(testing::Message() << "allocation " << g_failAllocationAt);
            if (saved) {
                EXPECT_EQ(ReadBytes(target), text);
                break;
            }
            ++failed;
            EXPECT_EQ(ReadBytes(target), "old\n");
            ASSERT_EQ(services.messages.size(), 1u);
            if (kind == 2 && services.messages[0] == UpdateFailedMessage(temp) + "\ncan't write '" + target +
                                                            "' (Cannot allocate memory)") {
                // The rewrite in place could not start: the new text is whole beside the target.
                EXPECT_EQ(ReadBytes(temp), text);
                continue;
            }
            EXPECT_EQ(services.messages[0], "can't write '" + target + "' (Cannot allocate memory)");
            EXPECT_EQ(Names().size(), kind == 2 ? 2u : 1u) << "no temporary file is left";
        }
        EXPECT_GT(failed, 40) << "each line's copy and the buffers";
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

// Every kind of save that fails names the file it could not write and the system's reason: the
// document's save (direct and safe), an append, the backup on demand and the backup before a save.
// A full tmpfs is the real thing; a write the observer fails stands for the reasons a test cannot make.
int g_injectedError = 0;
int FailWrites(FileOp op) { return op == FileOp::kWrite ? g_injectedError : 0; }

TEST_F(WritingTest, SaveFailuresNameThePathAndTheSystemsReason) {
    std::string big;
    for (int i = 0; i < 4000; ++i) big += "line " + std::to_string(i) + " of a text too large for the device\n";
    FillLines(lines, big);
    const std::string backupFile = "\x83\x6f\x83\x62\x83\x4e\x83\x41\x83\x62\x83\x76\x83\x74\x83\x40\x83\x43\x83\x8b";
    auto backupFailed = [&](const std::string& backup, const char* reason) {
        return backupFile + " '" + backup + "' \x82\xcc\x8d\xec\x90\xac\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5"
               "\x82\xbd\x81\x42" /* の作成に失敗しました。 */ " (" + reason + ")";
    };

    // Reasons the test cannot make for root: the observer fails the first write with them.
    for (int err : {EACCES, EIO, EROFS}) {
        SCOPED_TRACE(err);
        options.appOptions = 0;
        options.backup = 0;
        WriteBytes(Path("w.txt"), "old\n");
        services.messages.clear();
        g_injectedError = err;
        SetFileOpObserver(FailWrites);
        EXPECT_FALSE(SaveFile(request, Path("w.txt").c_str()));
        SetFileOpObserver(nullptr);
        EXPECT_EQ(services.messages, std::vector<std::string>{"can't write '" + Path("w.txt") + "' (" + strerrordesc_np(err) + ")"});
        EXPECT_EQ(ReadBytes(Path("w.txt")), "old\n");
    }

    const std::string full = Path("full");
    ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
    if (geteuid() != 0 || mount("tmpfs", full.c_str(), "tmpfs", 0, "size=128k") != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root and mount rights; the injected reasons were tested";
    }
    struct Unmount {
        std::string folder;
        ~Unmount() { umount2(folder.c_str(), MNT_DETACH); }
    } unmount{full};
    const std::string target = full + "/doc.txt", outside = Path("doc.txt");
    WriteBytes(target, "old\n");
    const int filler = open((full + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    close(filler);
    const std::string noSpace = "No space left on device";
    struct Case {
        const char* name;
        DWORD appOptions;
        BYTE backup;  // 0 none, 1 beside the file, 3 in the full device
        int call;     // 0 SaveFile, 1 WriteTo, 2 WriteBackup
        std::string path;
        bool saved;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"direct save", 0, 0, 0, target, false, {"can't write '" + target + "' (" + noSpace + ")"}},
        {"safe save", kAppOptionSafeSave, 0, 0, target, false, {"can't write '" + target + "' (" + noSpace + ")"}},
        {"append", 0, 0, 1, target, false, {"can't write '" + target + "' (" + noSpace + ")"}},
        {"backup on demand", 0, 1, 2, target, false, {"can't write '" + full + "/doc.bak' (" + noSpace + ")"}},
        // The backup before a direct save is only reported; the save goes on.
        {"backup before a direct save", 0, 3, 0, outside, true, {backupFailed(full + "/doc.txt", noSpace.c_str())}},
        // Before a safe save it stops the save, and the new text is kept beside the target.
        {"backup before a safe save", kAppOptionSafeSave, 3, 0, outside, false,
         {UpdateFailedMessage(Path("doc.$$$")) + "\n" + backupFailed(full + "/doc.txt", noSpace.c_str())}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(outside, "outside\n");
        unlink(Path("doc.$$$").c_str());
        options.appOptions = c.appOptions;
        options.backup = c.backup;
        options.backupDir = c.backup == 3 ? full : "";
        services.messages.clear();
        const bool saved = c.call == 0   ? SaveFile(request, c.path.c_str())
                           : c.call == 1 ? WriteTo(request, c.path.c_str())
                                         : WriteBackup(request, c.path);
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(services.messages, c.messages);
        EXPECT_EQ(ReadBytes(target), "old\n") << "the old text stays whole";
        EXPECT_EQ(ReadBytes(outside), c.saved ? big : "outside\n");
    }
}

TEST_F(WritingTest, TextTheCodeCannotHoldIsWrittenOnlyWhenTheUserSaysSo) {
    // The user area of code page 932 has no place in the rows of EUC-JP, so EUC-JP cannot hold it.
    FillLines(lines, "\xf0\x40" "\nok\n\xf0\x41" "\n");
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
