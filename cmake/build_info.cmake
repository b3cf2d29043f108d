# The build description in the start-up log line: profile, OS family, architecture,
# version, and when the program was built.
string(TOLOWER "${CMAKE_BUILD_TYPE}" TAVRIN_BUILD_PROFILE)
if(TAVRIN_BUILD_PROFILE STREQUAL "relwithdebinfo" OR TAVRIN_BUILD_PROFILE STREQUAL "minsizerel")
  set(TAVRIN_BUILD_PROFILE "release")
endif()
if(UNIX)
  set(TAVRIN_OS_FAMILY "unix")
else()
  set(TAVRIN_OS_FAMILY "windows")
endif()
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" TAVRIN_ARCH)
if(TAVRIN_ARCH STREQUAL "amd64")
  set(TAVRIN_ARCH "x86_64")
elseif(TAVRIN_ARCH STREQUAL "arm64")
  set(TAVRIN_ARCH "aarch64")
endif()
set(TAVRIN_BUILD_TARGET "${TAVRIN_BUILD_PROFILE}-${TAVRIN_OS_FAMILY}-${TAVRIN_ARCH}")
# Written only when its text changes, so a new configure rebuilds nothing.
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_info.h.in ${CMAKE_BINARY_DIR}/generated/build_info.h @ONLY)

# tavrin_build_time(<program>): gives the program "build_time.h" with the time it was
# built. The time is taken again only when the program's own sources or one of our
# libraries it links changes, so a build with nothing changed does nothing.
function(tavrin_build_time program)
  set(libraries "")
  set(pending ${program})
  while(pending)
    list(POP_FRONT pending target)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(linked ${target} ${property})
      if(NOT linked)
        continue()
      endif()
      foreach(item ${linked})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        if(NOT TARGET ${item} OR item IN_LIST libraries)
          continue()
        endif()
        get_target_property(imported ${item} IMPORTED)
        get_target_property(type ${item} TYPE)
        if(NOT imported AND type MATCHES "^(STATIC|SHARED|INTERFACE)_LIBRARY$")
          list(APPEND libraries ${item})
          list(APPEND pending ${item})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(built_files "")
  foreach(library ${libraries})
    get_target_property(type ${library} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND built_files ${library})
    endif()
  endforeach()
  get_target_property(sources ${program} SOURCES)

  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${program}_build_time")
  add_custom_command(
    OUTPUT "${dir}/build_time.h"
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${dir}/build_time.h -P ${CMAKE_SOURCE_DIR}/cmake/write_build_time.cmake
    DEPENDS ${built_files} ${sources} ${CMAKE_SOURCE_DIR}/cmake/write_build_time.cmake
    COMMENT "Stamping the build time of ${program}"
    VERBATIM)
  target_sources(${program} PRIVATE "${dir}/build_time.h")
  target_include_directories(${program} PRIVATE "${dir}")
endfunction()
