# CLI11 for the mingw-w64 cross build: the host's headers (Debian libcli11-dev), see host_headers.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/host_headers.cmake)
torvel_host_headers(CLI11 CLI11::CLI11 CLI CLI.hpp libcli11-dev)
