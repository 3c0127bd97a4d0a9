// Single instance and the hand-over between instances. When single instance is wanted (appOptions
// 0x40, or the option "si"), the first copy creates the named mutex "zuka1121_instance" and publishes
// its main window's handle as "mainFrameWndHandle" under Data; a later copy hands its command line to
// that window through a numbered mapping "zukaMemMappedFile"n and UM_HANDOVERFILES, and ends. A copy
// asked to open a file another instance has open passes it to that one (HandOverFile), and a copy can
// start a further copy of itself (CZukaApp::OpenInNewInstance).
//
// Every send to another instance is bounded by the instance reply time-out; a copy whose primary does
// not answer opens the files itself and says so, so that a file is never dropped (at worst it opens
// in both). The receiver copies the record, answers, and opens the files from a message it posts to
// itself, so that a slow open there does not make the sender give up.
#pragma once

#include <atomic>
#include <string>

#include "platform/base/types.h"
#include "zuka/shell/app_core.h"  // kAppOptionOtherInstance

inline constexpr const char* kInstanceMutexName = "zuka1121_instance";
inline constexpr const char* kHandOverMappingName = "zukaMemMappedFile";
inline constexpr DWORD kAppOptionSingleInstance = 0x40;
inline constexpr UINT kIdSingleInstance = 33013;
inline constexpr UINT kIdGrepDialog = 33005;
// UM_HANDOVERFILES as the frame posts it to itself: open the records received so far.
inline constexpr WPARAM kOpenReceivedHandOvers = static_cast<WPARAM>(-2);

// The waits of the start-up step; tests set them.
struct InstanceTimings {
    std::atomic<DWORD> handleReads{10};         // reads of "mainFrameWndHandle" before giving up
    std::atomic<DWORD> handleReadPauseMs{100};  // the pause after a read that found no live window
    // The wait for the published window's instance to say that the window lives. A live instance
    // answers from its listener at once; one that does not answer in this time gets one hand-over
    // attempt (within the instance reply time-out), so that a stopped primary costs a few seconds.
    std::atomic<DWORD> probeMs{500};
};
InstanceTimings& InstanceTimeouts();

// "mainFrameWndHandle" under Data. The read gives 0 when the value is missing or names no live
// window. When the window's instance does not answer in time (a stopped or hung primary), the read
// gives 0 too, unless `noAnswer` is given: then it is set and the handle comes back, as a window that
// is there but not answering. A key that cannot be opened shows the registry message.
void WriteMainFrameHandle(HWND hwnd);
HWND ReadMainFrameHandle(bool* noAnswer = nullptr);

// The mapping of hand-over number n; -1 the one without number.
std::string HandOverMappingName(long long n);
