# The header-only libraries of the build machine for the Windows build:
# nlohmann-json and CLI11 as Debian installs them, under its /usr/include.
# That folder also holds glibc's headers, which must never come before
# mingw-w64's own, so the compiler is shown only the two libraries' folders,
# linked into a folder of this build tree.
set(host_headers ${PROJECT_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})

# name: the folder that holds the library's headers; probe: a header in it.
function(marnoscope_host_header_library target name probe)
  string(MAKE_C_IDENTIFIER "MARNOSCOPE_HOST_${name}_INCLUDE_DIR" var)
  string(TOUPPER ${var} var)
  find_path(${var} ${name}/${probe}
    PATHS /usr/include /usr/local/include
    NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH
    DOC "Folder of the build machine that holds ${name}/ (header-only, for the Windows build)")
  if(NOT ${var})
    message(FATAL_ERROR "${name}/${probe} not found on the build machine: "
                        "install it (scripts/install-deps.sh) or set ${var}")
  endif()
  set(link ${host_headers}/${name})
  if(IS_SYMLINK ${link} OR EXISTS ${link})
    file(REMOVE ${link})
  endif()
  file(CREATE_LINK ${${var}}/${name} ${link} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_headers})
endfunction()

marnoscope_host_header_library(nlohmann_json::nlohmann_json nlohmann json.hpp)
marnoscope_host_header_library(CLI11::CLI11 CLI CLI.hpp)
