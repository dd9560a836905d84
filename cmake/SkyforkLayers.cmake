# Layers: each a static library that sees only its own headers and those of
# the layers it names below it, so an include that runs upward fails to
# compile. Include probes (tests/unit/layers_test.sh) prove it: each compiles
# one include with exactly the include paths a layer's own sources get.

# skyfork_layer(NAME SOURCES ... [USES lower layers ...])
# A layer of the effect: its sources in NAME/, included as "NAME/header.h"
# through an include root that holds a link to its own folder alone; its
# dependencies are PRIVATE, as the plug-in exposes no header.
function(skyfork_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;USES" ${ARGN})
  set(root ${CMAKE_CURRENT_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${name})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${name} ${root}/${name} SYMBOLIC)
  endif()
  set(target skyfork_${name})
  add_library(${target} STATIC)
  foreach(source ${ARG_SOURCES})
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${name}/${source})
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC skyfork_host_api)
  foreach(lower ${ARG_USES})
    target_link_libraries(${target} PRIVATE skyfork_${lower})
  endforeach()
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# skyfork_host_layer(NAME TARGET target SOURCES ... [USES targets ...]
#                    [HIDES targets ...] [LIBS outside libraries ...])
# A layer of the host library: its sources in NAME/, its public headers in
# NAME/include/skyfork/standalone/ and its private ones beside the sources.
# The layers it USES are part of its interface (its headers include theirs);
# those it HIDES it builds on without showing them to whoever links it, as
# the public API hides the plug-in hosting from front-ends.
function(skyfork_host_layer name)
  cmake_parse_arguments(ARG "" "TARGET" "SOURCES;USES;HIDES;LIBS" ${ARGN})
  add_library(${ARG_TARGET} STATIC)
  foreach(source ${ARG_SOURCES})
    target_sources(${ARG_TARGET} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${name}/${source})
  endforeach()
  target_include_directories(${ARG_TARGET}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/${name}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  target_link_libraries(${ARG_TARGET} PUBLIC skyfork_host_api ${ARG_USES} ${ARG_LIBS} PRIVATE ${ARG_HIDES})
endfunction()

# skyfork_layer_probes(PROBES "target:header:hidden|visible" ...)
# Each probe compiles `#include "header"` with the include paths of the
# target's own sources; "hidden" ones must fail, "visible" ones build. Every
# call adds to the list the test reads, layer_probes.txt in the build root.
function(skyfork_layer_probes)
  cmake_parse_arguments(ARG "" "" "PROBES" ${ARGN})
  foreach(probe ${ARG_PROBES})
    string(REPLACE ":" ";" parts ${probe})
    list(GET parts 0 layer)
    list(GET parts 1 header)
    list(GET parts 2 kind)
    string(MAKE_C_IDENTIFIER "${layer}_${header}" id)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/probes/${id}.cpp)
    file(WRITE ${source}.in "#include \"${header}\"\n")
    configure_file(${source}.in ${source} COPYONLY)
    add_library(skyfork_probe_${id} OBJECT EXCLUDE_FROM_ALL ${source})
    # The probe sees exactly what the layer's own sources see.
    target_include_directories(skyfork_probe_${id} PRIVATE $<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>)
    target_compile_definitions(skyfork_probe_${id} PRIVATE $<TARGET_PROPERTY:${layer},COMPILE_DEFINITIONS>)
    set_property(GLOBAL APPEND PROPERTY SKYFORK_LAYER_PROBE_LINES "skyfork_probe_${id} ${kind} ${header}")
  endforeach()
  get_property(lines GLOBAL PROPERTY SKYFORK_LAYER_PROBE_LINES)
  list(JOIN lines "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/layer_probes.txt "${text}\n")
endfunction()
