// Another process holding named mutexes and mappings for the tests. Reads one command a line and
// answers one line:
//   mutex NAME         -> "created" or "existed"      (CreateMutex, not owned)
//   open NAME          -> "opened" or "missing"       (OpenMutex)
//   own MS             -> "wait <code>"               (WaitForSingleObject on the last mutex)
//   release            -> "released" or "not-owner"
//   map NAME TEXT      -> "created" or "exists" or "failed <error>"  (a mapping holding TEXT)
//   read NAME          -> "text <TEXT>" or "missing"  (OpenFileMapping read-only)
//   close              -> "closed"                    (closes every handle)
//   quit
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/named.h"

int main() {
    std::vector<HANDLE> handles;
    HANDLE mutex = nullptr;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd, name, text;
        in >> cmd >> name >> text;
        std::string answer;
        if (cmd == "mutex") {
            mutex = CreateMutex(nullptr, FALSE, name.c_str());
            answer = !mutex ? "failed" : GetLastError() == ERROR_ALREADY_EXISTS ? "existed" : "created";
            handles.push_back(mutex);
        } else if (cmd == "open") {
            mutex = OpenMutex(SYNCHRONIZE, FALSE, name.c_str());
            answer = mutex ? "opened" : "missing";
            if (mutex) handles.push_back(mutex);
        } else if (cmd == "own") {
            answer = "wait " + std::to_string(WaitForSingleObject(mutex, static_cast<DWORD>(std::stoul(name))));
        } else if (cmd == "release") {
            answer = ReleaseMutex(mutex) ? "released" : "not-owner";
        } else if (cmd == "map") {
            HANDLE m = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                         static_cast<DWORD>(text.size() + 1), name.c_str());
            if (!m) {
                answer = GetLastError() == ERROR_ALREADY_EXISTS ? "exists" : "failed " + std::to_string(GetLastError());
            } else {
                void* view = MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0);
                std::memcpy(view, text.c_str(), text.size() + 1);
                UnmapViewOfFile(view);
                handles.push_back(m);
                answer = "created";
            }
        } else if (cmd == "read") {
            HANDLE m = OpenFileMapping(FILE_MAP_READ, FALSE, name.c_str());
            if (!m) {
                answer = "missing";
            } else {
                const char* view = static_cast<const char*>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
                answer = std::string("text ") + std::string(view, strnlen(view, GetMappingSize(m)));
                UnmapViewOfFile(view);
                CloseHandle(m);
            }
        } else if (cmd == "close") {
            for (HANDLE h : handles) CloseHandle(h);
            handles.clear();
            mutex = nullptr;
            answer = "closed";
        } else if (cmd == "quit") {
            break;
        } else {
            answer = "unknown";
        }
        std::printf("%s\n", answer.c_str());
        std::fflush(stdout);
    }
    return 0;
}
