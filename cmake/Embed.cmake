# quorvane_embed(<target> <function> <folder> <extension>)
# Compiles every <folder>/*.<extension> into <target> as data. The generated function
#   const std::vector<quorvane::EmbeddedFile>& <function>();
# (declared in Platform/EmbeddedFile.h style by the module that uses it) lists them by file name.
function(quorvane_embed target function folder extension)
  file(GLOB files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${folder}/*.${extension}")
  list(SORT files)
  set(output "${CMAKE_BINARY_DIR}/embedded/${function}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DFUNCTION=${function} "-DFILES=${files}"
            -P "${CMAKE_SOURCE_DIR}/cmake/EmbedFiles.cmake"
    DEPENDS ${files} "${CMAKE_SOURCE_DIR}/cmake/EmbedFiles.cmake"
    COMMENT "Embedding ${folder}/*.${extension}"
    VERBATIM)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_sources(${target} INTERFACE "${output}")
  else()
    target_sources(${target} PRIVATE "${output}")
  endif()
endfunction()
