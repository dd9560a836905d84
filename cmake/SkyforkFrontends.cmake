# Front-ends depend on the host library, never on each other (the one
# allowed use is named): tests/unit/frontends_test.sh checks every
# front-end target's link closure and every header its objects were
# compiled from against frontends.txt, which this module writes.

# skyfork_frontend(NAME TARGETS target... [USES front-end...] [EXPECT_VIOLATION])
# Registers the targets built from the calling folder as front-end NAME.
# USES names the front-ends it may build on (the command serves the
# preview page). EXPECT_VIOLATION marks the test's own probe, which must
# be reported.
function(skyfork_frontend name)
  cmake_parse_arguments(ARG "EXPECT_VIOLATION" "" "TARGETS;USES" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY SKYFORK_FRONTENDS ${name})
  set_property(GLOBAL PROPERTY SKYFORK_FRONTEND_${name}_TARGETS ${ARG_TARGETS})
  set_property(GLOBAL PROPERTY SKYFORK_FRONTEND_${name}_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY SKYFORK_FRONTEND_${name}_USES ${ARG_USES})
  set_property(GLOBAL PROPERTY SKYFORK_FRONTEND_${name}_PROBE ${ARG_EXPECT_VIOLATION})
endfunction()

# The targets of this project that target links, directly or through others.
function(skyfork_link_closure target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo current)
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(type ${current} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link ${links})
      # $<LINK_ONLY:x> and the like: the target inside.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" link "${link}")
      if(TARGET ${link})
        get_target_property(aliased ${link} ALIASED_TARGET)
        if(aliased)
          set(link ${aliased})
        endif()
        list(APPEND todo ${link})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Writes frontends.txt in the build root, once every target exists:
#   frontend NAME FOLDER probe|real USES...
#   target NAME TARGET OBJECT_FOLDER LINKED...
function(skyfork_write_frontends)
  get_property(names GLOBAL PROPERTY SKYFORK_FRONTENDS)
  set(lines)
  foreach(name ${names})
    get_property(folder GLOBAL PROPERTY SKYFORK_FRONTEND_${name}_FOLDER)
    get_property(uses GLOBAL PROPERTY SKYFORK_FRONTEND_${name}_USES)
    get_property(probe GLOBAL PROPERTY SKYFORK_FRONTEND_${name}_PROBE)
    set(kind real)
    if(probe)
      set(kind probe)
    endif()
    list(JOIN uses " " uses_text)
    list(APPEND lines "frontend ${name} ${folder}/ ${kind} ${uses_text}")
    get_property(targets GLOBAL PROPERTY SKYFORK_FRONTEND_${name}_TARGETS)
    foreach(target ${targets})
      if(NOT TARGET ${target})
        continue()
      endif()
      skyfork_link_closure(${target} linked)
      get_target_property(binary ${target} BINARY_DIR)
      list(JOIN linked " " linked_text)
      list(APPEND lines "target ${name} ${target} ${binary}/CMakeFiles/${target}.dir/ ${linked_text}")
    endforeach()
  endforeach()
  list(JOIN lines "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/frontends.txt "${text}\n")
endfunction()

# skyfork_host_module(TARGET EXPORTS map OUTPUT_DIR dir)
# A plug-in module another program loads (GStreamer, OBS): the host library
# linked inside and hidden, only the host's entry points exported (the
# version script `map`), nothing left undefined, the effect built with it,
# and the front-end API the only part of the host library it can include.
function(skyfork_host_module target)
  cmake_parse_arguments(ARG "" "EXPORTS;OUTPUT_DIR" "" ${ARGN})
  target_link_libraries(${target} PRIVATE skyfork_standalone)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${ARG_EXPORTS})
  # The host library inside must not clash with the symbols of the host or
  # of its other plug-ins in the same process.
  target_link_options(${target} PRIVATE -Wl,--version-script=${ARG_EXPORTS} -Wl,--no-undefined)
  add_dependencies(${target} skyfork_plugin)
  if(BUILD_TESTING)
    skyfork_layer_probes(PROBES "${target}:skyfork/standalone/host.h:hidden")
  endif()
endfunction()
