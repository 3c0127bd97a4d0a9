// The ex interpreter's public face: the command and option tables, the lookups and parsers that do not
// need a view, the interpreter's module state and the seams to the line tools and the shell, which other
// areas fill. The handler table the commands dispatch through, what a handler gets and its exits lie
// below, in zuka/shell/ex_command.h, shared with the areas that register handlers of their own.
// User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/types.h"
#include "zuka/shell/ex_command.h"

class CZukaView;

// ---- The ex-command table (its row type and the handler interface are zuka/shell/ex_command.h) ----
inline constexpr int kExCommandRows = 85;
extern const ExCommandDef g_exCommands[kExCommandRows + 1];

// Command numbers the interpreter itself tests.
inline constexpr std::uint32_t kExRead = 14;

// Reads the command word at *cursor (blanks skipped first), an optional "!" and the blanks after them;
// the first row whose name begins with the word, null for none (an empty word finds nothing).
const ExCommandDef* LookUpExCommand(const char** cursor, bool* bang, std::string* word);

// ---- The :set option table ----
struct ViSetOptionDef {
    const char* name;
    std::uint16_t kind;  // kSetAlias, kSetValued, the place bits
    std::uint16_t id;    // 0-26
    std::uint32_t mask;
};
inline constexpr std::uint16_t kSetAlias = 0x80;
inline constexpr std::uint16_t kSetValued = 0x01;
inline constexpr std::uint16_t kSetPlaceMask = 0x7e;
inline constexpr int kSetOptionRows = 45;
extern const ViSetOptionDef g_viSetOptions[kSetOptionRows + 1];
// The longest run of ASCII letters, matched exactly; the cursor moves past the letters.
const ViSetOptionDef* LookUpSetOption(const char** cursor);

// ---- Small parsers ----
// Copies up to the first unescaped delimiter and steps past it (true); false at the end of the text.
// A backslash stays in the copy with the character after it; a double-byte character is one unit.
bool ScanDelimitedText(const char** cursor, char delimiter, std::string* out);
// a-z 1-26, A-Z the same with *append set, anything else 0 (the unnamed register).
int ParseRegisterName(const char* text, bool* append);

// ---- Module state ----
struct ExModuleState {
    std::string addressError;     // set by a failing pattern address; shown instead of the generic text
    std::string lastReplacement;  // the substitute command's
    BYTE globalSense = 1;         // 1 lines that match, 0 lines that do not
    CZukaView* lastView = nullptr;  // the view a quit command ran in
    // Set by the application around the keys of a file's on-save directive: every line that would
    // reach the shell asks first, and a refusal ends the directive.
    bool directiveRunning = false;
};
ExModuleState& ExState();
// The last ex pattern, which vi's searches share.
std::string& LastExPattern();

// ---- Seams other areas fill; an empty one answers "not built yet" through the error exit ----
struct ExSeams {
    // The view's line sort of logical lines first..last from a 0-based column (or the value as given).
    std::function<void(CZukaView*, int first, int last, int column, bool descending)> sortLines;
    // Blocks starting at lines that match the pattern.
    std::function<void(CZukaView*, const char* pattern, int flags, bool descending, int first, int last)> blockSort;
    // Display rows first..last, converted to logical lines by the callee.
    std::function<void(CZukaView*, int firstRow, int lastRow)> reverseLines;
    // A shell command alone (hasRange false) or as a filter over the 1-based lines first..last; the
    // command line has been expanded already.
    std::function<bool(CZukaView*, const std::string& command, bool hasRange, int first, int last)> runShell;
    // A shell command whose output is inserted after the 1-based line (through PutCommandOutput).
    std::function<bool(CZukaView*, const std::string& command, int line)> readShellOutput;
    // File-name macros of an argument; the shell form quotes each expansion. False with the message.
    std::function<bool(CZukaView*, const char* text, bool forShell, std::string* out, std::string* error)> expandFileMacros;
    // The commands the application answers: "build" (the IDE bridge), "tile", "vtile" and "xtile" (two
    // windows arranged by the frame), "prof" (the profiler). Null: the command is not built.
    ExHandler buildCommand = nullptr;
    ExHandler tileCommand = nullptr;
    ExHandler profileCommand = nullptr;
    // The script runner's registered-script slots are saved by the settings; nothing more here.
};
ExSeams& ExServices();
// Fills the seams of the sorts and the reverse with the view's line reordering.
void InstallSortExSeams();

// Messages the ex commands share.
namespace exmsg {
// この機能はまだ実装されていません。
inline constexpr const char* kNotBuilt =
    "\x82\xb1\x82\xcc\x8b\x40\x94\x5c\x82\xcd\x82\xdc\x82\xbe\x8e\xc0\x91\x95\x82\xb3\x82\xea\x82\xc4\x82\xa2"
    "\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// 行番号が不正です。
inline constexpr const char* kBadLine = "\x8d\x73\x94\xd4\x8d\x86\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42";
// 行番号が不正です．
inline constexpr const char* kBadLineRange = "\x8d\x73\x94\xd4\x8d\x86\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x44";
// 行番号指定に誤りがあります。
inline constexpr const char* kBadAddress =
    "\x8d\x73\x94\xd4\x8d\x86\x8e\x77\x92\xe8\x82\xc9\x8c\xeb\x82\xe8\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81\x42";
// 不正なコロンコマンドです。
inline constexpr const char* kBadCommand =
    "\x95\x73\x90\xb3\x82\xc8\x83\x52\x83\x8d\x83\x93\x83\x52\x83\x7d\x83\x93\x83\x68\x82\xc5\x82\xb7\x81\x42";
// 行番号は指定できません。
inline constexpr const char* kNoAddressAllowed =
    "\x8d\x73\x94\xd4\x8d\x86\x82\xcd\x8e\x77\x92\xe8\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// このドキュメントは編集禁止です。
inline constexpr const char* kDocNoEdit =
    "\x82\xb1\x82\xcc\x83\x68\x83\x4c\x83\x85\x83\x81\x83\x93\x83\x67\x82\xcd\x95\xd2\x8f\x57\x8b\xd6\x8e\x7e"
    "\x82\xc5\x82\xb7\x81\x42";
// 編集禁止です。
inline constexpr const char* kNoEdit = "\x95\xd2\x8f\x57\x8b\xd6\x8e\x7e\x82\xc5\x82\xb7\x81\x42";
// 検索パターンが指定されていません。
inline constexpr const char* kNoPattern =
    "\x8c\x9f\x8d\xf5\x83\x70\x83\x5e\x81\x5b\x83\x93\x82\xaa\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2"
    "\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// 検索パターンがマッチしませんでした。
inline constexpr const char* kNoMatch =
    "\x8c\x9f\x8d\xf5\x83\x70\x83\x5e\x81\x5b\x83\x93\x82\xaa\x83\x7d\x83\x62\x83\x60\x82\xb5\x82\xdc\x82\xb9"
    "\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
// パターン指定が不正です。
inline constexpr const char* kBadPatternSyntax =
    "\x83\x70\x83\x5e\x81\x5b\x83\x93\x8e\x77\x92\xe8\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82\xb7\x81\x42";
// 次のコマンドを実行しますか？\n%s
inline constexpr const char* kAskRunCommand =
    "\x8e\x9f\x82\xcc\x83\x52\x83\x7d\x83\x93\x83\x68\x82\xf0\x8e\xc0\x8d\x73\x82\xb5\x82\xdc\x82\xb7\x82\xa9"
    "\x81\x48\n%s";
}  // namespace exmsg
