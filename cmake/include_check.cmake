# cmake -DROOT=<folder> [-DSTAMP=<file>] -P include_check.cmake
# A quoted include is looked up beside the including file before any include root, so
# "../platform/core/context.h" would reach another layer's header past the roots. Every source
# below ROOT that names a header by climbing out of its folder (or by an absolute path) is
# refused; STAMP is written when none does.
file(GLOB_RECURSE sources ${ROOT}/*.h ${ROOT}/*.cpp ${ROOT}/*.in)
set(refused 0)
foreach(source ${sources})
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./|\\./\\.\\./|/)")
  foreach(line ${includes})
    file(RELATIVE_PATH name ${ROOT} ${source})
    string(STRIP "${line}" line)
    message(SEND_ERROR "${name}: ${line}: an include across layers climbs out of its folder; "
                       "name the header from its layer's include root (\"platform/core/x.h\")")
    math(EXPR refused "${refused} + 1")
  endforeach()
endforeach()
if(refused GREATER 0)
  message(FATAL_ERROR "${refused} include(s) climb out of their folder")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
