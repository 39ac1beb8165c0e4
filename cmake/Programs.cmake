# The build users run on Linux: vkt-scan, vkt-lib, VKT.dat and the man pages,
# hardened and optimised as Debian builds its packages, and nothing that
# needs more than a C++ compiler, CMake and Ninja (no test framework, no
# artwork, no Windows data files unless VKT_WINDOWS_DATA asks for them).
#
#   cmake -S . -B build/release -G Ninja -DVKT_PROGRAMS_ONLY=ON
#   cmake --build build/release
#   cmake --install build/release            (or --prefix DIR; --strip)
if(WIN32)
  message(FATAL_ERROR "VKT_PROGRAMS_ONLY builds the Linux programs; the Windows builds use the mingw toolchain files")
endif()
option(VKT_WINDOWS_DATA "Also make the data files of the Windows program folder (needs the test dependencies)" OFF)

# dpkg-buildflags with hardening=+all on Debian 12: -O2, fortify, stack
# protector, format checks; PIE, relro and immediate binding. A build type,
# when one is given, comes before these on the command line, so -O2 stays.
add_compile_options(-g -O2 -fstack-protector-strong -Wformat -Werror=format-security
                    -D_FORTIFY_SOURCE=2 -fPIE)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
  add_compile_options(-fcf-protection -fstack-clash-protection)
endif()
add_link_options(-pie -Wl,-z,relro -Wl,-z,now)
# The same commit gives the same programs in any folder: no source or build
# folder in a file (the build folder's map last: it may lie inside the
# source folder, and the compilers take the last map that matches). The
# build folder's map has no final slash, so that it covers the folder
# itself, which the debug information names as the compiler's folder (and
# the build ID, kept after stripping, is a hash over it).
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/= -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

# The programs and VKT.dat side by side in the build folder, so that the
# built vkt-scan finds its library as an installed one does.
if(NOT CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endif()

vkt_program_libs("" src/os/posix "")
add_subdirectory(${PROJECT_SOURCE_DIR}/src/cli ${PROJECT_BINARY_DIR}/src/cli)
add_subdirectory(${PROJECT_SOURCE_DIR}/tools ${PROJECT_BINARY_DIR}/tools)
add_subdirectory(${PROJECT_SOURCE_DIR}/docs/man ${PROJECT_BINARY_DIR}/man)

set(VKT_LIBRARY_FILE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/VKT.dat)
add_custom_command(
  OUTPUT ${VKT_LIBRARY_FILE}
  COMMAND vkt-lib build ${PROJECT_SOURCE_DIR}/assets/library.txt ${VKT_LIBRARY_FILE}
  DEPENDS vkt-lib ${PROJECT_SOURCE_DIR}/assets/library.txt
  COMMENT "Building VKT.dat from library.txt"
  VERBATIM)
add_custom_target(vkt_library ALL DEPENDS ${VKT_LIBRARY_FILE})

if(VKT_WINDOWS_DATA)
  add_subdirectory(${PROJECT_SOURCE_DIR}/assets ${PROJECT_BINARY_DIR}/assets)
endif()

# The layout of a Linux system: the library where the program looks for it
# (../share/vekturon/ from the program's own folder), the examples for the
# service beside the other documents.
include(GNUInstallDirs)
install(TARGETS vkt-scan vkt-lib RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VKT_LIBRARY_FILE} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/vekturon)
install(FILES ${PROJECT_SOURCE_DIR}/docs/examples/vkt-watch.service
              ${PROJECT_SOURCE_DIR}/docs/examples/logrotate
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vekturon/examples)
