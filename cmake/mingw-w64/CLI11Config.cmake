# CLI11 for the mingw-w64 cross build. The library is headers only, so the host's copy (Debian libcli11-dev,
# /usr/include/CLI) serves every target. The host's include folder itself must not reach the cross compiler
# (its C library headers would shadow mingw-w64's), so the CLI folder alone is linked into a folder of the
# build tree, and that folder is what the target gives its users.
set(TORVEL_HOST_CLI11_INCLUDE /usr/include CACHE PATH "Folder holding the host's CLI/CLI.hpp")
if(NOT EXISTS ${TORVEL_HOST_CLI11_INCLUDE}/CLI/CLI.hpp)
  set(CLI11_FOUND FALSE)
  set(CLI11_NOT_FOUND_MESSAGE "${TORVEL_HOST_CLI11_INCLUDE}/CLI/CLI.hpp not found (Debian: libcli11-dev)")
  return()
endif()

set(_torvel_cli11_stage ${CMAKE_BINARY_DIR}/cross-headers)
if(NOT EXISTS ${_torvel_cli11_stage}/CLI/CLI.hpp)
  file(MAKE_DIRECTORY ${_torvel_cli11_stage})
  file(CREATE_LINK ${TORVEL_HOST_CLI11_INCLUDE}/CLI ${_torvel_cli11_stage}/CLI SYMBOLIC)
endif()

if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_torvel_cli11_stage})
endif()
set(CLI11_FOUND TRUE)
