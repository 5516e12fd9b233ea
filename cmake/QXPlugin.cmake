# qx_add_plugin(NAME <Name> SOURCES <files...> [RESOURCES <files...>] [LIBS <targets...>]
#               [RESOURCE_DEPENDS <targets...>] [BUNDLE_DIR <dir>] [EDITOR [EDITOR_ARGS <args...>]]
#               [CHECK_EXEMPT <check names...>])
#
# Builds the plug-in module <Name> as a VST3 bundle:
#   ${CMAKE_BINARY_DIR}/vst3/<Name>.vst3/Contents/x86_64-linux/<Name>.so
#   ${CMAKE_BINARY_DIR}/vst3/<Name>.vst3/Contents/Resources/<each resource file>
# (BUNDLE_DIR replaces ${CMAKE_BINARY_DIR}/vst3 for modules that are not to be installed,
# such as test fixtures). The bundle's folder is the target property QX_BUNDLE_DIR.
# Resources are copied at build time, so generated files work: give their full path in
# the build tree and the target or custom command that makes them (RESOURCE_DEPENDS or
# an OUTPUT of add_custom_command in the same directory).
# The module exports only its entry points. When the test host exists, its checks are
# registered as the tests conformance_<Name> and vst2_<Name>, and for a module with an
# EDITOR, editor_<Name> and editor_handback_<Name> under Xvfb (the second with a host that
# hands every edit straight back to the controller); EDITOR_ARGS are added to both runs.
# CHECK_EXEMPT names checks of the check and vst2 modes (by their full name, as the test
# host prints them) that the plug-in's own design cannot meet, such as output that depends
# on the host's block size in a plug-in that works per block: they still run and print, but
# do not fail the test. "<check name>:<ids>" (ids such as 111-116 or 101,103-105) exempts
# the check only where every failure it reports is one of those parameters': a failure on
# any other parameter, or one that names none, still fails. Give the reason in a comment
# next to the call.
set(QX_PLUGIN_EXPORTS GetPluginFactory ModuleEntry ModuleExit InitDll ExitDll VSTPluginMain MAIN)
set(QX_PLUGIN_VERSION_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/qx_module.map)

# Bundles whose tests are registered at the end of configuration, once every target
# (the test host among them) is known.
set_property(GLOBAL PROPERTY QX_PLUGINS "")

function(qx_add_plugin)
  cmake_parse_arguments(ARG "EDITOR" "NAME;BUNDLE_DIR"
    "SOURCES;RESOURCES;LIBS;RESOURCE_DEPENDS;CHECK_EXEMPT;EDITOR_ARGS" ${ARGN})
  if(NOT ARG_NAME)
    message(FATAL_ERROR "qx_add_plugin: NAME is required")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "qx_add_plugin(${ARG_NAME}): SOURCES is required")
  endif()
  set(name ${ARG_NAME})
  if(NOT ARG_BUNDLE_DIR)
    set(ARG_BUNDLE_DIR ${CMAKE_BINARY_DIR}/vst3)
  endif()
  set(bundle ${ARG_BUNDLE_DIR}/${name}.vst3)

  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qx_framework qx_vst2 ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${name}
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/x86_64-linux
    LINK_DEPENDS ${QX_PLUGIN_VERSION_SCRIPT})
  # Pull the entry points out of the static framework even though nothing in the module
  # calls them, export those and nothing else, and refuse unresolved symbols. -Bsymbolic:
  # the module's own calls of its exported functions (the VST2 entry asks GetPluginFactory)
  # stay inside the module even when the host loaded another module globally first.
  set(keep "")
  foreach(sym ${QX_PLUGIN_EXPORTS})
    list(APPEND keep "LINKER:--undefined=${sym}")
  endforeach()
  target_link_options(${name} PRIVATE ${keep}
    "LINKER:--version-script=${QX_PLUGIN_VERSION_SCRIPT}"
    "LINKER:--no-undefined"
    "LINKER:-Bsymbolic")

  # Resources, copied when they change.
  set(copied "")
  foreach(res ${ARG_RESOURCES})
    get_filename_component(abs ${res} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(fname ${res} NAME)
    set(dst ${bundle}/Contents/Resources/${fname})
    add_custom_command(OUTPUT ${dst}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}/Contents/Resources
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${abs} ${dst}
      DEPENDS ${abs} ${ARG_RESOURCE_DEPENDS}
      COMMENT "Resource ${name}.vst3/${fname}"
      VERBATIM)
    list(APPEND copied ${dst})
  endforeach()
  add_custom_target(${name}_resources ALL DEPENDS ${copied})
  if(ARG_RESOURCE_DEPENDS)
    add_dependencies(${name}_resources ${ARG_RESOURCE_DEPENDS})
  endif()
  add_dependencies(${name} ${name}_resources)

  set_property(GLOBAL APPEND PROPERTY QX_PLUGINS ${name})
  set_target_properties(${name} PROPERTIES QX_BUNDLE_DIR ${bundle})
  set_target_properties(${name} PROPERTIES QX_HAS_EDITOR ${ARG_EDITOR})
  set_target_properties(${name} PROPERTIES QX_CHECK_EXEMPT "${ARG_CHECK_EXEMPT}")
  set_target_properties(${name} PROPERTIES QX_EDITOR_ARGS "${ARG_EDITOR_ARGS}")
endfunction()

# Registers the test host's checks for every bundle; called once at the end of the
# top-level configuration (deferred, so it sees targets defined after the plug-ins).
find_program(QX_XVFB_RUN_PROGRAM xvfb-run)

function(qx_register_plugin_tests)
  if(NOT TARGET qx_testhost OR NOT QX_BUILD_TESTS)
    return()
  endif()
  get_property(plugins GLOBAL PROPERTY QX_PLUGINS)
  foreach(name ${plugins})
    get_target_property(bundle ${name} QX_BUNDLE_DIR)
    get_target_property(exempt ${name} QX_CHECK_EXEMPT)
    set(exempt_args "")
    foreach(check IN LISTS exempt)
      list(APPEND exempt_args --exempt "${check}")
    endforeach()
    add_test(NAME conformance_${name} COMMAND qx_testhost check ${bundle} ${exempt_args})
    add_test(NAME vst2_${name} COMMAND qx_testhost vst2 $<TARGET_FILE:${name}> ${exempt_args})
    # The editor in a real X11 window (Xvfb), embedded the way hosts do it; once with a host
    # that keeps the edits it is told, once with one that hands each straight back.
    get_target_property(has_editor ${name} QX_HAS_EDITOR)
    get_target_property(editor_args ${name} QX_EDITOR_ARGS)
    if(has_editor AND QX_XVFB_RUN_PROGRAM)
      file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/screenshots)
      add_test(NAME editor_${name}
        COMMAND ${QX_XVFB_RUN_PROGRAM} -a -s "-screen 0 1024x768x24"
                $<TARGET_FILE:qx_testhost> editor ${bundle} --cycles 5
                --screenshot ${CMAKE_BINARY_DIR}/screenshots/${name}-x11.png ${editor_args})
      add_test(NAME editor_handback_${name}
        COMMAND ${QX_XVFB_RUN_PROGRAM} -a -s "-screen 0 1024x768x24"
                $<TARGET_FILE:qx_testhost> editor ${bundle} --cycles 5 --hand-back ${editor_args})
      set_tests_properties(editor_${name} editor_handback_${name} PROPERTIES TIMEOUT 240
        ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/vstgui/lsan.supp")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qx_register_plugin_tests)
