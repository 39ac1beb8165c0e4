# The Debian package, made from the programs-only build in VKT_LINUX_DIR and
# unpacked with dpkg -x; the tests that start the real vkt-scan as a process
# run once more against the unpacked program (the in-process tests would
# only repeat themselves). Included where cli_tests is defined.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VKT_DEB_WORK ${CMAKE_BINARY_DIR}/deb-tests)
add_test(NAME deb.unpack
  COMMAND sh -c "rm -rf \"$0\" && mkdir -p \"$0/out\" && \"$1\" \"$2\" \"$3\" \"$0/out\" && dpkg -x \"$0/out/vekturon_1.2_amd64.deb\" \"$0/root\""
          ${VKT_DEB_WORK} ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/deb.py ${VKT_LINUX_DIR})
set_tests_properties(deb.unpack PROPERTIES
  FIXTURES_SETUP deb_unpacked LABELS release TIMEOUT 120 ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")

# (Suites whose every test starts the program, and the single such tests of
# mixed suites.)
set(process_tests
  PeersTest.*
  HostileFilesTest.SpecialFilesInAWalkAreNeverOpenedAndTheScanEnds
  HostileFilesTest.ANamedSpecialFileIsAnErrorAndTheOtherPathsAreScanned
  HostileFilesTest.StandardInputIsReadAsAStreamOnlyThroughTheDash
  LogAttackTest.*
  CliNamesTest.JsonPathsGiveTheExactNameBackToPython
  CliWatchProgram.*)
list(JOIN process_tests ":" process_filter)
gtest_discover_tests(cli_tests TEST_PREFIX "deb.cli." TEST_FILTER "${process_filter}"
  DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS deb FIXTURES_REQUIRED deb_unpacked
  ENVIRONMENT "VKT_SCAN_PROGRAM=${VKT_DEB_WORK}/root/usr/bin/vkt-scan")

# The package itself: its files, fields and manual pages, lintian, and the
# unpacked program finding its own library.
add_test(NAME release.PackageTest
  COMMAND ${Python3_EXECUTABLE} -m unittest -v test_package
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/release)
set_tests_properties(release.PackageTest PROPERTIES
  LABELS release TIMEOUT 300 FIXTURES_REQUIRED deb_unpacked
  ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;VKT_DEB_WORK=${VKT_DEB_WORK};VKT_LINUX_DIR=${VKT_LINUX_DIR}")
