# covescope_embed(TARGET FILE FUNCTION): compiles into TARGET a generated
# source whose function `std::string_view covescope::FUNCTION()` returns the
# bytes of FILE (relative to the source folder), made again whenever FILE
# changes. See cmake/EmbedFile.cmake.
function(covescope_embed target file function)
  set(input "${CMAKE_SOURCE_DIR}/${file}")
  set(output "${CMAKE_BINARY_DIR}/embedded/${function}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DFUNCTION=${function}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
    DEPENDS "${input}" "${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake"
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
