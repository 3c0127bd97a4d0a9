// The library's entry points and its global state.
#include <pthread.h>

#include <new>

#include "platform/base/messages.h"
#include "platform/base/named.h"
#include "platform/base/window.h"
#include "zkscript/internal.h"
#include "zkscript/lexer.h"
#include "zkscript/zkscript.h"

std::vector<std::string> g_args;
std::atomic<bool> g_isMatched{false};
ScriptLibrary g_library;

namespace {

// What a call leaves below itself: the deepest expression one function may hold, the built-ins it
// calls and the sanitizers' larger frames.
constexpr size_t kStackReserve = 1536 * 1024;

const char* stackLimitOfThisThread() {
    pthread_attr_t attributes;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstack(&attributes, &low, &size);
        pthread_attr_destroy(&attributes);
    }
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (!low || size == 0) return here - 4 * 1024 * 1024 + kStackReserve;
    const char* bottom = static_cast<const char*>(low);
    // A small stack keeps at least a quarter for the deepest function, whatever the reserve says.
    const size_t reserve = std::min(kStackReserve, size / 4);
    return bottom + reserve;
}

void runScript() {
    ScriptLibrary& l = lib();
    // The top level and main share the result, as one run. Each runs in a frame of its own: the top
    // level has no locals (its variables are global), so main's frame starts as empty as the scope
    // they would share.
    ScriptValue result;
    l.receiver.release();
    l.pendingReceiver.release();
    uint8_t code = callUserFunction(l.topLevel, result);
    if (code == CC_NORMAL) {
        int32_t index = 0;
        if (l.globalScope.indexOf("main", &index)) {
            const ScriptValue* main = l.globalScope.items().at(index);
            if (main && main->kind() == VK_FUNCTION) {
                const ScriptValue function = *main;
                code = callUserFunction(function.function(), result);
            }
        }
    }
    if (stopRequested()) code = CC_STOP;
    consoleWrite("\n");
    consoleWrite(code == CC_BREAK ? kOutcomeBreak : code == CC_STOP ? kOutcomeStopped : kOutcomeNormal);
    result.release();
    l.pendingReceiver.release();
}

}  // namespace

ScriptLibrary::~ScriptLibrary() {
    globalScope.clear();
    methodTable.clear();
    receiver.release();
    pendingReceiver.release();
    if (topLevel) UserFunction::releaseRef(topLevel);
    topLevel = nullptr;
}

void consoleWrite(const char* text) {
    SendMessage(lib().console, UM_APPENDOUTPUT, reinterpret_cast<WPARAM>(text), 0);
}

void consoleWrite(const std::string& text) { consoleWrite(text.c_str()); }

void reportRunError(const char* message) {
    ScriptLibrary& l = lib();
    if (l.runFailed) return;
    l.runFailed = true;
    l.stopFlag = &g_runFailedFlag;
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
}

void zks_init(CAtomicFlag* abortFlag, HWND mainFrame, HWND console) {
    ScriptLibrary& l = lib();
    l.abortFlag = abortFlag ? abortFlag : &g_noAbortFlag;
    l.stopFlag = l.runFailed ? &g_runFailedFlag : l.abortFlag;
    l.mainFrame = mainFrame;
    l.console = console;
}

void zks_compile(HANDLE mapping, const char* name, int length, HWND view, HWND outlineBar, CZukaDoc* document) {
    ScriptLibrary& l = lib();
    SourceReader reader;
    try {
        if (!reader.open(mapping, length, name)) return;
        l.reader = &reader;
        l.stackLimit = stackLimitOfThisThread();
        consoleWrite(name ? name : "");
        consoleWrite(":\n");
        l.view = view;
        l.outlineBar = outlineBar;
        l.document = document;
        if (!l.topLevel) l.topLevel = new UserFunction;
        l.topLevel->m_nodes.empty();
        l.topLevel->setBody(0);
        l.topLevel->m_readsReceiver = false;
        l.errorCount = 0;
        l.runFailed = false;
        l.stopFlag = l.abortFlag;
        compileProgram();
        if (l.errorCount == 0) {
            if (view) SendMessage(view, UM_ACTIVATEVIEW, 0, 0);
            resetSearchCache();
            runScript();
        }
    } catch (const std::bad_alloc&) {
        // Nothing leaves the library: the run ends as a failed one.
        AfxMessageBox(kMessageOutOfMemory, MB_OK | MB_ICONEXCLAMATION);
        consoleWrite("\n");
        consoleWrite(kOutcomeStopped);
    }
    freeCallFrames();
    ScriptObject::freeRecycled();
    l.localScope = nullptr;
    l.nodes = nullptr;
    l.nodeData = nullptr;
    l.integerRules = nullptr;
    l.reader = nullptr;
    reader.close();
}

void zksrc_deleteAll() { deleteSearchCache(); }
