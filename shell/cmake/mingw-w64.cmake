# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads
# variant, for std::thread and std::jthread). Test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The build machine's pkg-config would describe its own libraries, not Windows ones.
set(PKG_CONFIG_EXECUTABLE "" CACHE FILEPATH "" FORCE)

# Self-contained programs: no MinGW runtime DLLs to put beside them for Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(CORVANE_WINE NAMES wine wine64)
if(CORVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CORVANE_WINE}")
endif()
