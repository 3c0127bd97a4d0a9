// The program's command line: `zuka [options] filename...`. The arguments become a word of option
// flags, the list of files and the ex command of "cmd="; the flags drive start-up, single instance and
// the opening of the named documents, and the whole word travels to a running instance when the files
// are handed over. Parsing never fails: an option that is not in the table is ignored.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/ui/cmdline/cmdline.h"

// Option bits of CZukaCommandLineInfo::flags.
inline constexpr DWORD kCmdLineTray = 0x1;
inline constexpr DWORD kCmdLineNoTray = 0x2;
inline constexpr DWORD kCmdLineSingleInstance = 0x4;
inline constexpr DWORD kCmdLineMultiInstance = 0x8;
inline constexpr DWORD kCmdLineCommand = 0x20;
inline constexpr DWORD kCmdLineReadOnly = 0x40;
inline constexpr DWORD kCmdLinePrint = 0x80;
inline constexpr DWORD kCmdLineJoinBlanks = 0x100;
inline constexpr DWORD kCmdLineCrashSave = 0x200;
inline constexpr DWORD kCmdLineNoCrashSave = 0x400;
inline constexpr DWORD kCmdLineFileNameFirst = 0x800;
inline constexpr DWORD kCmdLineProgramNameFirst = 0x1000;
inline constexpr DWORD kCmdLineLine = 0x2000;
inline constexpr DWORD kCmdLineBrowse = 0x4000;
inline constexpr DWORD kCmdLineNoRecent = 0x8000;
inline constexpr DWORD kCmdLineNoReopen = 0x10000;
inline constexpr DWORD kCmdLineGrep = 0x20000;
inline constexpr DWORD kCmdLineNoOutline = 0x100000;
inline constexpr DWORD kCmdLineOutline = 0x200000;
inline constexpr DWORD kCmdLineUsage = 0x10000000;
inline constexpr DWORD kCmdLineInitialize = 0x20000000;

// How the text after the prefix is compared with an option's name.
enum class CmdLineMatch : BYTE {
    Whole,           // the whole text, ASCII letters in any case
    WholeExactCase,  // the whole text, byte for byte
    Prefix,          // the text begins with the name (any case); the rest is the option's value
};

// What an option does beyond setting its bit.
enum class CmdLineAction : BYTE { None, Command, Line, Type, PrintTo, Print, Dde, Embedding, Automation };

struct CmdLineOptionDef {
    const char* name;
    CmdLineMatch match;
    DWORD flag;
    CmdLineAction action;
};

