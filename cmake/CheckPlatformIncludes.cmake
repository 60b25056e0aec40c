# Fails when a source outside platform/ includes a header of the libraries
# that only the platform layer may use (Qt, SDL, FreeType, fontconfig,
# iconv, SDL, Ogg Vorbis, POSIX, X11, libjpeg and libpng). Run by CTest as a test.
set(engine_dirs kernel secure storage pixel graphics sprite sound scenario
                director game screens)
set(pattern "#[ \t]*include[ \t]*[<\"](Q[A-Za-z]+|Qt[A-Za-z]*/.*|SDL.*|ft2build\\.h|freetype/.*|fontconfig/.*|iconv\\.h|unistd\\.h|dlfcn\\.h|fcntl\\.h|pthread\\.h|sys/.*|X11/.*|GL/.*|jpeglib\\.h|jerror\\.h|jconfig\\.h|jmorecfg\\.h|png\\.h|pngconf\\.h|libpng[0-9]*/.*|zlib\\.h|vorbis/.*|ogg/.*)[>\"]")
set(bad "")
foreach(dir IN LISTS engine_dirs)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.cpp)
  foreach(f IN LISTS files)
    file(STRINGS ${f} lines REGEX "${pattern}")
    if(lines)
      list(APPEND bad "${f}: ${lines}")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" text)
  message(FATAL_ERROR "Platform headers included outside platform/:\n${text}")
endif()
message(STATUS "Only platform/ includes platform headers")
