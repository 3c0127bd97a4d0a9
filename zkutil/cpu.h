// What the processor can do beyond the baseline the build assumes, asked once: the scans that can take
// thirty-two bytes at a time (zkfind's, grep's) do where it can.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define ZK_AVX2_SCANS 1

namespace zk {

inline const bool hasAvx2 = [] {
    __builtin_cpu_init();  // this may run before the library's own start-up code
    return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace zk
#endif
