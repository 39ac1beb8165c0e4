# The release (scripts/release.py) made from the Windows build folders (and
# the Linux one, for the Debian package): its zips, checksums and version
# fields, signing with a throwaway certificate, and a second build in another
# folder that must give the same bytes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(release_env
  PYTHONDONTWRITEBYTECODE=1
  VKT_DATA_DIR=${CMAKE_BINARY_DIR}/data
  VKT_WIN64_DIR=${VKT_WIN64_DIR}
  VKT_RELEASE_WORK=${CMAKE_BINARY_DIR}/release-tests
  VKT_E2E_TEMPLATE=${VKT_E2E_TEMPLATE})
set(release_builds --win64 ${VKT_WIN64_DIR})
if(VKT_WIN32_DIR)
  list(APPEND release_env VKT_WIN32_DIR=${VKT_WIN32_DIR})
  list(APPEND release_builds --win32 ${VKT_WIN32_DIR})
endif()
if(VKT_LINUX_DIR)
  list(APPEND release_env VKT_LINUX_DIR=${VKT_LINUX_DIR})
  list(APPEND release_builds --linux ${VKT_LINUX_DIR})
endif()

foreach(group IN ITEMS ContentsTest SigningTest)
  add_test(NAME release.${group}
    COMMAND ${Python3_EXECUTABLE} -m unittest -v test_release.${group}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/release)
  set_tests_properties(release.${group} PROPERTIES
    LABELS release TIMEOUT 300 ENVIRONMENT "${release_env}")
endforeach()
# vkt-scan --version runs under Wine.
set_tests_properties(release.ContentsTest PROPERTIES FIXTURES_REQUIRED e2e_prefix)

# Two compiler jobs of its own: ctest counts them against -j.
add_test(NAME release.reproducible
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/release/reproduce.py
          ${CMAKE_BINARY_DIR}/release-tests/reproduce --data ${CMAKE_BINARY_DIR}/data ${release_builds})
set_tests_properties(release.reproducible PROPERTIES
  LABELS release TIMEOUT 900 PROCESSORS 2 ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
