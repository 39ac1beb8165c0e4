# The Win32 backend's differential tests: the widget gallery of the x86_64
# build under Wine on a private display (needs the e2e prefix template).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME ui-win32.gallery
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/ui-win32/gallery_test.py -v
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/ui-win32)
set_tests_properties(ui-win32.gallery PROPERTIES
  FIXTURES_REQUIRED e2e_prefix LABELS e2e TIMEOUT 600
  ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;VKT_WIN64_DIR=${VKT_WIN64_DIR};VKT_GALLERY=${VKT_WIN64_DIR}/tests/ui-win32/vkt_gallery.exe;VKT_E2E_TEMPLATE=${VKT_E2E_TEMPLATE};VKT_UI_WIN32_WORK=${CMAKE_BINARY_DIR}/ui-win32-work")
