# Windows resources need the resource compiler.
if(WIN32)
  enable_language(RC)
endif()

# korlix_windows_program(TARGET NAME DESCRIPTION)
# For a Windows exe: wmain, a runtime linked in so that it runs with no DLL
# beside it, and resources: a manifest that declares long paths and the
# Windows versions it runs on, and the version information that Explorer's
# Properties show.
function(korlix_windows_program target name description)
  if(NOT WIN32)
    return()
  endif()
  set(KORLIX_PROGRAM_NAME "${name}")
  set(KORLIX_PROGRAM_DESCRIPTION "${description}")
  set(KORLIX_MANIFEST "${PROJECT_SOURCE_DIR}/cmake/program.manifest")
  set(resources "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/program_resources.rc.in" "${resources}" @ONLY)
  target_sources(${target} PRIVATE "${resources}")
  set_property(SOURCE "${resources}" APPEND PROPERTY OBJECT_DEPENDS "${KORLIX_MANIFEST}")
  if(NOT MSVC)
    target_link_options(${target} PRIVATE -municode -static $<$<CONFIG:Release>:-s>)
  endif()
endfunction()
