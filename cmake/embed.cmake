# tavrin_embed_text(<target> <input> <symbol> [NAMESPACE <ns>] [COMMENT <text>])
# Compiles the text of <input> into <target> as `const char* const <ns>::<symbol>`
# (ns js_runtime unless given), regenerated whenever the input changes.
function(tavrin_embed_text target input symbol)
  cmake_parse_arguments(ARG "" "NAMESPACE;COMMENT" "" ${ARGN})
  set(script "${CMAKE_SOURCE_DIR}/platform/js_runtime/embed_text.cmake")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/generated/${symbol}.cpp")
  set(ns_arg "")
  if(ARG_NAMESPACE)
    set(ns_arg "-DNAMESPACE=${ARG_NAMESPACE}")
  endif()
  if(NOT ARG_COMMENT)
    set(ARG_COMMENT "Embedding ${input}")
  endif()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${symbol} ${ns_arg} -P ${script}
    DEPENDS "${input}" "${script}"
    COMMENT "${ARG_COMMENT}")
  target_sources(${target} PRIVATE "${output}")
endfunction()