// In the order the options are tested: the first row that matches applies ("pt" before "p").
inline constexpr CmdLineOptionDef kCmdLineOptions[] = {
    {"tray", CmdLineMatch::Whole, kCmdLineTray, CmdLineAction::None},
    {"initialize", CmdLineMatch::Whole, kCmdLineInitialize, CmdLineAction::None},
    {"resetSettings", CmdLineMatch::Whole, kCmdLineInitialize, CmdLineAction::None},
    {"notray", CmdLineMatch::Whole, kCmdLineNoTray, CmdLineAction::None},
    {"si", CmdLineMatch::Whole, kCmdLineSingleInstance, CmdLineAction::None},
    {"mi", CmdLineMatch::Whole, kCmdLineMultiInstance, CmdLineAction::None},
    {"nss", CmdLineMatch::Whole, kCmdLineJoinBlanks, CmdLineAction::None},
    {"fnf", CmdLineMatch::Whole, kCmdLineFileNameFirst, CmdLineAction::None},
    {"nofnf", CmdLineMatch::Whole, kCmdLineProgramNameFirst, CmdLineAction::None},
    {"strexc", CmdLineMatch::Whole, kCmdLineCrashSave, CmdLineAction::None},
    {"nostrexc", CmdLineMatch::Whole, kCmdLineNoCrashSave, CmdLineAction::None},
    {"ro", CmdLineMatch::Whole, kCmdLineReadOnly, CmdLineAction::None},
    {"br", CmdLineMatch::Whole, kCmdLineBrowse, CmdLineAction::None},
    {"noMRU", CmdLineMatch::Whole, kCmdLineNoRecent, CmdLineAction::None},
    {"outline", CmdLineMatch::Whole, kCmdLineOutline, CmdLineAction::None},
    {"nooutline", CmdLineMatch::Whole, kCmdLineNoOutline, CmdLineAction::None},
    {"igrf", CmdLineMatch::Whole, kCmdLineNoReopen, CmdLineAction::None},
    {"type=", CmdLineMatch::Prefix, 0, CmdLineAction::Type},
    {"cmd=", CmdLineMatch::Prefix, kCmdLineCommand, CmdLineAction::Command},
    {"line=", CmdLineMatch::Prefix, kCmdLineLine, CmdLineAction::Line},
    {"grep", CmdLineMatch::WholeExactCase, kCmdLineGrep, CmdLineAction::None},
    {"?", CmdLineMatch::WholeExactCase, kCmdLineUsage, CmdLineAction::None},
    {"help", CmdLineMatch::WholeExactCase, kCmdLineUsage, CmdLineAction::None},
    {"pt", CmdLineMatch::WholeExactCase, kCmdLinePrint, CmdLineAction::PrintTo},
    {"p", CmdLineMatch::WholeExactCase, kCmdLinePrint, CmdLineAction::Print},
    {"dde", CmdLineMatch::WholeExactCase, 0, CmdLineAction::Dde},
    {"Embedding", CmdLineMatch::WholeExactCase, 0, CmdLineAction::Embedding},
    {"Automation", CmdLineMatch::WholeExactCase, 0, CmdLineAction::Automation},
};

// The first row of the table that the option text (its prefix removed) matches; null when none does.
const CmdLineOptionDef* FindCmdLineOption(const char* text);

class CZukaCommandLineInfo : public CCommandLineInfo {
public:
    CZukaCommandLineInfo() = default;
    ~CZukaCommandLineInfo() override;

    // One argument, its prefix already removed when isFlag is TRUE.
    void ParseParam(const char* param, BOOL isFlag, BOOL isLast) override;
    // Names taken from a list (a saved or handed-over list of documents, a wildcard's matches): each
    // is a file as it stands, never an option, a printer field or part of the ex command, and no
    // wildcard in it is expanded again.
    void AddFileList(const std::vector<std::string>& names);

    DWORD flags = 0;
    std::vector<std::string> files;  // in command-line order
    std::string command;             // the ex command of "cmd=" with every later argument
    // The application takes these as its m_startLine and m_bCmdTail: the line of "line=" (-1 the last
    // line, 0 no jump) and whether the remaining arguments belong to the command.
    int startLine = 0;
    BYTE cmdTail = 0;

private:
    void ParseOption(const char* text);
    void ParseFile(const char* text);
};

// The application's walk over the process arguments (without the program's name): "-" always starts an
// option; "/" does while slashOption is on, and then only when the text is one of the table's options,
// so that an absolute path stays a file; "--" ends the options. Once "cmd=" was seen every argument
// belongs to the command as it stands.
void ParseZukaCommandLine(CZukaCommandLineInfo& info, const std::vector<std::string>& args, bool slashOption);

// The text of the usage box, lines joined by line feeds, with a final line feed.
const std::string& CommandLineUsageText();
// Shows the usage box (OK only).
void ShowCommandLineUsage();

// Set by the command line for start-up: the file type of the documents opened or created during
// start-up (cleared at its end), no recent-file entries, the outline bar shown or hidden at start, and
// "line=" without a number waiting for the next argument that begins with a digit.
extern std::string g_typeOverride;
extern BOOL g_noRecentFiles;
extern BOOL g_showOutline;
extern BOOL g_hideOutline;
extern BOOL g_lineFromNextArg;
