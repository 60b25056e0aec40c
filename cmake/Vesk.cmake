# Build helpers shared by every subsystem folder.
#
#   vesk_common_options(target)   compile flags for all code: exact floating
#                                 point, warnings
#   vesk_engine_options(target)   the same for engine code, with Shift-JIS
#                                 literals
#   vesk_subsystem(name [LIBS ...] [SOURCES ...])
#                                 static library vesk_<name> from the folder's
#                                 *.cpp files (or the SOURCES given)
#   vesk_tests(name [LIBS ...] [SOURCES ...])
#                                 GoogleTest program <name>_tests from
#                                 tests/*.cpp, registered with CTest
#   vesk_unity_groups(target)     compile the target's sources in groups
#   vesk_unity_alone(sources...)  compile these sources of the folder alone
#   vesk_precompiled_headers(target KIND)
#                                 the target's sources start from the common
#                                 headers compiled once for the build (the
#                                 two functions above set the KIND of their
#                                 compiles; test programs add GoogleTest)

if(VESK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizer build (build type Debug) is optimized lightly: unoptimized,
  # the end-to-end plays and the demo build compose and encode every picture
  # several times slower, and -O1 keeps every check the sanitizers make.
  add_compile_options($<$<CONFIG:Debug>:-O1>)
  # A report's stack trace needs the line tables only (-g1 keeps the inlined
  # frames too); full debug information would make every compile a good deal
  # slower and serves no check.
  add_compile_options(-g1)
  # The sanitizers keep data for every check and every global (a report's
  # file and line, a global's bounds) with pointers in it: millions of them
  # in a test program, each one relocated at every start of a program that
  # may load anywhere, which costs the larger test programs half a second a
  # process (a test is a process). This build's programs serve the checks
  # only and load at a fixed address; their code stays position
  # independent.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

# lld links the large test programs several times faster than the default
# linker; it counts wherever every program is linked anew (a fresh clone
# served by the compiler cache, the sanitizer and fuzz builds).
find_program(VESK_LLD ld.lld)
if(VESK_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The compiler cache sees paths relative to the source root and not the
# folder a compile runs in, so a clone in another folder (CI's) is served by
# the cache an earlier build filled; debug information names the source
# files relative to the root for the same reason.
find_program(VESK_CCACHE ccache)
if(VESK_CCACHE)
  # Precompiled headers: the cache takes the header's defines and the
  # compiled header's fresh time stamp as they are (a compile that uses it
  # hashes its content), and it remembers a file's hash by its inode, so the
  # large compiled header is not read whole for each compile.
  # The depend mode hashes the files the compiler reports it read instead of
  # running the preprocessor first: a compile the cache cannot serve costs
  # the compile alone.
  set(vesk_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime CCACHE_INODECACHE=1
      CCACHE_DEPEND=1 ${VESK_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${vesk_launcher})
  set(CMAKE_C_COMPILER_LAUNCHER ${vesk_launcher})
  add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.)
endif()


# The headers nearly every source includes, compiled once for the whole
# build by a target of their own for each kind of compile (engine code with
# its CP932 literals or not, tests with GoogleTest or not) and reused by
# every target of that kind. A compiled header serves only compiles with
# its execution character set: sources given another one (Qt's headers
# need UTF-8) set SKIP_PRECOMPILE_HEADERS.
option(VESK_PCH "Compile the common headers once (precompiled headers)" ON)
set(VESK_PCH_HEADERS <algorithm> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
    <fstream> <functional> <iterator> <map> <memory> <random> <set> <sstream> <string> <utility> <vector>)
function(vesk_precompiled_headers target kind)
  set(owner vesk_pch_${kind})
  if(NOT VESK_PCH OR target MATCHES "^vesk_pch_")
    return()
  endif()
  if(NOT TARGET ${owner})
    set(empty ${CMAKE_BINARY_DIR}/vesk_pch_empty.cpp)
    if(NOT EXISTS ${empty})
      file(WRITE ${empty} "")
    endif()
    add_library(${owner} OBJECT ${empty})
    if(kind MATCHES "^engine")
      vesk_engine_options(${owner})
    else()
      vesk_common_options(${owner})
    endif()
    target_precompile_headers(${owner} PRIVATE ${VESK_PCH_HEADERS})
    if(kind MATCHES "tests$")
      target_link_libraries(${owner} PRIVATE GTest::gtest)
      target_precompile_headers(${owner} PRIVATE <gtest/gtest.h>)
    endif()
  endif()
  set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${owner})
endfunction()

# Unity build: a target's sources are compiled in groups, each group as one
# file that includes its members, so the code the members share (inline
# functions, templates, GoogleTest's) is compiled once per group and not
# once per source: about three times faster for the tests. A source's group
# follows from its path alone (a hash, over a number of groups that changes
# only when the target doubles its sources), so adding a source leaves the
# other groups as they are. Members share one translation unit: two of them
# must not give the same name to different things in their anonymous
# namespaces, nor leave a macro or a using-directive behind them (a
# directive in an anonymous namespace too: there is one such namespace per
# unit). The test project.SourcesLeaveNoDirectiveOrMacroBehind
# (CheckUnityLeftovers.cmake) holds every source to the last two. A source
# that cannot share its group is compiled alone (vesk_unity_alone); sources
# with options of their own are anyway.
#
# The group files name their members by their path from the source root
# (one of every target's include folders), not by the clone's own path: a
# fresh clone elsewhere writes the same files, and the compiler cache
# serves them. They are made once the folder has given its sources their
# properties (at the end of the folder's CMakeLists.txt), and written only
# when their text changes.
option(VESK_UNITY "Compile each target's sources in groups (unity build)" ON)
function(vesk_unity_groups target)
  if(NOT VESK_UNITY)
    return()
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL vesk_unity_write [[${target}]])")
  # GCC takes a class of an included source that uses the source's anonymous
  # namespace for one a header shares between files; these sources are
  # compiled in one file only.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

