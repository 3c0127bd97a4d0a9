// Another instance using the registry hive, for the tests.
//   registry_helper write ID COUNT  waits for "go", then writes and reads back COUNT values under
//                                   shared keys; prints "done <failures>"
//   registry_helper read KEY VALUE  prints "value <text>" or "missing"
//   registry_helper hold            opens the hive, prints "holding", keeps it open until "quit"
//   registry_helper replace KEY OTHER VALUE
//                                   deletes KEY if it is there, makes OTHER (which may take KEY's
//                                   freed id) and KEY anew with the string "v" = VALUE; prints
//                                   "replaced <failures>"
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/base/registry.h"

namespace {

std::string expected(int id, int i) { return std::to_string(id) + "-" + std::to_string(i) + "-" + std::string(40, 'a' + i % 26); }

int write(int id, int count) {
    std::string go;
    std::getline(std::cin, go);
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        std::string keyName = "Software\\ZukaWorks\\zuka12\\Shared\\k" + std::to_string(i % 8);
        HKEY key = nullptr;
        LONG rc = RegCreateKeyEx(HKEY_CURRENT_USER, keyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                 nullptr);
        if (rc != ERROR_SUCCESS) {
            std::fprintf(stderr, "create %d: %ld\n", i, static_cast<long>(rc));
            ++failures;
            continue;
        }
        std::string name = "p" + std::to_string(id) + "v" + std::to_string(i);
        std::string value = expected(id, i);
        rc = RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
        char back[128] = {};
        DWORD size = sizeof back, type = 0;
        LONG rc2 = RegQueryValueEx(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(back), &size);
        if (rc != ERROR_SUCCESS || rc2 != ERROR_SUCCESS || type != REG_SZ || value != back) {
            std::fprintf(stderr, "value %d: %ld %ld\n", i, static_cast<long>(rc), static_cast<long>(rc2));
            ++failures;
        }
        RegCloseKey(key);
    }
    std::printf("done %d\n", failures);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && !std::strcmp(argv[1], "write")) return write(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc >= 4 && !std::strcmp(argv[1], "read")) {
        HKEY key = nullptr;
        char data[256] = {};
        DWORD size = sizeof data - 1;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, argv[2], 0, KEY_READ, &key) == ERROR_SUCCESS &&
            RegQueryValueEx(key, argv[3], nullptr, nullptr, reinterpret_cast<LPBYTE>(data), &size) == ERROR_SUCCESS)
            std::printf("value %s\n", data);
        else
            std::printf("missing\n");
        if (key) RegCloseKey(key);
        return 0;
    }
    if (argc >= 5 && !std::strcmp(argv[1], "replace")) {
        const LONG deleted = RegDeleteKey(HKEY_CURRENT_USER, argv[2]);
        int failures = deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND;
        for (const char* name : {argv[3], argv[2]}) {
            HKEY key = nullptr;
            failures += RegCreateKey(HKEY_CURRENT_USER, name, &key) != ERROR_SUCCESS;
            if (name == argv[2])
                failures += RegSetValueEx(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>(argv[4]),
                                          static_cast<DWORD>(std::strlen(argv[4]) + 1)) != ERROR_SUCCESS;
            if (key) RegCloseKey(key);
        }
        std::printf("replaced %d\n", failures);
        return 0;
    }
    if (argc >= 2 && !std::strcmp(argv[1], "hold")) {
        HKEY key = nullptr;
        RegCreateKey(HKEY_CURRENT_USER, "Software", &key);
        std::printf("holding\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        RegCloseKey(key);
        return 0;
    }
    return 2;
}
