# bench_read_library_file: host side of read_library_file for a 20 MB book (the page side is
# bench/read_library_file.mjs).
add_executable(bench_read_library_file ${CMAKE_CURRENT_LIST_DIR}/read_library_file.cpp)
target_link_libraries(bench_read_library_file PRIVATE lumen_dispatch)
