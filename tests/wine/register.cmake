# Wine tests of the file and settings services, registered by the native
# build when VKT_WIN64_DIR names the x86_64 build that made vkt_probe.exe.
add_executable(vkt_probe_native
  ${CMAKE_SOURCE_DIR}/tests/wine/probe.cpp
  ${CMAKE_SOURCE_DIR}/tests/wine/probe_posix.cpp)
target_include_directories(vkt_probe_native PRIVATE ${CMAKE_SOURCE_DIR}/tests/wine ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(vkt_probe_native PRIVATE ${VKT_WARNINGS})
target_link_libraries(vkt_probe_native PRIVATE vkt_os)

set(vkt_probe_compare ${CMAKE_SOURCE_DIR}/tests/wine/compare.sh)
set(vkt_probe_wine ${CMAKE_SOURCE_DIR}/tests/e2e/run-wine.sh)
set(vkt_probe_exe ${VKT_WIN64_DIR}/tests/wine/vkt_probe.exe)

# The profile functions and our reader must give the same answers.
add_test(NAME wine.ini_differential
  COMMAND sh ${vkt_probe_compare} ${vkt_probe_wine} ${vkt_probe_exe} $<TARGET_FILE:vkt_probe_native> ini)
# The searches agree on long names; Windows also matches short 8.3 names,
# and Wine reads "*." as "*". Those differences are written down, not copied.
add_test(NAME wine.search_differential
  COMMAND sh ${vkt_probe_compare} ${vkt_probe_wine} ${vkt_probe_exe} $<TARGET_FILE:vkt_probe_native> search
          ${CMAKE_SOURCE_DIR}/tests/wine/search.expected-diff)
# The signature cases check their own answers on each system.
add_test(NAME wine.signature_check COMMAND bash ${vkt_probe_wine} ${vkt_probe_exe} signature)
add_test(NAME wine.signature_check_native COMMAND $<TARGET_FILE:vkt_probe_native> signature)
set_tests_properties(wine.ini_differential wine.search_differential wine.signature_check
  PROPERTIES TIMEOUT 300)
# Every name a Windows folder can hold is walked, checked and deleted
# through the wide calls (what Wine cannot make is printed, not failed).
add_test(NAME wine.every_name_reached COMMAND bash ${vkt_probe_wine} ${VKT_WIN64_DIR}/tests/wine/vkt_names.exe)
set_tests_properties(wine.every_name_reached PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED e2e_prefix)
# The real-System32 switch: resolved at run time in the 32-bit program only.
if(VKT_WIN32_DIR)
  add_test(NAME wine.wow64_switch_only_in_32_bit COMMAND sh ${CMAKE_SOURCE_DIR}/tests/wine/wow64_switch.sh
           ${VKT_WIN64_DIR}/src/main/VKT.exe ${VKT_WIN32_DIR}/src/main/VKT.exe)
else()
  add_test(NAME wine.wow64_switch_only_in_32_bit COMMAND sh ${CMAKE_SOURCE_DIR}/tests/wine/wow64_switch.sh
           ${VKT_WIN64_DIR}/src/main/VKT.exe)
endif()
# One listing per folder finds what the two searches found, in their order
# (short 8.3 names and non-ASCII names included).
add_test(NAME wine.listing_differential COMMAND bash ${vkt_probe_wine} ${vkt_probe_exe} listing)
add_test(NAME wine.listing_differential_native COMMAND $<TARGET_FILE:vkt_probe_native> listing)
set_tests_properties(wine.listing_differential PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED e2e_prefix)
# --restore refuses every record path that is not a plain drive-letter path,
# with its reason, and creates nothing.
add_test(NAME wine.restore_path_forms
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/wine/restore_paths.sh ${vkt_probe_wine} ${VKT_WIN64_DIR}/src/cli/vkt-scan.exe)
# The quarantine folder's protected access list reads back as built.
add_test(NAME wine.quarantine_access_list COMMAND bash ${vkt_probe_wine} ${VKT_WIN64_DIR}/tests/wine/vkt_security.exe)
set_tests_properties(wine.restore_path_forms wine.quarantine_access_list PROPERTIES TIMEOUT 300 FIXTURES_REQUIRED e2e_prefix)
