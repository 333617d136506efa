# bench_backup: create, inspect and restore of a 1 GiB library against hashing and writing the
# same bytes once (OpenSSL SHA-256, 64 KiB blocks, fsync); prints each ratio and peak RSS.
add_executable(bench_backup ${CMAKE_CURRENT_LIST_DIR}/backup.cpp)
target_link_libraries(bench_backup PRIVATE lumen_backup OpenSSL::Crypto)
target_compile_definitions(bench_backup PRIVATE
  LUMENPAGE_FIXTURES="${LUMENPAGE_SAMPLE_BOOKS}")
