// The program: the application object `theApp` runs from here.
#include <cstdio>
#include <cstdlib>

#include "platform/ui/winapp.h"
#include "zuka/app/app.h"

namespace {

bool HasEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

int main(int argc, char** argv) {
    // Without a window system Qt would abort with a message about plugins; say what to do instead.
    if (!HasEnvironment("DISPLAY") && !HasEnvironment("WAYLAND_DISPLAY") && !HasEnvironment("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "zuka: no display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                     "Run it in a desktop session, or without a screen:\n"
                     "  QT_QPA_PLATFORM=offscreen %s [file...]\n",
                     argc > 0 ? argv[0] : "zuka");
        return 2;
    }
    const int code = AfxWinMain(argc, argv);
    theApp.ReleaseResources();
    return code;
}

// The font library keeps its configuration cache for the process's life on purpose; what it holds at
// exit is not a leak of ours (read only by the leak checker of sanitised builds).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
