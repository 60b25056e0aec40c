# The leftover check (CheckUnityLeftovers.cmake, named by CHECK) run on
# small trees written here under WORK, one per case: each case's source
# either passes or is named with what it leaves behind. Fails naming every
# case whose verdict differs. Run by CTest as a test.
cmake_minimum_required(VERSION 3.25)

# A case: its name, the file (in a folder "lib" of the case's tree), the
# file's text, and what the check says of it ("" when it passes).
set(case_names
  "an indented directive in a namespace block"
  "a directive at the start of a line in a header"
  "an indented literal namespace"
  "an #undef before its #define"
  "a macro defined again after its #undef"
  "each #define undone after it, at any indentation"
  "a header's macro, left for its includers")
set(case_0_file Indented.cpp)
set(case_0_text [=[
namespace vesk {

    using namespace other;

} // namespace vesk
]=])
set(case_0_finds "lib/Indented.cpp: using namespace other")
set(case_1_file Flat.h)
set(case_1_text [=[
#pragma once
using namespace other;
]=])
set(case_1_finds "lib/Flat.h: using namespace other")
set(case_2_file Literals.cpp)
set(case_2_text [=[
namespace {
    using namespace std::literals;
} // namespace
]=])
set(case_2_finds "")
set(case_3_file UndefFirst.cpp)
set(case_3_text [=[
#undef LOCAL_MAX
#define LOCAL_MAX 4
int most = LOCAL_MAX;
]=])
set(case_3_finds "lib/UndefFirst.cpp: #define LOCAL_MAX with no #undef after it")
set(case_4_file DefinedAgain.cpp)
set(case_4_text [=[
#define LOCAL_MAX 4
int most = LOCAL_MAX;
#undef LOCAL_MAX
#define LOCAL_MAX 5
]=])
set(case_4_finds "lib/DefinedAgain.cpp: #define LOCAL_MAX with no #undef after it")
set(case_5_file Undone.cpp)
set(case_5_text [=[
#define LOCAL_MAX 4
#  define LOCAL_MIN 1
int most = LOCAL_MAX - LOCAL_MIN;
#undef LOCAL_MAX
  #undef LOCAL_MIN
]=])
set(case_5_finds "")
set(case_6_file Macro.h)
set(case_6_text [=[
#pragma once
#define LOCAL_MAX 4
]=])
set(case_6_finds "")

set(failed "")
list(LENGTH case_names count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET case_names ${i} case_name)
  set(tree ${WORK}/case${i})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/lib/CMakeLists.txt "")
  file(WRITE ${tree}/lib/${case_${i}_file} "${case_${i}_text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
  # CMake lays out an error's text in its own lines and indentation.
  string(REGEX REPLACE "[ \t\n]+" " " said "${said}")
  if(case_${i}_finds STREQUAL "")
    if(NOT result EQUAL 0)
      string(APPEND failed "\n${case_name}: refused, though it leaves nothing behind:${said}")
    endif()
  else()
    string(FIND "${said}" "${case_${i}_finds}" at)
    if(result EQUAL 0 OR at EQUAL -1)
      string(APPEND failed "\n${case_name}: not refused with \"${case_${i}_finds}\" (exit ${result}):${said}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(failed)
  message(FATAL_ERROR "The leftover check misjudged:${failed}")
endif()
message(STATUS "The leftover check judged each case as expected")