function(vesk_unity_write target)
  get_target_property(srcs ${target} SOURCES)
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  list(LENGTH cpps count)
  set(groups 1)
  math(EXPR limit "${count} / 6")
  while(groups LESS limit)
    math(EXPR doubled "${groups} * 2")
    if(doubled GREATER limit)
      break()
    endif()
    set(groups ${doubled})
  endwhile()
  set(kept)
  math(EXPR last "${groups} - 1")
  foreach(group RANGE ${last})
    unset(members_${group})
  endforeach()
  foreach(src IN LISTS srcs)
    set(alone FALSE)
    if(NOT src MATCHES "\\.cpp$")
      set(alone TRUE)
    endif()
    foreach(prop SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${src} ${prop})
      if(value)
        set(alone TRUE)
      endif()
    endforeach()
    get_filename_component(path ${src} ABSOLUTE)
    file(RELATIVE_PATH path ${CMAKE_SOURCE_DIR} ${path})
    if(path MATCHES "^\\.\\./")
      set(alone TRUE)
    endif()
    if(alone)
      list(APPEND kept ${src})
      continue()
    endif()
    string(MD5 hash ${path})
    string(SUBSTRING ${hash} 0 6 hash)
    math(EXPR group "0x${hash} % ${groups}")
    string(APPEND members_${group} "#include \"${path}\"\n")
  endforeach()
  foreach(group RANGE ${last})
    if(NOT DEFINED members_${group})
      continue()
    endif()
    set(file ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}_${group}.cpp)
    set(text "// Made by the build: the sources of one group of ${target}.\n${members_${group}}")
    set(old "")
    if(EXISTS ${file})
      file(READ ${file} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${file} "${text}")
    endif()
    list(APPEND kept ${file})
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
endfunction()

# Sources of the current folder compiled alone: one whose anonymous
# namespace gives a name to something else than another member's does, one
# that must stay an object of its own, a compile long enough to keep one
# processor busy by itself. Called before the end of the folder's
# CMakeLists.txt.
function(vesk_unity_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

function(vesk_common_options target)
  # -fPIC: Qt asks it of the code that uses it, and with every compile alike
  # one compiled header serves every target (it holds the choice).
  target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off -fno-fast-math -fPIC)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  vesk_precompiled_headers(${target} common)
endfunction()

function(vesk_engine_options target)
  vesk_common_options(${target})
  # Engine texts are Shift-JIS at run time, exactly as the program's files
  # and messages need them.
  target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=CP932)
  vesk_precompiled_headers(${target} engine)
endfunction()

function(vesk_subsystem name)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(srcs ${ARG_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(vesk_${name} STATIC ${srcs})
  vesk_engine_options(vesk_${name})
  vesk_unity_groups(vesk_${name})
  target_link_libraries(vesk_${name} PUBLIC ${ARG_LIBS})
endfunction()

function(vesk_tests name)
  if(NOT VESK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(srcs ${ARG_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name}_tests ${srcs})
  vesk_engine_options(${name}_tests)
  vesk_precompiled_headers(${name}_tests engine_tests)
  vesk_unity_groups(${name}_tests)
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} vesk_testsupport GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "VESK_HEADLESS_ANSWER=default")
endfunction()
