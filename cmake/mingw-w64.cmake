# Cross-building Zwingel for 64-bit Windows with Debian's mingw-w64 (posix threads, for
# std::thread), and running its tests under Wine. Use: cmake -DCMAKE_TOOLCHAIN_FILE=<this file>.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

# Debian has no libdeflate, ISA-L or libarchive for mingw-w64: scripts/build-windows-libs.sh builds
# them from Debian's source packages into the build folder's third_party/prefix, searched like a
# sysroot.
set(ZWINGEL_WINDOWS_LIBS ${CMAKE_BINARY_DIR}/third_party/prefix
    CACHE PATH "libdeflate, ISA-L and libarchive built for Windows (scripts/build-windows-libs.sh)")
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${ZWINGEL_WINDOWS_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows has no zlib1.dll: zlib goes into each program. -static does the same for the C and C++
# runtimes and winpthread, so an .exe or .dll needs nothing but Windows' own DLLs beside it.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# The 64-bit Wine loader itself (Debian keeps it out of PATH; `wine` is only a wrapper script).
find_program(ZWINGEL_WINE_LOADER NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(ZWINGEL_WINE_LOADER NAMES wine64 wine)
if(ZWINGEL_WINE_LOADER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZWINGEL_WINE_LOADER})
endif()
