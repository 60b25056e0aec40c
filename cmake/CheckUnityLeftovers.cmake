# Fails when a source leaves a using-directive or a macro behind it. The
# build compiles a target's sources in groups, each group one translation
# unit (vesk_unity_groups): what one member leaves at namespace scope
# reaches every later member, and a helper of theirs named like one of the
# directive's namespace would be picked by overload without a word. A
# directive inside an anonymous namespace reaches them as well (it is one
# namespace for the whole unit). Every source of the project is held to it,
# the ones compiled alone too, so that any source may join a group.
#
# At namespace scope means at the start of a line: namespace bodies are
# not indented, function bodies are. The standard literal namespaces are
# allowed: they bring only literal operators, whose names (no leading
# underscore) no project code can declare. Macros: each name a .cpp
# #defines it also #undefs. Headers define macros for their includers, and
# a directive of theirs reaches every file that includes them: they are
# held to the directives only. Run by CTest as a test.
cmake_minimum_required(VERSION 3.25)
# The project's folders: those that hold a CMakeLists.txt (a build folder holds
# none at its top).
file(GLOB folder_lists ${SOURCE_DIR}/*/CMakeLists.txt)
set(bad "")
foreach(folder_list IN LISTS folder_lists)
  get_filename_component(dir ${folder_list} DIRECTORY)
  file(GLOB_RECURSE files ${dir}/*.h ${dir}/*.cpp)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH name ${SOURCE_DIR} ${f})
    # Read whole: file(STRINGS) joins a line ending in a backslash (a
    # macro's continued line) with the next one.
    file(READ ${f} text)
    string(PREPEND text "\n")
    string(REGEX MATCHALL "\n(namespace[^;{\n]*[{][ \t]*)?using[ \t]+namespace[ \t]+[A-Za-z0-9_:]+" found "${text}")
    foreach(line IN LISTS found)
      string(STRIP "${line}" line)
      if(NOT line MATCHES "namespace[ \t]+(::)?std::(literals|[a-z_]+_literals|literals::[a-z_]+_literals)$")
        string(APPEND bad "\n${name}: ${line}")
      endif()
    endforeach()
    if(NOT f MATCHES "\\.cpp$")
      continue()
    endif()
    string(REGEX MATCHALL "\n[ \t]*#[ \t]*define[ \t]+[A-Za-z_][A-Za-z0-9_]*" found "${text}")
    string(REGEX MATCHALL "\n[ \t]*#[ \t]*undef[ \t]+[A-Za-z_][A-Za-z0-9_]*" gone "${text}")
    string(REGEX REPLACE "\n[ \t]*#[ \t]*(define|undef)[ \t]+" "" found "${found}")
    string(REGEX REPLACE "\n[ \t]*#[ \t]*(define|undef)[ \t]+" "" gone "${gone}")
    list(REMOVE_DUPLICATES found)
    foreach(macro_name IN LISTS found)
      if(NOT macro_name IN_LIST gone)
        string(APPEND bad "\n${name}: #define ${macro_name} with no #undef")
      endif()
    endforeach()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "Sources that leave a using-directive or a macro behind them:${bad}")
endif()
message(STATUS "No source leaves a using-directive or a macro behind it")
