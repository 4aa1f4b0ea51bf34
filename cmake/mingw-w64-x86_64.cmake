# Cross-building the Windows programs on Debian with mingw-w64 (64-bit only:
# these machines cannot run 32-bit x86 code, so a 32-bit build could not be
# tested here). The -posix compilers: the win32 thread model has no
# std::thread or std::mutex, and GoogleTest needs them. Everything is linked
# statically, so the programs import only the system's own DLLs. Tests run
# under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUIRANDEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUIRANDEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUIRANDEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUIRANDEL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUIRANDEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The programs users copy carry no symbols.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
# zlib from libz-mingw-w64-dev, linked in rather than as zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
# Test lists are read from the programs when the tests run, under wine.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

find_program(QUIRANDEL_WINE wine)
if(QUIRANDEL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QUIRANDEL_WINE})
endif()
