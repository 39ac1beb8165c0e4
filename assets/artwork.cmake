# The pictures of VKT.exe's resources, drawn at build time with ImageMagick
# from assets/artwork/make-artwork.sh and the Tango icons (Debian package
# tango-icon-theme). Included by the Windows builds next to the VKT target.
find_program(VKT_CONVERT NAMES convert REQUIRED)
set(VKT_TANGO_DIR /usr/share/icons/Tango CACHE PATH "Tango icon theme folder")
if(NOT EXISTS ${VKT_TANGO_DIR}/32x32)
  message(FATAL_ERROR "Tango icons not found in ${VKT_TANGO_DIR} (apt-get install tango-icon-theme)")
endif()

set(VKT_ARTWORK_DIR ${CMAKE_BINARY_DIR}/artwork)
set(VKT_ARTWORK_FILES
  vkt.ico update.ico logo48.png
  caption.bmp minimize.bmp close.bmp
  tools32.bmp drives16.bmp menu16.bmp refresh.bmp
  drives16_125.bmp drives16_150.bmp drives16_200.bmp menu16_125.bmp menu16_150.bmp menu16_200.bmp
  refresh_125.bmp refresh_150.bmp refresh_200.bmp
  group_filetype.bmp group_scanover.bmp group_found.bmp group_autorun.bmp
  group_timescan.bmp group_autoupdate.bmp group_other.bmp
  wizard_side.bmp about_banner.bmp)
list(TRANSFORM VKT_ARTWORK_FILES PREPEND ${VKT_ARTWORK_DIR}/)

add_custom_command(
  OUTPUT ${VKT_ARTWORK_FILES}
  COMMAND sh ${CMAKE_SOURCE_DIR}/assets/artwork/make-artwork.sh
          ${VKT_ARTWORK_DIR} ${VKT_TANGO_DIR} ${CMAKE_SOURCE_DIR}/assets/website.txt ${VKT_CONVERT}
  DEPENDS ${CMAKE_SOURCE_DIR}/assets/artwork/make-artwork.sh ${CMAKE_SOURCE_DIR}/assets/website.txt
  COMMENT "Drawing the artwork"
  VERBATIM)
add_custom_target(vkt_artwork DEPENDS ${VKT_ARTWORK_FILES})

# Both programs carry the program icon and the version resource; windres
# finds the pictures, the manifest and VersionInfo.rc through these folders.
foreach(program IN ITEMS VKT vkt-scan)
  if(TARGET ${program})
    set_source_files_properties(${CMAKE_SOURCE_DIR}/assets/${program}.rc TARGET_DIRECTORY ${program}
      PROPERTIES
      OBJECT_DEPENDS "${VKT_ARTWORK_FILES};${CMAKE_SOURCE_DIR}/assets/VKT.manifest;${CMAKE_SOURCE_DIR}/assets/VersionInfo.rc"
      INCLUDE_DIRECTORIES "${VKT_ARTWORK_DIR};${CMAKE_SOURCE_DIR}/assets")
    add_dependencies(${program} vkt_artwork)
  endif()
endforeach()
