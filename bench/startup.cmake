# bench_startup: process start to the page's first render, against a minimal WebKitGTK window.
add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
target_link_libraries(bench_startup PRIVATE lumen_app PkgConfig::GTK PkgConfig::WEBKIT)
