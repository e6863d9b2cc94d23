# Layer modules: shared objects loaded on first use by the layers around the large outside
# libraries (see platform/sys/modules.h). Each links Qt and its own library only: no static
# library of ours, so no process-wide state is ever doubled (--no-undefined keeps it so).
set(QUORVA_MODULE_DIR ${CMAKE_BINARY_DIR}/modules)

#   quorva_module(<target> <file name without .so> SOURCES ... LIBRARIES ...)
# The layer's static library names the target in add_dependencies, so every program built with
# the layer has its module.
function(quorva_module target file)
  cmake_parse_arguments(M "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${target} MODULE ${M_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${file}
    LIBRARY_OUTPUT_DIRECTORY ${QUORVA_MODULE_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE ${M_LIBRARIES})
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
endfunction()
