// The program's command line: arguments in, {flags, files, command, line, type} out, with the rules for
// "/" (an option only when it names one) and "--"; wildcard arguments and lists that only ever give
// files; and the usage box's text, checked against iconv.
#include "zuka/app/startup/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/testhooks.h"
#include "zkutil/tests/oracle.h"

namespace {

using Args = std::vector<std::string>;
using Files = std::vector<std::string>;
using Shell = CCommandLineInfo::ShellCommand;

// The parser leaves part of its result in these globals rather than in the info record, so they
// outlive each parse. Without the reset, "-Type=Java" in one row would still be in g_typeOverride
// when the next row expects "".
void ResetGlobals() {
    g_typeOverride.clear();
    g_noRecentFiles = g_showOutline = g_hideOutline = g_lineFromNextArg = FALSE;
}

// Parses on construction, so a test reads its results straight from info. The globals belong to
// the latest Parsed only: building a second one clears what the first one set, so check them
// before that.
struct Parsed {
    CZukaCommandLineInfo info;
    explicit Parsed(const Args& args, bool slashOption = true) {
        ResetGlobals();
        ParseZukaCommandLine(info, args, slashOption);
    }
};

TEST(CommandLineTest, ArgumentsGiveFlagsFilesCommandLineAndType) {
    // 5 + 5000 + 4 = 5009 characters, longer than Linux's PATH_MAX of 4096. The parser need not
    // find a file to list it, so the name can be one that could never be opened.
    const std::string longPath = "/tmp/" + std::string(5000, 'a') + ".txt";  // no limit cuts a path
    // Rows fill these fields by position, so a new field has to be added to every row at the same
    // place. The type field is compared with g_typeOverride, the others with members of info.
    struct Case {
        const char* what;
        Args args;
        bool slash;
        // The whole mask is compared, not single bits, so a row also fails when the parser sets a
        // flag it does not list.
        DWORD flags;
        Files files;
        std::string command;
        // 0 means no jump and -1 the last line. A bare "-line=" gives -1 until a number replaces
        // it: "-line=", "f.txt", "7" ends at 7, because a file does not end the wait, while
        // "-line=", "-ro", "7" stays at -1 and takes "7" as a file.
        int line;
        std::string type;
        Shell shell;
    };
    // The shell value follows from the files unless an option picks another: FileNew with none,
    // FileOpen with at least one, and an empty argument counts as one. After "-pt" the next three
    // arguments are printer, driver and port, so "extra" lands in neither the files nor the
    // command.
    const Case cases[] = {
        {"arguments after cmd= keep their '-' and belong to the command",
         {"a.txt", "-cmd=%s/x/y/g", "-ro", "b.txt"}, true, kCmdLineCommand, {"a.txt"}, "%s/x/y/g -ro b.txt", 0, "",
         Shell::FileOpen},
        {"an argument of the command with a blank is quoted", {"-cmd=e", "two words", "x"}, true, kCmdLineCommand,
         {}, "e \"two words\" x", 0, "", Shell::FileNew},
        {"line= without a number takes the next number", {"-line=", "25", "f.txt"}, true, kCmdLineLine, {"f.txt"},
         "", 25, "", Shell::FileOpen},
        {"the number last still ends the parse", {"f.txt", "-line=", "25"}, true, kCmdLineLine, {"f.txt"}, "", 25,
         "", Shell::FileOpen},
        {"line= last goes to the last line", {"f.txt", "-line="}, true, kCmdLineLine, {"f.txt"}, "", -1, "",
         Shell::FileOpen},
        {"a file between line= and its number", {"-line=", "f.txt", "7"}, true, kCmdLineLine, {"f.txt"}, "", 7, "",
         Shell::FileOpen},
        {"an option between line= and a number ends the wait", {"-line=", "-ro", "7"}, true,
         kCmdLineLine | kCmdLineReadOnly, {"7"}, "", -1, "", Shell::FileOpen},
        {"line= reads the leading digits", {"-LINE=12x"}, true, kCmdLineLine, {}, "", 12, "", Shell::FileNew},
        {"line= that is no number means no jump", {"-line=abc"}, true, kCmdLineLine, {}, "", 0, "",
         Shell::FileNew},
        {"a huge line number stops at the largest", {"-line=99999999999999999999"}, true, kCmdLineLine, {}, "",
         INT_MAX, "", Shell::FileNew},
        {"nss joins the arguments with one blank", {"-nss", "My", "Documents.txt"}, true, kCmdLineJoinBlanks,
         {"My Documents.txt"}, "", 0, "", Shell::FileOpen},
        {"with slashOption off /ro is a file", {"/ro"}, false, 0, {"/ro"}, "", 0, "", Shell::FileOpen},
        {"with slashOption on /ro is the option", {"/ro", "a"}, true, kCmdLineReadOnly, {"a"}, "", 0, "",
         Shell::FileOpen},
        {"absolute paths stay files with slashOption on", {"/home/u/a.txt", "/usr/share/doc", "/ro/x"}, true, 0,
         {"/home/u/a.txt", "/usr/share/doc", "/ro/x"}, "", 0, "", Shell::FileOpen},
        {"/cmd= starts the command", {"/cmd=e", "-ro"}, true, kCmdLineCommand, {}, "e -ro", 0, "",
         Shell::FileNew},
        {"'--' ends the options", {"-ro", "--", "-mi", "/ro", "-line=3"}, true, kCmdLineReadOnly,
         {"-mi", "/ro", "-line=3"}, "", 0, "", Shell::FileOpen},
        {"'--' after cmd= is part of the command", {"-cmd=e", "--", "x"}, true, kCmdLineCommand, {}, "e -- x", 0,
         "", Shell::FileNew},
        {"'--' ends the wait for a line number", {"-line=", "--", "25"}, true, kCmdLineLine, {"25"}, "", -1, "",
         Shell::FileOpen},
        {"'--' alone", {"--"}, true, 0, {}, "", 0, "", Shell::FileNew},
        {"-P is not the print option", {"-P", "x"}, true, 0, {"x"}, "", 0, "", Shell::FileOpen},
        {"-RO is the read-only option", {"-RO", "x"}, true, kCmdLineReadOnly, {"x"}, "", 0, "", Shell::FileOpen},
        {"grep is exact case, tray any case", {"-TRAY", "-Grep"}, true, kCmdLineTray, {}, "", 0, "",
         Shell::FileNew},
        {"grep", {"-grep"}, true, kCmdLineGrep, {}, "", 0, "", Shell::FileNew},
        {"usage", {"-?"}, true, kCmdLineUsage, {}, "", 0, "", Shell::FileNew},
        {"HELP is not help", {"-HELP", "-help"}, true, kCmdLineUsage, {}, "", 0, "", Shell::FileNew},
        {"both reset options", {"-initialize", "-resetsettings"}, true, kCmdLineInitialize, {}, "", 0, "",
         Shell::FileNew},
        {"unknown options are ignored", {"-unknown", "-", "-roo", "a"}, true, 0, {"a"}, "", 0, "",
         Shell::FileOpen},
        {"type=, noMRU and both outline options", {"-Type=Java", "-nomru", "-outline", "-nooutline", "a"}, true,
         kCmdLineNoRecent | kCmdLineOutline | kCmdLineNoOutline, {"a"}, "", 0, "Java", Shell::FileOpen},
        {"the remaining bits", {"-notray", "-si", "-mi", "-fnf", "-nofnf", "-strexc", "-nostrexc", "-br", "-igrf"},
         true,
         kCmdLineNoTray | kCmdLineSingleInstance | kCmdLineMultiInstance | kCmdLineFileNameFirst |
             kCmdLineProgramNameFirst | kCmdLineCrashSave | kCmdLineNoCrashSave | kCmdLineBrowse | kCmdLineNoReopen,
         {}, "", 0, "", Shell::FileNew},
        {"p prints every file", {"-p", "a", "b"}, true, kCmdLinePrint, {"a", "b"}, "", 0, "", Shell::FilePrint},
        {"pt prints the files before it", {"a", "-pt", "prn", "drv", "port", "extra"}, true, kCmdLinePrint, {"a"},
         "", 0, "", Shell::FilePrintTo},
        {"dde", {"-dde"}, true, 0, {}, "", 0, "", Shell::FileDDE},
        {"a long path is kept whole", {longPath}, true, 0, {longPath}, "", 0, "", Shell::FileOpen},
        {"an empty argument is an untitled document", {""}, true, 0, {""}, "", 0, "", Shell::FileOpen},
    };
    // Each row gets its own Parsed, so neither info nor the globals carry over. The checks are
    // EXPECT, so one run reports every field that differs, and the trace names the row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parsed p(c.args, c.slash);
        EXPECT_EQ(p.info.flags, c.flags);
        EXPECT_EQ(p.info.files, c.files);
        EXPECT_EQ(p.info.command, c.command);
        EXPECT_EQ(p.info.startLine, c.line);
        EXPECT_EQ(g_typeOverride, c.type);
        EXPECT_EQ(p.info.m_nShellCommand, c.shell);
    }
}

