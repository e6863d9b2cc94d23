# Layer modules: shared objects loaded on first use by the layers around the large outside
# libraries (see platform/sys/modules.h). Each links Qt and its own library only: no static
# library of ours, so no process-wide state is ever doubled (--no-undefined keeps it so). The one
# exception, a program's windowed part, is marked PROGRAM below.
# The build writes them into one folder; each program of the build finds them in a modules folder
# beside it (quorva_link_modules), as an installed program does. Installed, they go into the
# system's module folder, the one fixed place besides the program's own folder that a program
# loads code from.
include(GNUInstallDirs)
set(QUORVA_MODULE_DIR ${CMAKE_BINARY_DIR}/modules)
set(QUORVA_SYSTEM_MODULE_DIR ${CMAKE_INSTALL_FULL_LIBDIR}/quorva)

#   quorva_module(<target> <file name without .so> [PROGRAM] SOURCES ... LIBRARIES ...)
# The layer's static library names the target in add_dependencies, so every program built with
# the layer has its module.
# PROGRAM: the windowed part of a program whose own executable links Qt Core alone (rorizu): the
# whole program, static libraries included. Their symbols stay inside the module (--exclude-libs),
# and the program hands a run over to it before using any state of its own, so nothing is shared.
function(quorva_module target file)
  cmake_parse_arguments(M "PROGRAM" "" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${target} MODULE ${M_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${file}
    LIBRARY_OUTPUT_DIRECTORY ${QUORVA_MODULE_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE ${M_LIBRARIES})
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  if(M_PROGRAM)
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quorva)
endfunction()

#   quorva_link_modules(<source folder>)
# Puts a link "modules" to the build's module folder beside the programs of the folder and of
# every folder below it (the programs and the test and benchmark programs alike).
function(quorva_link_modules dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_property(binary DIRECTORY ${dir} PROPERTY BINARY_DIR)
      file(RELATIVE_PATH to ${binary} ${QUORVA_MODULE_DIR})
      file(MAKE_DIRECTORY ${binary})
      file(CREATE_LINK ${to} ${binary}/modules SYMBOLIC)
      break()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    quorva_link_modules(${sub})
  endforeach()
endfunction()

# Qt reads a qt.conf in a program's folder, which may name another folder to load Qt's plug-ins
# from; one in the program's resources is read first. Each program carries Qt's own paths there
# (as cmake/qt_paths writes them), so that a file placed beside an installed program changes
# nothing Qt loads.
set(QUORVA_QT_PATHS ${CMAKE_BINARY_DIR}/qt_paths/qt.conf)
add_subdirectory(${CMAKE_SOURCE_DIR}/cmake/qt_paths ${CMAKE_BINARY_DIR}/qt_paths)

#   quorva_qt_paths(<program target>)
function(quorva_qt_paths target)
  add_dependencies(${target} quorva_qt_paths_made)
  qt_add_resources(${target} quorva_qt_paths PREFIX "/qt/etc" BASE ${CMAKE_BINARY_DIR}/qt_paths FILES ${QUORVA_QT_PATHS})
endfunction()
