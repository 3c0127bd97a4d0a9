// The library's own state and the functions its parts share. All of it is global: one script runs at
// a time, on the thread that called zks_compile.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/hooks.h"
#include "zkscript/value.h"

class SourceReader;

// The bit of a variable index that marks a global one; the rest is its place in the global scope.
inline constexpr int32_t kGlobalBit = INT32_MIN;

// ---- Messages -------------------------------------------------------------------------------------
// "'%s' expected."
inline constexpr const char* kMessageExpected = "'%s' expected.";
// "for in 内では変数宣言はできません。"
inline constexpr const char* kMessageForInVar =
    "for in \x93\xe0\x82\xc5\x82\xcd\x95\xcf\x90\x94\x90\xe9\x8c\xbe\x82\xcd\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// "'%s' が２重定義です。"
inline constexpr const char* kMessageDuplicateParameter = "'%s' \x82\xaa\x82Q\x8f\x64\x92\xe8\x8b`\x82\xc5\x82\xb7\x81\x42";
// "'%s' は既に宣言されています。"
inline constexpr const char* kMessageAlreadyDeclared =
    "'%s' \x82\xcd\x8a\xf9\x82\xc9\x90\xe9\x8c\xbe\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42";
// "変数名が指定されていません。"
inline constexpr const char* kMessageNoVariableName =
    "\x95\xcf\x90\x94\x96\xbc\x82\xaa\x8ew\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// "'%s' は宣言されていません。"
inline constexpr const char* kMessageUndeclared =
    "'%s' \x82\xcd\x90\xe9\x8c\xbe\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1\x81\x42";
inline constexpr const char* kMessageTermExpected = "term expected.";
inline constexpr const char* kMessagePropertyName = "property name expected.\n";
// "入れ子が深すぎます。"
inline constexpr const char* kMessageNestingTooDeep = "\x93\xfc\x82\xea\x8eq\x82\xaa\x90[\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42";
// "スクリプトが大きすぎます。"
inline constexpr const char* kMessageScriptTooLarge =
    "\x83X\x83N\x83\x8a\x83v\x83g\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42";
// "関数呼び出しが深すぎます。"
inline constexpr const char* kMessageCallsTooDeep =
    "\x8a\xd6\x90\x94\x8c\xc4\x82\xd1\x8fo\x82\xb5\x82\xaa\x90[\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42";
// "関数以外をコールしようとしました。"
inline constexpr const char* kMessageNotAFunction =
    "\x8a\xd6\x90\x94\x88\xc8\x8aO\x82\xf0\x83R\x81[\x83\x8b\x82\xb5\x82\xe6\x82\xa4\x82\xc6\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";
// "'%s' はオブジェクトのメソッドではありません。"
inline constexpr const char* kMessageNotAMethod =
    "'%s' \x82\xcd\x83I\x83u\x83W\x83\x46\x83N\x83g\x82\xcc\x83\x81\x83\x5c\x83\x62\x83h\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// "不正な break 文を実行しました。\n"
inline constexpr const char* kOutcomeBreak =
    "\x95s\x90\xb3\x82\xc8 break \x95\xb6\x82\xf0\x8e\xc0\x8ds\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\n";
// "実行は中断されました。\n"
inline constexpr const char* kOutcomeStopped = "\x8e\xc0\x8ds\x82\xcd\x92\x86\x92\x66\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd\x81\x42\n";
// "正常に終了しました。\n"
inline constexpr const char* kOutcomeNormal = "\x90\xb3\x8f\xed\x82\xc9\x8fI\x97\xb9\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\n";
// "format() の引数が不正です。"
inline constexpr const char* kMessageFormatArguments =
    "format() \x82\xcc\x88\xf8\x90\x94\x82\xaa\x95s\x90\xb3\x82\xc5\x82\xb7\x81\x42";
// "配列の要素番号が大きすぎます。"
inline constexpr const char* kMessageIndexTooLarge =
    "\x94z\x97\xf1\x82\xcc\x97v\x91\x66\x94\xd4\x8d\x86\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42";
// "文字列が長すぎます。"
inline constexpr const char* kMessageTextTooLong = "\x95\xb6\x8e\x9a\x97\xf1\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\x81\x42";
// "メモリが不足しています。"
inline constexpr const char* kMessageOutOfMemory =
    "\x83\x81\x83\x82\x83\x8a\x82\xaa\x95s\x91\xab\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42";

// ---- Completion codes -----------------------------------------------------------------------------
enum CompletionCode : uint8_t {
    CC_NORMAL = 0,
    CC_BREAK = 200,
    CC_CONTINUE = 201,
    CC_RETURN = 208,
    CC_STOP = 255,
};

