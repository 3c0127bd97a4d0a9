// The program's command line: the option table's matching, the record's parsing of one argument, the
// walk over the process arguments and the usage box.
#include "zuka/app/startup/command_line.h"

#include <climits>
#include <cstring>

#include "platform/base/hooks.h"
#include "zuka/app/startup/app_internal.h"
#include "zuka/settings/file_path.h"

// Turns the process arguments into the state of a CZukaCommandLineInfo and the five globals below.
// ParseZukaCommandLine sorts each argument into option or plain text and hands it to ParseParam,
// which gives it to the ex command, to a waiting "line=", to ParseOption or to ParseFile. What one
// argument sets decides how later ones are read (cmdTail, g_lineFromNextArg, the join flag,
// m_nShellCommand), so the arguments must be fed in order. ParseLast of the base class follows the
// last argument, once its effect is stored.
std::string g_typeOverride;
BOOL g_noRecentFiles = FALSE;
BOOL g_showOutline = FALSE;
BOOL g_hideOutline = FALSE;
BOOL g_lineFromNextArg = FALSE;

namespace {

using app_internal::HasBlank;
using app_internal::AsciiLower;

// Option names are ASCII, so a lead byte of the text never equals a name's byte and folding ends at
// the first double-byte character.
bool SameIgnoringCase(const char* text, const char* name, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // A text shorter than the name fails at its terminator, so it is not read past its end:
        // "li" against "line=" stops at index 2.
        if (text[i] == '\0' || AsciiLower(text[i]) != AsciiLower(name[i])) return false;
    }
    return true;
}

