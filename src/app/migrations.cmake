# lumen_migrations: the four migration texts of reader.db, compiled in from migrations/*.sql.
set(_migration_files
  ${CMAKE_CURRENT_LIST_DIR}/migrations/0001_create_initial_persistence_schema.sql
  ${CMAKE_CURRENT_LIST_DIR}/migrations/0002_create_local_annotations.sql
  ${CMAKE_CURRENT_LIST_DIR}/migrations/0003_add_local_library_favorites.sql
  ${CMAKE_CURRENT_LIST_DIR}/migrations/0004_create_local_reading_bookmarks.sql)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_migration_files})
set(_index 0)
foreach(_file ${_migration_files})
  math(EXPR _index "${_index} + 1")
  file(READ ${_file} MIGRATION_${_index})
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/migration_texts.h.in
  ${CMAKE_BINARY_DIR}/generated/migrations/app/migration_texts.h @ONLY)

add_library(lumen_migrations STATIC ${CMAKE_CURRENT_LIST_DIR}/migrations.cpp)
lumen_headers(lumen_migrations migrations.h)
target_include_directories(lumen_migrations PRIVATE ${CMAKE_BINARY_DIR}/generated/migrations)
target_link_libraries(lumen_migrations PUBLIC lumen_platform)
