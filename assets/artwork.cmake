# The pictures of VKT.exe's resources, drawn at build time with ImageMagick
# from assets/artwork/make-artwork.sh and the Tango icons (Debian package
# tango-icon-theme; sizes above 32 px from its SVG originals, through
# rsvg-convert of librsvg2-bin). Included by the Windows builds next to the
# VKT target.
find_program(VKT_CONVERT NAMES convert REQUIRED)
set(VKT_TANGO_DIR /usr/share/icons/Tango CACHE PATH "Tango icon theme folder")
if(NOT EXISTS ${VKT_TANGO_DIR}/32x32)
  message(FATAL_ERROR "Tango icons not found in ${VKT_TANGO_DIR} (apt-get install tango-icon-theme)")
endif()
find_program(VKT_RSVG NAMES rsvg-convert REQUIRED)

set(VKT_ARTWORK_DIR ${CMAKE_BINARY_DIR}/artwork)
set(VKT_ARTWORK_BITMAPS
  caption minimize close tools32 drives16 menu16 refresh
  group_filetype group_scanover group_found group_autorun group_timescan group_autoupdate group_other
  wizard_side about_banner)
# Each bitmap is drawn for 96 DPI and again for 125, 150 and 200 %.
set(VKT_ARTWORK_FILES vkt.ico update.ico logo48.png)
foreach(bitmap IN LISTS VKT_ARTWORK_BITMAPS)
  list(APPEND VKT_ARTWORK_FILES ${bitmap}.bmp ${bitmap}_125.bmp ${bitmap}_150.bmp ${bitmap}_200.bmp)
endforeach()
list(TRANSFORM VKT_ARTWORK_FILES PREPEND ${VKT_ARTWORK_DIR}/)

add_custom_command(
  OUTPUT ${VKT_ARTWORK_FILES}
  COMMAND sh ${CMAKE_SOURCE_DIR}/assets/artwork/make-artwork.sh
          ${VKT_ARTWORK_DIR} ${VKT_TANGO_DIR} ${CMAKE_SOURCE_DIR}/assets/website.txt ${VKT_CONVERT} ${VKT_RSVG}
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
