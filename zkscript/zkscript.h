// The script library: compiles and runs one script per call of zks_compile, on the calling thread,
// and reaches the editor only through the window messages it sends to the windows it is given.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/base/hooks.h"
#include "platform/base/types.h"

class CZukaDoc;

#define ZKSCRIPT_EXPORT __attribute__((visibility("default")))

// Stores the stop flag (non-zero asks the running script to stop), the main frame and the console
// (the Output view). Called before every zks_compile. The library never clears the flag: the caller
// clears it when it launches the run, so that a stop asked for at any time after, even while the
// script is still being compiled, ends the run.
ZKSCRIPT_EXPORT void zks_init(CAtomicFlag* abortFlag, HWND mainFrame, HWND console);
// Compiles and runs one script. With a mapping, the text is its first `length` bytes (without the
// final zero) and the mapping is closed in every case; without one, the file `name` is read. `view`
// becomes thisView, `outlineBar` outlineBar (when non-null), `document` thisDocument.
ZKSCRIPT_EXPORT void zks_compile(HANDLE mapping, const char* name, int length, HWND view, HWND outlineBar,
                                 CZukaDoc* document);
// Frees the search object that regexpFind keeps between runs.
ZKSCRIPT_EXPORT void zksrc_deleteAll();

// The script's arguments, first the script's name as the command gave it; filled or emptied by the
// caller before zks_compile, which turns it into "__argv".
ZKSCRIPT_EXPORT extern std::vector<std::string> g_args;
// Cleared by the editor's find routine when it starts, set when it finds a match.
ZKSCRIPT_EXPORT extern std::atomic<bool> g_isMatched;
