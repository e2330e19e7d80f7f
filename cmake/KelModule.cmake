# kel_module(NAME FORM class HEADER header LIBRARY target)
# Declares a module of the suite: the shared library libNAME.so whose two exports, ShowForm and
# ShowForm2, each show the window FORM (a class of kel::forms, declared in HEADER, built in the
# library target LIBRARY) and nothing else is exported. The window's name, under which the
# rights file and the settings files know it, is the class name without its leading T
# (TFormChkPayBk: FormChkPayBk).
#
# What follows from the declared modules: the package installs each library, and the target
# kel_declared_modules gives the header "declared_modules.h" listing every module's library
# file and window name (for the exports test and the demo's rights rows).
add_library(kel_declared_modules INTERFACE)
set_property(TARGET kel_declared_modules PROPERTY KEL_MODULE_TARGETS)
set_property(TARGET kel_declared_modules PROPERTY KEL_MODULE_ROWS)
target_include_directories(kel_declared_modules INTERFACE ${CMAKE_BINARY_DIR}/declared_modules)
# Written once every module is declared, at generation.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/declared_modules/declared_modules.h
  CONTENT "// Made by kel_module (cmake/KelModule.cmake): the modules this build declares.
#pragma once

#include <string_view>

namespace kel::modules {

struct DeclaredModule {
    std::string_view library;  // the shared library's file name
    std::string_view window;   // the window's name in the rights file and the settings files
};

inline constexpr DeclaredModule kDeclaredModules[] = {
$<JOIN:$<TARGET_PROPERTY:kel_declared_modules,KEL_MODULE_ROWS>,\n>
};

}  // namespace kel::modules
")

function(kel_module name)
  cmake_parse_arguments(M "" "FORM;HEADER;LIBRARY" "" ${ARGN})
  if(NOT M_FORM OR NOT M_HEADER OR NOT M_LIBRARY OR M_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kel_module(${name}): FORM, HEADER and LIBRARY are needed, nothing else")
  endif()
  string(REGEX REPLACE "^T" "" window ${M_FORM})
  set(KEL_MODULE_NAME ${name})
  set(KEL_MODULE_FORM ${M_FORM})
  set(KEL_MODULE_HEADER ${M_HEADER})
  set(entries ${CMAKE_CURRENT_BINARY_DIR}/${name}_entries.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/src/entry/module_entries.cpp.in ${entries} @ONLY)

  add_library(${name} SHARED ${entries})
  target_link_libraries(${name} PRIVATE kel_entry ${M_LIBRARY})
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/src/entry/exports.map -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/src/entry/exports.map)

  set_property(TARGET kel_declared_modules APPEND PROPERTY KEL_MODULE_TARGETS ${name})
  set_property(TARGET kel_declared_modules APPEND PROPERTY KEL_MODULE_ROWS
    "    {\"${CMAKE_SHARED_LIBRARY_PREFIX}${name}${CMAKE_SHARED_LIBRARY_SUFFIX}\", \"${window}\"},")
endfunction()
