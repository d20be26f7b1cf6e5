# nlohmann-json for the mingw-w64 cross build: the host's headers (Debian nlohmann-json3-dev), see
# host_headers.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/host_headers.cmake)
torvel_host_headers(nlohmann_json nlohmann_json::nlohmann_json nlohmann json.hpp nlohmann-json3-dev)
