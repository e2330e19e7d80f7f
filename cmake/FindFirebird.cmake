# Finds the Firebird client: its headers, and the engine's folders that a program's private
# configuration folder links to (plugins, character sets, messages, client libraries).
#   Firebird::Client        the headers (the client library itself is loaded at run time)
#   Firebird_ENGINE_ENTRIES the entries of a configuration folder, as NAME=PATH
# The folders come from fb_config; where a pkg-config file "fbclient" exists, its flags are used.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(FBCLIENT QUIET fbclient)
endif()
find_program(FB_CONFIG fb_config)

function(_firebird_query option variable)
  execute_process(COMMAND ${FB_CONFIG} ${option} OUTPUT_VARIABLE value
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

if(FB_CONFIG)
  _firebird_query(--pluginsdir Firebird_PLUGINS_DIR)
  _firebird_query(--intldir Firebird_INTL_DIR)
  _firebird_query(--msgdir Firebird_MSG_DIR)
  _firebird_query(--confdir Firebird_CONF_DIR)
  _firebird_query(--sbindir Firebird_SBIN_DIR)
  _firebird_query(--version Firebird_VERSION)
  _firebird_query(--cflags Firebird_CFLAGS)
  cmake_path(GET Firebird_PLUGINS_DIR PARENT_PATH Firebird_ROOT_DIR)
  set(Firebird_ENGINE_ENTRIES
    plugins=${Firebird_PLUGINS_DIR}
    intl=${Firebird_INTL_DIR}
    lib=${Firebird_ROOT_DIR}/lib
    firebird.msg=${Firebird_MSG_DIR}/firebird.msg
    plugins.conf=${Firebird_CONF_DIR}/plugins.conf)
endif()
if(FBCLIENT_FOUND)
  set(Firebird_CFLAGS ${FBCLIENT_CFLAGS})
endif()
find_path(Firebird_INCLUDE_DIR firebird/Interface.h HINTS ${FBCLIENT_INCLUDE_DIRS})

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Firebird
  REQUIRED_VARS FB_CONFIG Firebird_INCLUDE_DIR Firebird_PLUGINS_DIR
  VERSION_VAR Firebird_VERSION)

if(Firebird_FOUND AND NOT TARGET Firebird::Client)
  add_library(Firebird::Client INTERFACE IMPORTED)
  separate_arguments(Firebird_CFLAGS)
  set_target_properties(Firebird::Client PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${Firebird_INCLUDE_DIR}"
    INTERFACE_COMPILE_OPTIONS "${Firebird_CFLAGS}")
endif()
