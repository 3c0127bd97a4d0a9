// The program: the application object `theApp` runs from here.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/osboundary.h"
#include "platform/base/registry.h"
#include "platform/ui/window/winapp.h"
#include "zuka/app/app.h"
#include "zuka/app/dialogs/about_dialog.h"
#include "zuka/app/startup/command_line.h"

namespace {

bool HasEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// What a Linux user types to ask about a program: --help or -h prints the usage (the text of -?) and
// --version the version, on standard output, and the program ends there. "--" ends the options.
bool AnswersInformationOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::string text;
            if (!SjisToOs(CommandLineUsageText(), text)) text = CommandLineUsageText();
            std::fwrite(text.data(), 1, text.size(), stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zuka %s\n", kZukaVersion);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswersInformationOption(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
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
    // Closed before the end, so that SQLite folds its write-ahead log back into the hive and removes
    // it: left behind, the log grows with every run and the next start reads all of it back first.
    RegCloseHive();
    return code;
}

// The font library keeps its configuration cache for the process's life on purpose; what it holds at
// exit is not a leak of ours (read only by the leak checker of sanitised builds).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
