# bench_library_scale: the program with a probe in its page, driven by bench/library-scale.mjs.
add_executable(bench_library_scale ${CMAKE_CURRENT_LIST_DIR}/library_scale.cpp)
target_link_libraries(bench_library_scale PRIVATE lumen_app PkgConfig::GTK PkgConfig::WEBKIT)