// ---- Library state --------------------------------------------------------------------------------
// The abort flag of a run whose caller gave none: never set, so that a stop check reads a flag always.
inline CAtomicFlag g_noAbortFlag{0};
// The flag a stop check reads once a run error was reported: always set.
inline CAtomicFlag g_runFailedFlag{1};

struct ScriptLibrary {
    ~ScriptLibrary();
    CAtomicFlag* abortFlag = &g_noAbortFlag;
    // What a stop check reads: the abort flag, or g_runFailedFlag once the run failed, so that the
    // check made at every node is one load.
    CAtomicFlag* stopFlag = &g_noAbortFlag;
    HWND mainFrame = nullptr;
    HWND console = nullptr;
    HWND view = nullptr;
    HWND outlineBar = nullptr;
    CZukaDoc* document = nullptr;
    SourceReader* reader = nullptr;
    int errorCount = 0;
    UserFunction* topLevel = nullptr;
    ScriptObject globalScope;
    ScriptObject methodTable;
    // The scope of the function being compiled (null for the top level).
    ScriptObject* localScope = nullptr;
    NodeBuffer* nodes = nullptr;
    // The functions of the compile, each holding a reference until the run ends, so that a call need
    // not hold one of its own for the nodes it runs (the call may drop the variable that held it).
    std::vector<UserFunction*> functions;
    // The locals of the running function: its frame on the value stack, one slot per parameter and
    // local variable and any further argument. The slots from frameCount on hold null and exist only
    // once a store makes them (the first one stored gets integer 0 first, as a scope item does).
    ScriptValue* frame = nullptr;
    uint32_t frameCount = 0;
    // The free end of the value stack and the end of its block.
    ScriptValue* stackTop = nullptr;
    ScriptValue* stackEnd = nullptr;
    // The nodes of the running function.
    const ScriptNode* nodeData = nullptr;
    // Their plans: integer rules, and the functions calls found last.
    IntegerPlan* integerRules = nullptr;
    // The running function reads `this` (its call arguments see the receiver their call gives).
    bool runningReadsReceiver = false;
    ScriptValue receiver;
    ScriptValue pendingReceiver;
    std::string lastMemberName;
    // A run-time error was reported: the run ends as a stop request ends it.
    bool runFailed = false;
    // The lowest stack address a call may reach; below it a call ends the run.
    const char* stackLimit = nullptr;
};
extern ScriptLibrary g_library;
inline ScriptLibrary& lib() { return g_library; }

inline bool stopRequested() { return lib().stopFlag->load(std::memory_order_relaxed) != 0; }

// Every console text of the engine goes through here.
void consoleWrite(const char* text);
void consoleWrite(const std::string& text);
// Shows a run-time error once and ends the run.
void reportRunError(const char* message);
// The number a string holds: hexadecimal after 0x, else leading decimal digits; 32-bit, wrapping.
int32_t parseScriptInt(const char* p, const char* end);
// The built-in method of that name, or null.
const ScriptValue* findMethod(const char* name);
// Fills the global scope with the built-ins, "__argv" and the functions.
void registerBuiltins();
// Fills the method table from the method rows.
void registerMethods();
// True while a call may still go deeper.
inline bool stackHasRoom() {
    // Compared as addresses: no limit (null) is below every frame.
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) > reinterpret_cast<uintptr_t>(lib().stackLimit);
}

// Built-in helpers.
void seedRandom(uint32_t seed);
ScriptValue settingsObject(const std::vector<std::string>& lines);
bool formatText(const std::string& format, const ValueArray& args, int first, std::string& out);
void splitPath(const std::string& path, std::string& drive, std::string& dir, std::string& fname, std::string& ext);
std::string makePath(const std::string& drive, const std::string& dir, const std::string& fname, const std::string& ext);
int32_t runCommandLine(const std::string& line);
void resetSearchCache();
void deleteSearchCache();

// Parser and evaluator.
void compileProgram();
void reportError(const char* message);
uint8_t evaluate(uint16_t node, ScriptValue& result);
// Runs a function with no arguments in a frame of its own (the top level, main).
uint8_t callUserFunction(UserFunction* fn, ScriptValue& result);
// The plan of every node of the buffer: the integer rule chosen by its operator and operands, with
// what the rule reads of them; a call's starts with no function.
std::vector<IntegerPlan> planIntegerRules(const NodeBuffer& nodes);
// Frees the value stack and the scopes kept for calls, and lets go of the compile's functions (at the
// end of a run).
void freeCallFrames();
