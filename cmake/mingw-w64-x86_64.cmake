# Cross-building the Windows programs (torvel-cli.exe and the layers below it) on Debian with mingw-w64:
#   cmake -S . -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# scripts/build-windows.sh does this. Debian: g++-mingw-w64-x86-64 (scripts/install-deps.sh --windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TORVEL_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix thread model: the programs use std::thread and std::mutex, which GCC 12's win32 model lacks.
find_program(CMAKE_C_COMPILER NAMES ${TORVEL_MINGW_TRIPLE}-gcc-posix ${TORVEL_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TORVEL_MINGW_TRIPLE}-g++-posix ${TORVEL_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TORVEL_MINGW_TRIPLE}-windres)

# Headers and libraries come from the mingw-w64 tree only, never from the host's /usr/include or /usr/lib;
# programs the build runs (cmake, ninja) are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${TORVEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: no libgcc, libstdc++ or winpthread DLL has to travel with it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CLI11 is header-only and the same for every target: its package config here makes its headers, and only
# them, visible to the cross build (see mingw-w64/CLI11Config.cmake).
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-w64 CACHE PATH "CLI11 for the cross build: host headers only")
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/mingw-w64 CACHE PATH "nlohmann-json for the cross build: host headers only")
