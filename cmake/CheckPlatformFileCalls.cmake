# Fails when engine code outside platform/ opens a file by itself (stdio,
# POSIX open, or the standard streams) instead of through the platform's
# file layer, which maps game paths onto the disk (separators, CP932 names
# to UTF-8, names found regardless of case). Tests may use the standard
# library on their own fixtures. Run by CTest as a test.
set(engine_dirs kernel secure storage pixel graphics sprite sound scenario
                director game screens)
set(pattern "(^|[^A-Za-z0-9_.>])(std::)?(fopen|fopen64|freopen|open|open64|openat|creat|opendir)[ \t]*\\(|std::(basic_)?[io]?fstream|std::(basic_)?filebuf")
set(bad "")
foreach(dir IN LISTS engine_dirs)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.cpp)
  foreach(f IN LISTS files)
    if(f MATCHES "/tests/")
      continue()
    endif()
    file(STRINGS ${f} lines REGEX "${pattern}")
    if(lines)
      list(APPEND bad "${f}: ${lines}")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "Files opened outside the platform's file layer:\n${text}")
endif()
message(STATUS "Only platform/ opens files")