// The table above only shows that these arguments stay out of the files; here the order is pinned
// down: printer, then driver, then port.
TEST(CommandLineTest, PrintToFillsPrinterDriverAndPort) {
    Parsed p({"a", "-pt", "prn", "drv", "port", "extra"});
    EXPECT_EQ(p.info.m_strPrinterName, "prn");
    EXPECT_EQ(p.info.m_strDriverName, "drv");
    EXPECT_EQ(p.info.m_strPortName, "port");
}

TEST(CommandLineTest, OptionsSetTheStartUpGlobals) {
    Parsed none({"a"});
    // This has to stay ahead of the next Parsed, which sets all three globals. One expectation
    // covers them, since a single TRUE makes the whole condition true.
    EXPECT_FALSE(g_noRecentFiles || g_showOutline || g_hideOutline);
    // The two outline options do not cancel each other: both globals end up TRUE, and the choice
    // between them is not made by the parser.
    Parsed all({"-noMRU", "-outline", "-nooutline"});
    EXPECT_TRUE(g_noRecentFiles && g_showOutline && g_hideOutline);
}

TEST(CommandLineTest, SplashShowsUnlessEmbeddedOrAutomated) {
    struct Case {
        Args args;
        BOOL splash, embedded, automated;
    };
    // Only the exact spellings turn the splash off. "-embedding" is passed over like an unknown
    // option, so the defaults remain: splash on, neither embedded nor automated.
    const Case cases[] = {
        {{"a"}, TRUE, FALSE, FALSE},
        {{"-Embedding"}, FALSE, TRUE, FALSE},
        {{"-Automation", "a"}, FALSE, FALSE, TRUE},
        {{"-embedding"}, TRUE, FALSE, FALSE},  // exact case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        Parsed p(c.args);
        EXPECT_EQ(p.info.m_bShowSplash, c.splash);
        EXPECT_EQ(p.info.m_bRunEmbedded, c.embedded);
        EXPECT_EQ(p.info.m_bRunAutomated, c.automated);
    }
}

