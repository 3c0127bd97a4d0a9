// Messages between running instances. Each instance that creates windows claims a slot (1-255) in the
// runtime folder for its lifetime and listens on one Unix-domain socket there. A window handle names
// its instance by its slot (the top eight bits) and a serial that the slot keeps counting across
// instances, so a handle of an instance that ended is not handed out again soon.
//
// The receiver takes requests only from peers of the same user (SO_PEERCRED), only messages whose
// parameters are plain values (messages.h), and drops anything malformed without an answer. A send that
// the other instance does not answer within Timeouts().instanceReplyMs (5 s) fails.
#pragma once

#include <string>

#include "platform/base/types.h"

// Claims a slot and starts listening; CreateWindowHandle calls it on first use. False with a message
// when no slot or socket can be had; windows then still work within this process.
bool InstanceStart(std::string* error = nullptr);
// Stops listening and gives the slot up. Windows of this process stay usable within it.
void InstanceShutdown();
// This instance's slot, 0 when it has none.
unsigned InstanceSlot();
// The slot a window handle belongs to.
inline unsigned SlotOfWindow(HWND hwnd) { return HandleToULong(hwnd) >> 24; }
// IsWindow, giving another instance at most `timeoutMs` (never more than the instance reply time-out)
// to answer; a live instance answers from its listener, whatever its window thread is doing.
BOOL IsWindowWithin(HWND hwnd, DWORD timeoutMs);
// The socket path of a slot (OS form), empty when the runtime folder cannot be had.
std::string InstanceSocketPath(unsigned slot);
