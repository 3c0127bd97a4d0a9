// The look-ups in the table of the system's own window messages (messages.h): a row by its number, and
// whether a message may cross to another instance.
#include "platform/base/messages.h"

const UserMessageDef* FindUserMessage(UINT number) {
    for (const UserMessageDef& def : kUserMessages) {
        if (def.number == number) return &def;
    }
    return nullptr;
}

bool CrossesInstances(UINT number) {
    if (number == WM_NULL || number == WM_CLOSE || number == WM_COMMAND) return true;
    const UserMessageDef* def = FindUserMessage(number);
    return def && def->wParam != MsgParam::Pointer && def->lParam != MsgParam::Pointer;
}
