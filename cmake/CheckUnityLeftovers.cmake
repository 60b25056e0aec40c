# Fails when a source leaves a using-directive or a macro behind it. The
# build compiles a target's sources in groups, each group one translation
# unit (vesk_unity_groups): what one member leaves at namespace scope
# reaches every later member, and a helper of theirs named like one of the
# directive's namespace would be picked by overload without a word. A
# directive inside an anonymous namespace reaches them as well (it is one
# namespace for the whole unit). Every source of the project is held to it,
# the ones compiled alone too, so that any source may join a group.
#
# A directive is found at any indentation: a namespace body may be
# indented, and the check cannot tell it from a function's, so a directive
# in a function body is refused too (the sources name another namespace's
# functions with the namespace anyway). The standard literal namespaces are
# allowed: they bring only literal operators, whose names (no leading
# underscore) no project code can declare. Macros: each name a .cpp
# #defines it #undefs after its last #define (an #undef before it undoes
# nothing). Headers define macros for their includers, and a directive of
# theirs reaches every file that includes them: they are held to the
# directives only. Run by CTest as a test; SOURCE_DIR names the tree.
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
    string(REGEX MATCHALL "\n[ \t]*(namespace[^;{\n]*[{][ \t]*)?using[ \t]+namespace[ \t]+[A-Za-z0-9_:]+" found "${text}")
    foreach(line IN LISTS found)
      string(STRIP "${line}" line)
      if(NOT line MATCHES "namespace[ \t]+(::)?std::(literals|[a-z_]+_literals|literals::[a-z_]+_literals)$")
        string(APPEND bad "\n${name}: ${line}")
      endif()
    endforeach()
    if(NOT f MATCHES "\\.cpp$")
      continue()
    endif()
    # The directives in the order they stand: a name is left behind when
    # its last #define has no #undef after it.
    string(REGEX MATCHALL "\n[ \t]*#[ \t]*(define|undef)[ \t]+[A-Za-z_][A-Za-z0-9_]*" directives "${text}")
    set(defined "")
    foreach(directive IN LISTS directives)
      string(REGEX REPLACE "^\n[ \t]*#[ \t]*(define|undef)[ \t]+" "" macro_name "${directive}")
      list(REMOVE_ITEM defined ${macro_name})
      if(directive MATCHES "^\n[ \t]*#[ \t]*define")
        list(APPEND defined ${macro_name})
      endif()
    endforeach()
    foreach(macro_name IN LISTS defined)
      string(APPEND bad "\n${name}: #define ${macro_name} with no #undef after it")
    endforeach()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "Sources that leave a using-directive or a macro behind them:${bad}")
endif()
message(STATUS "No source leaves a using-directive or a macro behind it")
