# qel_add_gresource(<target> <manifest.xml> <c-name>)
include_guard(GLOBAL)
# Compiles a GResource manifest (paths relative to the manifest's folder) into C source and
# builds it as a static library. The library exposes <c-name>.h with <c-name>_get_resource();
# the bundle is also registered globally when the program starts.
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

function(qel_add_gresource target manifest cname)
  get_filename_component(manifest_abs ${manifest} ABSOLUTE)
  get_filename_component(source_dir ${manifest_abs} DIRECTORY)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_gen)
  # The files the bundle holds, so a change to any of them rebuilds it (and nothing else does).
  execute_process(
    COMMAND ${GLIB_COMPILE_RESOURCES} --generate-dependencies --sourcedir=${source_dir} ${manifest_abs}
    OUTPUT_VARIABLE deps OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" deps "${deps}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest_abs})
  file(MAKE_DIRECTORY ${out_dir})
  foreach(kind source header)
    if(kind STREQUAL "source")
      set(out ${out_dir}/${cname}.c)
    else()
      set(out ${out_dir}/${cname}.h)
    endif()
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${GLIB_COMPILE_RESOURCES} --target=${out} --sourcedir=${source_dir}
              --generate-${kind} --c-name=${cname} ${manifest_abs}
      DEPENDS ${manifest_abs} ${deps}
      COMMENT "Compiling resources ${cname} (${kind})"
      VERBATIM)
  endforeach()
  add_library(${target} STATIC ${out_dir}/${cname}.c ${out_dir}/${cname}.h)
  target_include_directories(${target} PUBLIC ${out_dir})
  target_link_libraries(${target} PUBLIC PkgConfig::GIO)
endfunction()