bool Matches(const CmdLineOptionDef& option, const char* text) {
    const size_t length = std::strlen(option.name);
    switch (option.match) {
    case CmdLineMatch::Whole:
        // The comparison alone would accept "trayicon" for "tray", as it looks at the name's
        // length only; the equal lengths rule that out.
        return std::strlen(text) == length && SameIgnoringCase(text, option.name, length);
    case CmdLineMatch::WholeExactCase:
        return std::strcmp(text, option.name) == 0;
    case CmdLineMatch::Prefix:
        return SameIgnoringCase(text, option.name, length);
    }
    return false;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal number the text begins with, 0 when it begins with none; a number too large for a line
// stops at the largest one, which the view clamps to the last line.
int LeadingNumber(const char* text) {
    long long value = 0;
    for (; IsDigit(*text); ++text) {
        value = value * 10 + (*text - '0');
        // Tested after each digit, so value is at most INT_MAX before the next multiplication and
        // long long cannot overflow. "12abc" gives 12, "2147483648" gives INT_MAX.
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

// Written by hand, not built from kCmdLineOptions: a new row there does not show up here by
// itself. The Japanese is spelled as Shift-JIS bytes; a hex escape swallows every hex digit after
// it, so plain text starting with 0-9 or a-f must open a new literal.
constexpr const char kUsageText[] =
    "usage: zuka [options] filename...\n"
    "\n"
    "options:\n"
    "  -br            \x8b\x4e\x93\xae\x8e\x9e\x89\x7b\x97\x97\x83\x82\x81\x5b\x83\x68\n"  // 起動時閲覧モード
    "  -cmd=ex-cmd    ex \x83\x52\x83\x7d\x83\x93\x83\x68\x82\xf0\x8e\xc0\x8d\x73\n"  // ex コマンドを実行
    "  -grep          grep \x82\xf0\x8e\xc0\x8d\x73\n"  // grep を実行
    "  -initialize    \x90\xdd\x92\xe8\x82\xf0\x83\x4e\x83\x8a\x83\x41\n"  // 設定をクリア
    "  -line=\x8d\x73\x94\xd4\x8d\x86   "                                       // 行番号
    "\x8e\x77\x92\xe8\x8d\x73\x94\xd4\x8d\x86\x82\xc9\x83\x57\x83\x83\x83\x93\x83\x76\n"  // 指定行番号にジャンプ
    "  -mi            \x81\x69\x90\xdd\x92\xe8\x82\xc9\x8a\xd6\x82\xed\x82\xe7\x82\xb8\x81\x6a"  // （設定に関わらず）
    "\x83\x43\x83\x93\x83\x58\x83\x5e\x83\x93\x83\x58\x82\xf0\x93\xf1\x8f\x64\x8b\x4e\x93\xae\n"  // インスタンスを二重起動
    "  -noMRU         \x8b\x4e\x93\xae\x8e\x9e\x82\xc9\x8e\x77\x92\xe8\x82\xb5\x82\xbd"  // 起動時に指定した
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x82\x6c\x82\x71\x82\x74\x82\xc9"  // ファイルをＭＲＵに
    "\x92\xc7\x89\xc1\x82\xb5\x82\xc8\x82\xa2\n"  // 追加しない
    "  -nostrexc      \x83\x4e\x83\x89\x83\x62\x83\x56\x83\x85\x8e\x9e\x82\xc9"  // クラッシュ時に
    "\x96\xa2\x95\xdb\x91\xb6\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xf0"  // 未保存ドキュメントを
    "\x95\xdb\x91\xb6\x82\xb5\x82\xc8\x82\xa2\n"  // 保存しない
    "  -notray        \x81\x69\x90\xdd\x92\xe8\x82\xc9\x8a\xd6\x82\xed\x82\xe7\x82\xb8\x81\x6a"  // （設定に関わらず）
    "\x83\x56\x83\x58\x83\x65\x83\x80\x83\x67\x83\x8c\x83\x43\x82\xc9"  // システムトレイに
    "\x83\x41\x83\x43\x83\x52\x83\x93\x82\xf0\x95\x5c\x8e\xa6\x82\xb5\x82\xc8\x82\xa2\n"  // アイコンを表示しない
    "  -nss           \x83\x58\x83\x79\x81\x5b\x83\x58\x82\xf0\x8b\xe6\x90\xd8\x82\xe8"  // スペースを区切り
    "\x8b\x4c\x8d\x86\x82\xc5\x82\xcd\x82\xc8\x82\xad\x81\x41"  // 記号ではなく、
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xcc\x88\xea\x95\x94\x82\xc6\x82\xdd\x82\xc8\x82\xb7\n"  // ファイル名の一部とみなす
    "  -p             \x8e\x77\x92\xe8\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x88\xf3\x8d\xfc\n"  // 指定ファイルを印刷
    "  -ro            \x83\x8a\x81\x5b\x83\x68\x83\x49\x83\x93\x83\x8a\x81\x5b\x83\x82\x81\x5b\x83\x68"  // リードオンリーモード
    "\x82\xc5\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\n"  // でファイルをオープン
    "  -si            \x81\x69\x90\xdd\x92\xe8\x82\xc9\x8a\xd6\x82\xed\x82\xe7\x82\xb8\x81\x6a"  // （設定に関わらず）
    "\x83\x43\x83\x93\x83\x58\x83\x5e\x83\x93\x83\x58\x82\xf0"  // インスタンスを
    "\x93\xf1\x8f\x64\x8b\x4e\x93\xae\x82\xb5\x82\xc8\x82\xa2\n"  // 二重起動しない
    "  -strexc        \x83\x4e\x83\x89\x83\x62\x83\x56\x83\x85\x8e\x9e\x82\xc9"  // クラッシュ時に
    "\x96\xa2\x95\xdb\x91\xb6\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xf0"  // 未保存ドキュメントを
    "\x95\xdb\x91\xb6\n"  // 保存
    "  -tray          \x81\x69\x90\xdd\x92\xe8\x82\xc9\x8a\xd6\x82\xed\x82\xe7\x82\xb8\x81\x6a"  // （設定に関わらず）
    "\x83\x56\x83\x58\x83\x65\x83\x80\x83\x67\x83\x8c\x83\x43\x82\xc9"  // システムトレイに
    "\x83\x41\x83\x43\x83\x52\x83\x93\x82\xf0\x95\x5c\x8e\xa6\n"  // アイコンを表示
    "  -type=\x83\x5e\x83\x43\x83\x76   "  // タイプ
    "\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x83\x5e\x83\x43\x83\x76\x82\xf0\x8e\x77\x92\xe8\n"  // ドキュメントタイプを指定
    "  -outline       \x8b\x4e\x93\xae\x8e\x9e\x82\xc9"  // 起動時に
    "\x83\x41\x83\x45\x83\x67\x83\x89\x83\x43\x83\x93\x82\xf0\x95\x5c\x8e\xa6\n"  // アウトラインを表示
    "  -nooutline     \x8b\x4e\x93\xae\x8e\x9e\x82\xc9"  // 起動時に
    "\x83\x41\x83\x45\x83\x67\x83\x89\x83\x43\x83\x93\x82\xf0\x94\xf1\x95\x5c\x8e\xa6\n";  // アウトラインを非表示

constexpr const char kOneCommandOnly[] =
    "/cmd= \x83\x49\x83\x76\x83\x56\x83\x87\x83\x93\x82\xcd"  // オプションは
    "\x88\xea\x82\xc2\x82\xbe\x82\xaf\x97\x4c\x8c\xf8\x82\xc5\x82\xb7\x81\x42";  // 一つだけ有効です。

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and is not to be
// freed.
const CmdLineOptionDef* FindCmdLineOption(const char* text) {
    if (text == nullptr) return nullptr;
    for (const CmdLineOptionDef& option : kCmdLineOptions) {
        if (Matches(option, text)) return &option;
    }
    return nullptr;
}

CZukaCommandLineInfo::~CZukaCommandLineInfo() = default;

// The order of the tests is the precedence: an open ex command takes everything, then a waiting
// "line=" takes a number, and only then does isFlag separate options from files. A null param
// counts as an empty text.
void CZukaCommandLineInfo::ParseParam(const char* param, BOOL isFlag, BOOL isLast) {
    const char* text = param ? param : "";
    if (cmdTail) {
        command += ' ';
        // Quotes keep an argument with blanks in one piece within the joined command: "-cmd=s", "a
        // b", "c" become s "a b" c.
        if (HasBlank(text)) {
            command.append("\"").append(text).append("\"");
        } else {
            command += text;
        }
    } else if (g_lineFromNextArg && IsDigit(*text)) {
        startLine = LeadingNumber(text);
        g_lineFromNextArg = FALSE;
    } else if (isFlag) {
        // Any option ends the wait for a number. This comes before ParseOption because "line=" may
        // start the wait again there.
        g_lineFromNextArg = FALSE;
        ParseOption(text);
    } else {
        ParseFile(text);
    }
    if (isLast) ParseLast(!files.empty());
}

void CZukaCommandLineInfo::ParseOption(const char* text) {
    const CmdLineOptionDef* option = FindCmdLineOption(text);
    if (option == nullptr) return;
    // Bits only accumulate: "-tray -notray" leaves both set, and whoever reads the flags has to
    // choose.
    flags |= option->flag;
    if (option->flag & kCmdLineNoRecent) g_noRecentFiles = TRUE;
    if (option->flag & kCmdLineOutline) g_showOutline = TRUE;
    if (option->flag & kCmdLineNoOutline) g_hideOutline = TRUE;
    // For a prefix row this is the text after the "="; for the other rows the lengths are equal,
    // so it points at the terminating zero.
    const char* value = text + std::strlen(option->name);
    switch (option->action) {
    case CmdLineAction::None:
        break;
    case CmdLineAction::Command:
        // Within one walk cmdTail keeps a second "cmd=" from getting here. The message appears
        // when the record already held a command, as ParseZukaCommandLine resets cmdTail but not
        // command; cmdTail then stays 0 and later arguments are parsed normally.
        if (command.empty()) {
            command = value;
            cmdTail = 1;
        } else {
            AfxMessageBox(kOneCommandOnly, MB_OK);
        }
        break;
    case CmdLineAction::Line:
        // "line=12" gives 12 and "line=abc" gives 0. A bare "line=" gives -1, which stands unless
        // a later number replaces it.
        if (*value != '\0') {
            startLine = LeadingNumber(value);
        } else {
            startLine = -1;
            g_lineFromNextArg = TRUE;
        }
        break;
    case CmdLineAction::Type:
        g_typeOverride = value;
        break;
    case CmdLineAction::PrintTo:
        m_nShellCommand = FilePrintTo;
        break;
    case CmdLineAction::Print:
        m_nShellCommand = FilePrint;
        break;
    case CmdLineAction::Dde:
        m_nShellCommand = FileDDE;
        break;
    case CmdLineAction::Embedding:
        m_bRunEmbedded = TRUE;
        m_bShowSplash = FALSE;
        break;
    case CmdLineAction::Automation:
        m_bRunAutomated = TRUE;
        m_bShowSplash = FALSE;
        break;
    }
}

void CZukaCommandLineInfo::ParseFile(const char* text) {
    // Tested first, so after "pt" no name is joined or expanded; names given before it stay in
    // files.
    if (m_nShellCommand == FilePrintTo) {
        FillPrinterField(text);
        return;
    }
    // "-nss my file.txt" first stores "my", then extends it to "my file.txt". A name given before
    // "-nss" is extended in the same way.
    if ((flags & kCmdLineJoinBlanks) && !files.empty()) {
        files.back().append(" ").append(text);
        return;
    }
    // Linux names may hold '*' and '?' themselves, and the shell has already expanded what matched: an
    // existing name is that file, and a pattern that matches nothing stays, so that opening it asks
    // whether to create it instead of the argument vanishing.
    if (std::strpbrk(text, "*?") != nullptr && !FileExists(text)) {
        std::vector<std::string> matches;
        ExpandWildcards(matches, text);
        // Folders are dropped before the emptiness test, so a pattern matching folders only is
        // kept as a name itself.
        std::erase_if(matches, [](const std::string& m) { return IsDirectory(m.c_str()) == 1; });
        if (!matches.empty()) {
            files.insert(files.end(), matches.begin(), matches.end());
            return;
        }
    }
    files.emplace_back(text);
}

// Bypasses ParseFile altogether. The list must not be this record's own files, since a vector
// cannot insert a range of itself.
void CZukaCommandLineInfo::AddFileList(const std::vector<std::string>& names) {
    files.insert(files.end(), names.begin(), names.end());
    ParseLast(!files.empty());
}

void ParseZukaCommandLine(CZukaCommandLineInfo& info, const std::vector<std::string>& args, bool slashOption) {
    // Only the state that steers the walk is reset; flags, files, command and startLine add to
    // what the record holds. With no arguments the loop does not run and ParseLast is not called.
    g_lineFromNextArg = FALSE;
    info.cmdTail = 0;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const BOOL isLast = i + 1 == args.size();
        // Looked at anew each time because ParseParam can set cmdTail: after "-cmd=" even "--" or
        // "-x" reaches the command with its dashes.
        if (!info.cmdTail && !optionsEnded) {
            if (arg == "--") {
                // What follows are files, even when they begin with "-" or a digit.
                optionsEnded = true;
                g_lineFromNextArg = FALSE;
                // "--" never reaches ParseParam, so when it comes last the closing call is made
                // here.
                if (isLast) info.ParseLast(!info.files.empty());
                continue;
            }
            // An empty argument has '\0' at index 0 and so goes on as a file. A lone "-" is an
            // option with empty text, which matches no row and is ignored.
            const bool isOption =
                arg[0] == '-' || (slashOption && arg[0] == '/' && FindCmdLineOption(arg.c_str() + 1) != nullptr);
            if (isOption) {
                info.ParseParam(arg.c_str() + 1, TRUE, isLast);
                continue;
            }
        }
        info.ParseParam(arg.c_str(), FALSE, isLast);
    }
}

const std::string& CommandLineUsageText() {
    // Built at the first call and kept, so the returned reference stays valid between calls.
    static const std::string text(kUsageText);
    return text;
}

void ShowCommandLineUsage() {
    AfxMessageBox(CommandLineUsageText().c_str(), MB_OK);
}
