# tavrin_embed_fonts(<target>): the fonts from the npm packages as Qt resources
# under :/fonts/ (Qt reads the icon font's WOFF as it is).
function(tavrin_embed_fonts target)
  set(files
      ${CMAKE_SOURCE_DIR}/node_modules/geist/dist/fonts/geist-sans/Geist-Regular.ttf
      ${CMAKE_SOURCE_DIR}/node_modules/geist/dist/fonts/geist-mono/GeistMono-Regular.ttf
      ${CMAKE_SOURCE_DIR}/node_modules/bootstrap-icons/font/fonts/bootstrap-icons.woff)
  foreach(font ${files})
    get_filename_component(font_name ${font} NAME)
    set_source_files_properties(${font} TARGET_DIRECTORY ${target} PROPERTIES QT_RESOURCE_ALIAS ${font_name})
  endforeach()
  qt_add_resources(${target} ${target}_fonts PREFIX /fonts FILES ${files})
endfunction()
