# Build helpers shared by every subsystem folder.
#
#   vesk_engine_options(target)   compile flags for engine code: Shift-JIS
#                                 literals, exact floating point, warnings
#   vesk_subsystem(name [LIBS ...] [SOURCES ...])
#                                 static library vesk_<name> from the folder's
#                                 *.cpp files (or the SOURCES given)
#   vesk_tests(name [LIBS ...] [SOURCES ...])
#                                 GoogleTest program <name>_tests from
#                                 tests/*.cpp, registered with CTest

if(VESK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizer build (build type Debug) is optimized lightly: unoptimized,
  # the end-to-end plays and the demo build compose and encode every picture
  # several times slower, and -O1 keeps every check the sanitizers make.
  add_compile_options($<$<CONFIG:Debug>:-O1>)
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
  set(vesk_launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
      ${VESK_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${vesk_launcher})
  set(CMAKE_C_COMPILER_LAUNCHER ${vesk_launcher})
  add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.)
endif()

function(vesk_common_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off -fno-fast-math)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

function(vesk_engine_options target)
  vesk_common_options(${target})
  # Engine texts are Shift-JIS at run time, exactly as the program's files
  # and messages need them.
  target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=CP932)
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
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} vesk_testsupport GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "VESK_HEADLESS_ANSWER=default")
endfunction()
