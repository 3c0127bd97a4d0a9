// A program that the process tests start.
//   spawn_helper args A B ...  prints each argument after "args" in hexadecimal, one a line, then "end"
//   spawn_helper fds           prints "fd <n>" for every open descriptor above 2, then "end"
//   spawn_helper exit N        ends with status N
//   spawn_helper pause         waits until it is killed
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc >= 2 && !std::strcmp(argv[1], "args")) {
        for (int i = 2; i < argc; ++i) {
            for (const char* p = argv[i]; *p; ++p) std::printf("%02x", static_cast<unsigned char>(*p));
            std::printf("\n");
        }
        std::printf("end\n");
        return 0;
    }
    if (argc >= 2 && !std::strcmp(argv[1], "fds")) {
        DIR* dir = opendir("/proc/self/fd");
        if (!dir) return 1;
        while (dirent* e = readdir(dir)) {
            int fd = std::atoi(e->d_name);
            if (e->d_name[0] == '.' || fd <= 2 || fd == dirfd(dir)) continue;
            char target[256] = {};
            std::snprintf(target, sizeof target, "/proc/self/fd/%d", fd);
            char link[256] = {};
            ssize_t n = readlink(target, link, sizeof link - 1);
            std::printf("fd %d %s\n", fd, n > 0 ? link : "?");
        }
        closedir(dir);
        std::printf("end\n");
        return 0;
    }
    if (argc >= 3 && !std::strcmp(argv[1], "exit")) return std::atoi(argv[2]);
    if (argc >= 2 && !std::strcmp(argv[1], "pause")) {
        for (;;) pause();
    }
    return 2;
}
