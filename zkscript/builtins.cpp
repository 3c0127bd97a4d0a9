// The built-in names every compile puts into the global scope: the objects console, statusBar and
// theApp, the editor's handles, "__argv" and the twenty global functions.
#include <sys/utsname.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/base/messages.h"
#include "platform/base/process.h"
#include "platform/base/window.h"
#include "zkscript/internal.h"
#include "zkscript/zkscript.h"

namespace {

constexpr WPARAM kAppExit = 57665;
constexpr int32_t kBuildNumber = 1121;
// The pause between two tries of console.input to fetch a line, so the longest it takes to notice
// a new line or a closed console.
constexpr DWORD kConsolePollMs = 100;

// The generator of rand and srand: the platform's own sequence, kept by the library so that two runs
// see the same numbers whatever other threads draw.
uint32_t g_randomState = 0;

// Advances the state by one step of a linear congruential generator, modulo 2^32 through unsigned
// wrap-around, and returns bits 16 to 30, so 0 to 32767. From seed 0 the state becomes 2531011,
// and 2531011 >> 16 makes the first number 38.
int32_t nextRandom() {
    g_randomState = g_randomState * 214013u + 2531011u;
    return static_cast<int32_t>((g_randomState >> 16) & 0x7FFF);
}

// Set during static initialisation and the zero point of clock(). A steady clock keeps the count
// from jumping when the system time is changed.
const std::chrono::steady_clock::time_point g_loadTime = std::chrono::steady_clock::now();

// Callers that cannot be sure the argument was given test the pointer for null before using it.
const ScriptValue* argument(const ValueArray& args, int i) { return args.at(i); }

// The text of an argument as console.write and statusBar.write show it.
void writeForm(const ScriptValue& v, std::string& out) {
    // Appends to out, so a caller that wants one value alone must pass an empty string. Kinds
    // without a case of their own show as question marks, while string() takes the value's text()
    // whatever the kind.
    switch (v.kind()) {
    case VK_INTEGER:
    case VK_STRING:
        v.toText(out);
        break;
    case VK_NULL:
        out += "(null)";
        break;
    default:
        out += "???";
        break;
    }
}

// A missing argument and an empty text look the same here; callers that must tell them apart also
// look at args.count().
std::string textOf(const ValueArray& args, int i) {
    const ScriptValue* v = argument(args, i);
    return v ? v->text() : std::string();
}

// False for a missing argument too, so after a true answer args.at(i) can be dereferenced without
// another null test. isString gives the same assurance.
bool isInteger(const ValueArray& args, int i) {
    const ScriptValue* v = argument(args, i);
    return v && v->isInteger();
}

bool isString(const ValueArray& args, int i) {
    const ScriptValue* v = argument(args, i);
    return v && v->isString();
}

// Waits for the stop request in slices; false when `ms` passed without one.
bool waitForStop(DWORD ms, bool forever) {
    const ULONGLONG until = GetTickCount64() + ms;
    // The stop request is tested before the deadline, so one already pending gives true even when
    // ms is 0.
    while (!stopRequested()) {
        const ULONGLONG now = GetTickCount64();
        if (!forever && now >= until) return false;
        // The last slice is cut to the time left: a wait of 25 ms sleeps about 10, 10 and 5. The
        // subtraction cannot wrap, because without `forever` the line above has returned once now
        // reaches until, and with `forever` it is not evaluated.
        Sleep(static_cast<DWORD>(forever ? 10 : std::min<ULONGLONG>(10, until - now)));
    }
    return true;
}

// Keeps the order of the list; an empty list gives an object without items, not a null value.
ScriptValue listObject(const std::vector<std::string>& list) {
    ScriptValue object;
    object.makeObject();
    for (const std::string& text : list) object.object()->items().append(ScriptValue::Text(text));
    return object;
}

// ---- console, statusBar, theApp -------------------------------------------------------------------

void consoleWriteMember(ScriptValue& result, const ValueArray& args) {
    for (int i = 0; i < args.count(); ++i) {
        // A fresh string for each argument, since writeForm appends. Nothing is put between the
        // pieces: write(1, "a") shows 1a.
        std::string text;
        writeForm(*args.at(i), text);
        consoleWrite(text);
    }
    result.setInt(0);
}

// The result, 0, is the one consoleWriteMember sets; without arguments only the line end is
// written.
void consoleWritelnMember(ScriptValue& result, const ValueArray& args) {
    consoleWriteMember(result, args);
    consoleWrite("\n");
}

void consoleInputMember(ScriptValue& result, const ValueArray&) {
    ScriptLibrary& l = lib();
    // Set first, so that each way out without a line (no console, console window gone, stop
    // requested) answers -1.
    result.setInt(-1);
    if (!l.console) return;
    consoleWrite("\n> ");
    while (!stopRequested()) {
        std::string line;
        // SendMessage returns only after the window has handled the message, so the address of a
        // local string may be passed. An answer of 0 counts as no line yet, and the loop tries
        // again.
        if (SendMessage(l.console, UM_READCONSOLELINE, reinterpret_cast<WPARAM>(&line), 0) != 0) {
            result.setText(line);
            return;
        }
        if (!IsWindow(l.console)) return;
        // The return value can be ignored because the loop condition tests the stop request again.
        waitForStop(kConsolePollMs, false);
    }
}

// Reads no character: with a console it blocks until a stop is requested, without one it returns
// at once, and the answer is -1 both times.
void consoleGetcharMember(ScriptValue& result, const ValueArray&) {
    if (lib().console) waitForStop(0, true);
    result.setInt(-1);
}

// The open, close and clear members leave result as they received it and return once the frame has
// handled the message.
void consoleOpenMember(ScriptValue&, const ValueArray&) { SendMessage(lib().mainFrame, UM_OPENCONSOLE, 0, 0); }
void consoleCloseMember(ScriptValue&, const ValueArray&) { SendMessage(lib().mainFrame, UM_CLOSECONSOLE, 0, 0); }
void consoleClearMember(ScriptValue&, const ValueArray&) { SendMessage(lib().mainFrame, UM_CLEARCONSOLE, 0, 0); }

void statusBarWriteMember(ScriptValue& result, const ValueArray& args) {
    result.setInt(0);
    if (args.count() == 0) return;
    std::string text;
    writeForm(*args.at(0), text);
    HWND frame = lib().mainFrame;
    // Tested before the block is allocated: ownership passes with the message, so without a window
    // to receive it nobody would free the block.
    if (!IsWindow(frame)) return;
    // The frame takes the block over and frees it.
    char* block = new char[text.size() + 1];
    std::memcpy(block, text.c_str(), text.size() + 1);
    SendMessage(frame, UM_SETSTATUSTEXT, reinterpret_cast<WPARAM>(block), 0);
}

void appExitMember(ScriptValue&, const ValueArray&) { SendMessage(lib().mainFrame, WM_COMMAND, kAppExit, 0); }

// ---- Global functions -----------------------------------------------------------------------------

void beepFunction(ScriptValue& result, const ValueArray& args) {
    // The two numbers only decide whether the bell sounds: beep(0, 100) is silent, and the result
    // is 0 either way.
    if (isInteger(args, 0) && isInteger(args, 1) && args.at(0)->intValue() != 0 && args.at(1)->intValue() != 0) {
        // The terminal's bell: Linux has no tone of a given frequency and length.
        std::fputs("\a", stderr);
        std::fflush(stderr);
    }
    result.setInt(0);
}

void buildNumberFunction(ScriptValue& result, const ValueArray&) { result.setInt(kBuildNumber); }

void clockFunction(ScriptValue& result, const ValueArray&) {
    const auto elapsed = std::chrono::steady_clock::now() - g_loadTime;
    // Exact up to 2147483647 ms, about 24.8 days after g_loadTime, the most an int32_t holds.
    result.setInt(static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

void currentTimeFunction(ScriptValue& result, const ValueArray&) {
    result = ScriptValue::Time(static_cast<int64_t>(std::time(nullptr)));
}

void doubleFunction(ScriptValue& result, const ValueArray& args) {
    if (isInteger(args, 0)) result = ScriptValue::Double(static_cast<double>(args.at(0)->intValue()));
}

void formatFunction(ScriptValue& result, const ValueArray& args) {
    // A first argument that is missing or not a string gives an empty text without a message box.
    if (!isString(args, 0)) {
        result.setText("");
        return;
    }
    std::string text;
    // The 1 is the index of the first value to format, since argument 0 is the format itself.
    // After a failure the script still gets whatever formatText left in text.
    if (!formatText(args.at(0)->string(), args, 1, text)) AfxMessageBox(kMessageFormatArguments, MB_OK | MB_ICONEXCLAMATION);
    result.setText(text);
}

// Reads one number and steps over a single dot after it, moving the caller's p so that the next
// call reads the next part: "5.15.0-91" gives 5, 15 and 0. Where no digit stands at p the part is
// 0.
int32_t versionPart(const char*& p) {
    uint32_t v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint32_t>(*p++ - '0');
    if (*p == '.') ++p;
    return static_cast<int32_t>(v);
}

void getOsVersionFunction(ScriptValue& result, const ValueArray&) {
    utsname name{};
    int32_t parts[3] = {0, 0, 0};
    // If uname fails, the three parts keep their zeros and the object still has all its members.
    if (uname(&name) == 0) {
        const char* p = name.release;
        for (int32_t& part : parts) part = versionPart(p);
    }
    ScriptValue object;
    object.makeObject();
    object.setMember("majorVersion", ScriptValue::Integer(parts[0]));
    object.setMember("minorVersion", ScriptValue::Integer(parts[1]));
    object.setMember("buildNumber", ScriptValue::Integer(parts[2]));
    object.setMember("platformId", ScriptValue::Integer(2));
    result = std::move(object);
}

void getOpenDocPathFunction(ScriptValue& result, const ValueArray&) {
    std::vector<std::string> paths;
    // The frame fills the local vector while SendMessage waits; if it adds nothing, the script
    // gets an object without items.
    SendMessage(lib().mainFrame, UM_GETOPENDOCPATHS, reinterpret_cast<WPARAM>(&paths), 0);
    result = listObject(paths);
}

void getSettingsFunction(ScriptValue& result, const ValueArray&) {
    std::vector<std::string> lines;
    SendMessage(lib().mainFrame, UM_GETSETTINGS, reinterpret_cast<WPARAM>(&lines), 0);
    result = settingsObject(lines);
}

// The answer carries a document pointer in an integer; 0 means no document and becomes -1 for the
// script.
ScriptValue documentAnswer(LRESULT answer) {
    return answer ? ScriptValue::Document(reinterpret_cast<CZukaDoc*>(answer)) : ScriptValue::Integer(-1);
}

void newDocumentFunction(ScriptValue& result, const ValueArray& args) {
    const std::string name = textOf(args, 0);
    // A null pointer tells the frame that no name was given, which differs from a pointer to an
    // empty name. The string is a local that lives until SendMessage has returned, so the pointer
    // stays valid for the call.
    const WPARAM w = args.count() > 0 ? reinterpret_cast<WPARAM>(name.c_str()) : 0;
    result = documentAnswer(SendMessage(lib().mainFrame, UM_NEWDOCUMENT, w, 0));
}

void isBoxSelectModeFunction(ScriptValue& result, const ValueArray&) {
    result.setInt(static_cast<int32_t>(SendMessage(lib().mainFrame, UM_ISBOXSELECTMODE, 0, 0)));
}

void makePathFunction(ScriptValue& result, const ValueArray& args) {
    std::string parts[4];
    bool valid = false;
    // Takes either four strings or one object with the same four member names that splitPath gives
    // its result, so that result can be passed straight back. Anything else gives an empty text.
    if (args.count() == 4 && isString(args, 0) && isString(args, 1) && isString(args, 2) && isString(args, 3)) {
        for (int i = 0; i < 4; ++i) parts[i] = args.at(i)->string();
        valid = true;
    } else if (args.count() == 1 && args.at(0)->isObject()) {
        static constexpr const char* kNames[4] = {"drive", "dir", "fname", "ext"};
        ScriptValue object = *args.at(0);
        valid = true;
        // Stops at the first member that is missing or not a string; the parts gathered so far are
        // then dropped.
        for (int i = 0; i < 4 && valid; ++i) {
            const ScriptValue* member = object.findMember(kNames[i]);
            valid = member && member->isString();
            if (valid) parts[i] = member->string();
        }
    }
    result.setText(valid ? makePath(parts[0], parts[1], parts[2], parts[3]) : std::string());
}

void messageBoxFunction(ScriptValue& result, const ValueArray& args) {
    const std::string text = textOf(args, 0);
    const UINT style = args.count() > 1 ? static_cast<UINT>(args.at(1)->toInt()) : 0;
    result.setInt(AfxMessageBox(text.c_str(), style));
}

void openDocumentFunction(ScriptValue& result, const ValueArray& args) {
    const std::string path = textOf(args, 0);
    const WPARAM w = args.count() > 0 ? reinterpret_cast<WPARAM>(path.c_str()) : 0;
    result = documentAnswer(SendMessage(lib().mainFrame, UM_OPENDOCUMENT, w, 0));
}

void randFunction(ScriptValue& result, const ValueArray& args) {
    int32_t value = nextRandom();
    // Zero is left out because it would divide by zero. rand(10) gives 0 to 9; a negative limit
    // becomes an unsigned number above 32767, so the remainder is the drawn value itself.
    if (isInteger(args, 0) && args.at(0)->intValue() != 0)
        value = static_cast<int32_t>(static_cast<uint32_t>(value) % static_cast<uint32_t>(args.at(0)->intValue()));
    result.setInt(value);
}

void sleepFunction(ScriptValue& result, const ValueArray& args) {
    // A negative time waits not at all, and a stop request ends any wait: closing the main frame
    // waits for running scripts.
    if (isInteger(args, 0) && args.at(0)->intValue() > 0) waitForStop(static_cast<DWORD>(args.at(0)->intValue()), false);
    result.setInt(0);
}

void splitPathFunction(ScriptValue& result, const ValueArray& args) {
    if (!isString(args, 0)) {
        result.setInt(-1);
        return;
    }
    std::string parts[4];
    splitPath(args.at(0)->string(), parts[0], parts[1], parts[2], parts[3]);
    ScriptValue object;
    object.makeObject();
    object.setMember("drive", ScriptValue::Text(parts[0]));
    object.setMember("dir", ScriptValue::Text(parts[1]));
    object.setMember("fname", ScriptValue::Text(parts[2]));
    object.setMember("ext", ScriptValue::Text(parts[3]));
    result = std::move(object);
}

// srand(0) counts as no seed and takes the time, unlike the seedRandom(0) of registerBuiltins. The
// time is in whole seconds, so two such calls within one second start the same sequence.
void srandFunction(ScriptValue&, const ValueArray& args) {
    if (isInteger(args, 0) && args.at(0)->intValue() != 0)
        seedRandom(static_cast<uint32_t>(args.at(0)->intValue()));
    else
        seedRandom(static_cast<uint32_t>(std::time(nullptr)));
}

void stringFunction(ScriptValue& result, const ValueArray& args) { result.setText(textOf(args, 0)); }

void winExecFunction(ScriptValue& result, const ValueArray& args) {
    if (!isString(args, 0)) {
        result.setInt(-1);
        return;
    }
    result.setInt(runCommandLine(args.at(0)->string()));
}

struct BuiltinRow {
    const char* name;
    BuiltinCallback callback;
};

constexpr BuiltinRow kConsoleMembers[] = {
    {"write", consoleWriteMember}, {"writeln", consoleWritelnMember}, {"input", consoleInputMember},
    {"getchar", consoleGetcharMember}, {"open", consoleOpenMember},  {"close", consoleCloseMember},
    {"clear", consoleClearMember},
};
constexpr BuiltinRow kStatusBarMembers[] = {{"write", statusBarWriteMember}};
constexpr BuiltinRow kAppMembers[] = {{"exit", appExitMember}};

// Carries the count with the pointer because the member arrays differ in length.
struct ObjectRow {
    const char* name;
    const BuiltinRow* members;
    size_t count;
};
constexpr ObjectRow kObjects[] = {
    {"console", kConsoleMembers, std::size(kConsoleMembers)},
    {"statusBar", kStatusBarMembers, std::size(kStatusBarMembers)},
    {"theApp", kAppMembers, std::size(kAppMembers)},
};

// registerBuiltins walks this table, so a row here is all it takes to make a callback a global
// function.
constexpr BuiltinRow kFunctions[] = {
    {"beep", beepFunction},
    {"buildNumber", buildNumberFunction},
    {"clock", clockFunction},
    {"currentTime", currentTimeFunction},
    {"double", doubleFunction},
    {"format", formatFunction},
    {"getOsVersion", getOsVersionFunction},
    {"getOpenDocPath", getOpenDocPathFunction},
    {"getSettings", getSettingsFunction},
    {"newDocument", newDocumentFunction},
    {"isBoxSelectMode", isBoxSelectModeFunction},
    {"makePath", makePathFunction},
    {"messageBox", messageBoxFunction},
    {"openDocument", openDocumentFunction},
    {"rand", randFunction},
    {"sleep", sleepFunction},
    {"splitPath", splitPathFunction},
    {"srand", srandFunction},
    {"string", stringFunction},
    {"winExec", winExecFunction},
};

}  // namespace

void seedRandom(uint32_t seed) { g_randomState = seed; }

ScriptValue settingsObject(const std::vector<std::string>& lines) {
    ScriptValue object;
    object.makeObject();
    for (const std::string& line : lines) {
        // The first '=' divides the line, so a value may itself contain one; a line without any is
        // skipped.
        const size_t p = line.find('=');
        if (p == std::string::npos) continue;
        // "name = value": the blank on each side of the '=' belongs to neither.
        const std::string name = line.substr(0, p > 0 ? p - 1 : 0);
        // For "a = b" p is 2: the name is the first 1 byte and the value starts at byte 4. The
        // length test also keeps substr from throwing on "a =", where p + 2 is 4 but the line has
        // only 3 bytes.
        const std::string value = p + 2 < line.size() ? line.substr(p + 2) : std::string();
        object.setMember(name, ScriptValue::Text(value));
    }
    return object;
}

void registerBuiltins() {
    ScriptLibrary& l = lib();
    // Each registration restarts the sequence, so a script that never calls srand draws the same
    // numbers on every run, provided nothing else draws in between.
    seedRandom(0);
    for (const ObjectRow& row : kObjects) {
        ScriptValue object;
        object.makeObject();
        for (size_t i = 0; i < row.count; ++i)
            object.object()->set(row.members[i].name, ScriptValue::Builtin(row.members[i].callback));
        l.globalScope.set(row.name, object);
    }
    l.globalScope.set("thisView", ScriptValue::Handle(VK_VIEW, l.view));
    l.globalScope.set("thisDocument", ScriptValue::Document(l.document));
    // Without an outline bar the name is not set here at all, rather than set to an empty handle.
    if (l.outlineBar) l.globalScope.set("outlineBar", ScriptValue::Handle(VK_OUTLINE, l.outlineBar));
    // The name is set even without arguments, then to a default-constructed value instead of an
    // empty list.
    l.globalScope.set("__argv", g_args.empty() ? ScriptValue() : listObject(g_args));
    registerMethods();
    for (const BuiltinRow& row : kFunctions) l.globalScope.set(row.name, ScriptValue::Builtin(row.callback));
}