TEST(CommandLineTest, OptionTableIsTestedInOrder) {
    // "pt" must be tried before "p", and the prefixes take their value.
    EXPECT_STREQ(FindCmdLineOption("pt")->name, "pt");
    EXPECT_STREQ(FindCmdLineOption("p")->name, "p");
    // A name ending in "=" matches as a prefix in any case, so the value "x y" does not hinder the
    // match.
    EXPECT_STREQ(FindCmdLineOption("CMD=x y")->name, "cmd=");
    // The "=" is part of the name, so the bare word is no option.
    EXPECT_EQ(FindCmdLineOption("cmd"), nullptr);
    // Names without "=" have to match the whole text; "pt" followed by anything more is not "pt".
    EXPECT_EQ(FindCmdLineOption("ptx"), nullptr);
    // A double-byte text never matches an ASCII name, even where its trail byte is a letter.
    EXPECT_EQ(FindCmdLineOption("\x83\x72o"), nullptr);  // ビo
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own m_dir.
class CommandLineFilesTest : public testing::Test {
protected:
    // Returns void because ASSERT_EQ needs it. A failed assertion leaves only this function; the
    // calling test runs on with its failure recorded.
    void Make(const std::string& name, bool folder = false) {
        const std::string path = m_dir.file(name);
        if (folder) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        } else {
            zk::oracle::writeFile(path, "");
        }
    }
    std::string Path(const std::string& name) const { return m_dir.file(name); }

    zk::oracle::TempDir m_dir;  // ASCII names, the same in both encodings
};

