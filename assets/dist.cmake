# Lays out the program folders under dist/: run by the `dist` target as
#   cmake -DSOURCE_DIR=... -DDATA_DIR=... [-DWIN64_DIR=...] [-DWIN32_DIR=...] [-DZIP=zip] -P dist.cmake
# Each folder holds VKT.exe and the console scanner vkt-scan.exe of one
# Windows build and the data files; the 32-bit folder, the program as
# shipped, is also zipped.
set(data_files VKT.dat Process.ini beep.wav Help.chm)
set(programs VKT.exe vkt-scan.exe)
set(zip_name Vekturon-2003-Build-1.2-win32.zip)

if(NOT WIN64_DIR AND NOT WIN32_DIR)
  message(FATAL_ERROR "dist: set VKT_WIN64_DIR and/or VKT_WIN32_DIR to the Windows build folders")
endif()

function(lay_out folder build_dir)
  set(target ${SOURCE_DIR}/dist/${folder})
  set(exes ${build_dir}/src/main/VKT.exe ${build_dir}/src/cli/vkt-scan.exe)
  foreach(exe IN LISTS exes)
    if(NOT EXISTS ${exe})
      message(FATAL_ERROR "dist: ${exe} is missing; build it first (cmake --build ${build_dir})")
    endif()
  endforeach()
  # Files the program writes there when it runs (Option.ini, scan.log) stay.
  file(MAKE_DIRECTORY ${target})
  file(COPY ${exes} DESTINATION ${target})
  foreach(name IN LISTS data_files)
    file(COPY ${DATA_DIR}/${name} DESTINATION ${target})
  endforeach()
  string(JOIN ", " listed ${programs} ${data_files})
  message(STATUS "dist/${folder}: ${listed}")
endfunction()

if(WIN64_DIR)
  lay_out(win64 ${WIN64_DIR})
endif()
if(WIN32_DIR)
  lay_out(win32 ${WIN32_DIR})
  if(NOT ZIP)
    message(FATAL_ERROR "dist: zip is needed for ${zip_name} (apt-get install zip)")
  endif()
  # The archive unpacks into a folder of its own, not into the user's.
  set(stage ${SOURCE_DIR}/dist/zip-stage)
  file(REMOVE_RECURSE ${stage} ${SOURCE_DIR}/dist/${zip_name})
  # Only the shipped files: not what a run in dist/win32 may have left.
  file(MAKE_DIRECTORY ${stage}/Vekturon)
  foreach(name IN ITEMS ${programs} ${data_files})
    file(COPY ${SOURCE_DIR}/dist/win32/${name} DESTINATION ${stage}/Vekturon)
  endforeach()
  execute_process(COMMAND ${ZIP} -q -X -r ${SOURCE_DIR}/dist/${zip_name} Vekturon
                  WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
  file(REMOVE_RECURSE ${stage})
  if(failed)
    message(FATAL_ERROR "dist: zip failed")
  endif()
  message(STATUS "dist/${zip_name}")
endif()
