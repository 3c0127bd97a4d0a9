// A second instance for the dialog test: sends one message to a window of the test and prints
// "ok <result>" or "fail".
//   ui_dialog_send_helper HWND MESSAGE WPARAM
#include <cstdio>
#include <cstdlib>

#include "platform/base/window.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const HWND hwnd = ULongToHandle(static_cast<DWORD>(std::strtoul(argv[1], nullptr, 16)));
    const UINT message = static_cast<UINT>(std::strtoul(argv[2], nullptr, 0));
    const WPARAM wParam = static_cast<WPARAM>(std::strtoull(argv[3], nullptr, 0));
    DWORD_PTR result = 0;
    if (SendMessageTimeout(hwnd, message, wParam, 0, SMTO_NORMAL, 30000, &result))
        std::printf("ok %llu\n", static_cast<unsigned long long>(result));
    else
        std::printf("fail\n");
    std::fflush(stdout);
    return 0;
}
