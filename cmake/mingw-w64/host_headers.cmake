# Header-only libraries for the mingw-w64 cross build. Such a library is the same for every target, so the
# host's copy (from Debian) serves. The host's include folder itself must not reach the cross compiler (its C
# library headers would shadow mingw-w64's), so the library's own folder alone is linked into a folder of the
# build tree, and that folder is what the imported target gives its users.
#   torvel_host_headers(PACKAGE TARGET FOLDER PROBE DEBIAN)
# FOLDER: the library's folder under the host's /usr/include; PROBE: a header inside it that must exist;
# DEBIAN: the package that ships it, for the message when it is missing. Sets PACKAGE_FOUND in the caller.
set(TORVEL_HOST_INCLUDE /usr/include CACHE PATH "The host's include folder, for header-only libraries")

macro(torvel_host_headers package target folder probe debian)
  if(NOT EXISTS ${TORVEL_HOST_INCLUDE}/${folder}/${probe})
    set(${package}_FOUND FALSE)
    set(${package}_NOT_FOUND_MESSAGE "${TORVEL_HOST_INCLUDE}/${folder}/${probe} not found (Debian: ${debian})")
  else()
    set(_torvel_stage ${CMAKE_BINARY_DIR}/cross-headers)
    if(NOT EXISTS ${_torvel_stage}/${folder}/${probe})
      file(MAKE_DIRECTORY ${_torvel_stage})
      file(CREATE_LINK ${TORVEL_HOST_INCLUDE}/${folder} ${_torvel_stage}/${folder} SYMBOLIC)
    endif()
    if(NOT TARGET ${target})
      add_library(${target} INTERFACE IMPORTED)
      set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_torvel_stage})
    endif()
    set(${package}_FOUND TRUE)
  endif()
endmacro()
