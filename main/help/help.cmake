# The help pages of the main program, copied into the help folder next to the program
# (the build's main/help). Including this file more than once does no harm.
set(QUORVA_HELP_DIR ${CMAKE_BINARY_DIR}/main/help)
file(GLOB _quorva_help_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/main/help/*.html ${CMAKE_SOURCE_DIR}/main/help/*.css)
foreach(_page ${_quorva_help_pages})
  get_filename_component(_name ${_page} NAME)
  configure_file(${_page} ${QUORVA_HELP_DIR}/${_name} COPYONLY)
endforeach()