TEST_F(CommandLineFilesTest, WildcardsExpandToFilesOnly) {
    // "qx.txt" also matches the pattern "q?.txt", so getting only "q?.txt" back shows that an
    // existing name is taken before any expansion.
    for (const char* name : {"a1.txt", "a2.txt", "b.txt", "q?.txt", "qx.txt", "-cmd=rm", "-ro"}) Make(name);
    // Its name matches "a*.txt", so only the check for folders can keep it out of the first row's
    // result.
    Make("adir.txt", true);
    struct Case {
        const char* what;
        Args args;
        Files files;
    };
    const Case cases[] = {
        {"matches, folders skipped", {Path("a*.txt")}, {Path("a1.txt"), Path("a2.txt")}},
        {"a name that exists is that file", {Path("q?.txt")}, {Path("q?.txt")}},
        {"a pattern that matches nothing stays", {Path("z*.txt")}, {Path("z*.txt")}},
        {"names that look like options are files", {Path("-*")}, {Path("-cmd=rm"), Path("-ro")}},
        {"joined arguments are not expanded", {"-nss", Path("a"), "*.txt"}, {Path("a") + " *.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parsed p(c.args);
        // The order in which matches arrive is not part of the test, so a copy is sorted. The
        // expected lists must therefore be written in byte order, as "-cmd=rm" before "-ro".
        Files files = p.info.files;
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files);
        // Zero flags in the "-*" row show that the matched "-ro" was not read as an option, and
        // the empty command below shows the same for "-cmd=rm".
        EXPECT_EQ(p.info.flags, c.args.front() == "-nss" ? kCmdLineJoinBlanks : 0u);
        EXPECT_EQ(p.info.command, "");
        EXPECT_EQ(p.info.m_nShellCommand, Shell::FileOpen);
    }
}

TEST(CommandLineTest, ListedNamesAreAlwaysFiles) {
    // Starts from a record with one flag already set, to show that AddFileList neither adds to the
    // flags nor clears them, yet still turns the shell command to FileOpen.
    Parsed p({"-ro"});
    // Each name would mean something else as an argument: a command, an option, a line number, a
    // wildcard, a printer. "*" must come back as it is, not expanded.
    const Files listed = {"-cmd=rm -rf", "/ro", "-line=3", "*", "-pt"};
    p.info.AddFileList(listed);
    EXPECT_EQ(p.info.files, listed);
    EXPECT_EQ(p.info.flags, kCmdLineReadOnly);
    EXPECT_EQ(p.info.command, "");
    EXPECT_EQ(p.info.startLine, 0);
    EXPECT_EQ(p.info.m_nShellCommand, Shell::FileOpen);
}

// Feeds the base record directly, one parameter at a time. Here the file comes after "pt", as in
// "pt", "a", "prn", "drv", "port", whereas the program's own parser takes the files before it.
TEST(CommandLineTest, TheClassLibrarysRecordTakesItsStandardOptions) {
    struct Case {
        std::vector<std::pair<const char*, BOOL>> params;  // text, isFlag
        Shell shell;
        std::string file, printer, port;
        BOOL splash;
    };
    // Of two files the first is kept: "a", "b" gives "a". "P" and "ro" leave the record at its
    // defaults, the one for its case and the other because it is not a standard option.
    const Case cases[] = {
        {{{"a", FALSE}, {"b", FALSE}}, Shell::FileOpen, "a", "", "", TRUE},
        {{{"p", TRUE}, {"a", FALSE}}, Shell::FilePrint, "a", "", "", TRUE},
        {{{"pt", TRUE}, {"a", FALSE}, {"prn", FALSE}, {"drv", FALSE}, {"port", FALSE}}, Shell::FilePrintTo, "a",
         "prn", "port", TRUE},
        {{{"Embedding", TRUE}}, Shell::FileNew, "", "", "", FALSE},
        {{{"P", TRUE}, {"ro", TRUE}}, Shell::FileNew, "", "", "", TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.front().first);
        // ParseParam adds to the record call by call, so each row needs a fresh one. Its third
        // argument is true for the last parameter only.
        CCommandLineInfo info;
        for (size_t i = 0; i < c.params.size(); ++i)
            info.ParseParam(c.params[i].first, c.params[i].second, i + 1 == c.params.size());
        EXPECT_EQ(info.m_nShellCommand, c.shell);
        EXPECT_EQ(info.m_strFileName, c.file);
        EXPECT_EQ(info.m_strPrinterName, c.printer);
        EXPECT_EQ(info.m_strPortName, c.port);
        EXPECT_EQ(info.m_bShowSplash, c.splash);
    }
}

TEST(CommandLineTest, UsageBoxShowsTheUsageText) {
    // This literal is UTF-8 while the program's text is CP932, so the two can only be compared
    // after conversion. The columns are part of the text and must match blank for blank.
    const std::string expected =
        "usage: zuka [options] filename...\n"
        "\n"
        "options:\n"
        "  -br            起動時閲覧モード\n"
        "  -cmd=ex-cmd    ex コマンドを実行\n"
        "  -grep          grep を実行\n"
        "  -initialize    設定をクリア\n"
        "  -line=行番号   指定行番号にジャンプ\n"
        "  -mi            （設定に関わらず）インスタンスを二重起動\n"
        "  -noMRU         起動時に指定したファイルをＭＲＵに追加しない\n"
        "  -nostrexc      クラッシュ時に未保存ドキュメントを保存しない\n"
        "  -notray        （設定に関わらず）システムトレイにアイコンを表示しない\n"
        "  -nss           スペースを区切り記号ではなく、ファイル名の一部とみなす\n"
        "  -p             指定ファイルを印刷\n"
        "  -ro            リードオンリーモードでファイルをオープン\n"
        "  -si            （設定に関わらず）インスタンスを二重起動しない\n"
        "  -strexc        クラッシュ時に未保存ドキュメントを保存\n"
        "  -tray          （設定に関わらず）システムトレイにアイコンを表示\n"
        "  -type=タイプ   ドキュメントタイプを指定\n"
        "  -outline       起動時にアウトラインを表示\n"
        "  -nooutline     起動時にアウトラインを非表示\n";
    const zk::oracle::Result sjis = zk::oracle::runOnInput({"iconv", "-f", "UTF-8", "-t", "CP932"}, expected);
    // Stops here if iconv could not run or convert, since its output would then be no valid
    // expectation for the checks that follow.
    ASSERT_TRUE(sjis.ok()) << sjis.err;
    EXPECT_EQ(CommandLineUsageText(), sjis.out);

    // Has to exist before the usage box is shown, because the call is read back from its record of
    // message boxes.
    CScriptedHooks hooks;
    ShowCommandLineUsage();
    const std::vector<CScriptedHooks::MessageBoxCall> boxes = hooks.MessageBoxes();
    // An ASSERT, because boxes[0] below needs an element to be there.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, sjis.out);
    // The low four bits of a message box type hold the button set, so the mask leaves out icon
    // bits: MB_ICONINFORMATION, 0x40, would become 0, which is MB_OK.
    EXPECT_EQ(boxes[0].type & 0xF, static_cast<UINT>(MB_OK));
}

}  // namespace
