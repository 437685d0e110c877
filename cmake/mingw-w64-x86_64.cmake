# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix-threads variant, so that
# std::thread and std::async work) and a static runtime: the programs are single .exe files.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PARCELLON_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PARCELLON_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PARCELLON_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PARCELLON_MINGW_PREFIX}-windres)

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${PARCELLON_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in: nothing beside the .exe but the system's DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine (the preset gives it a private prefix).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(PARCELLON_WINE NAMES wine)
    if(PARCELLON_WINE)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${PARCELLON_WINE})
    endif()
endif()
