# Enciphering and deciphering a 64 MiB document through the view's commands against openssl and
# base64 on the same bytes; included by bench/CMakeLists.txt.
if(TARGET zuka_view)
    add_executable(zuka_cipher_bench ${CMAKE_CURRENT_LIST_DIR}/cipher_bench.cpp)
    target_link_libraries(zuka_cipher_bench PRIVATE zuka_view_bench_util)
endif()
