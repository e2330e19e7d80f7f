# The suite's program folder and its Debian package.
#
# The module reads its settings, its connections file and its sibling programs from the folder of
# the running program, so everything installs into one folder: the install prefix itself
# (/opt/kelmora in the package; `cmake --install build --prefix DIR` makes any folder one).
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /opt/kelmora CACHE PATH "The program folder" FORCE)
endif()

# The programs and every module declared with kel_module.
get_target_property(kel_modules kel_declared_modules KEL_MODULE_TARGETS)
set(kel_shipped_targets kelmora ${kel_modules} vorpane lisquet datapacket kelmora-demo)
install(TARGETS ${kel_shipped_targets} RUNTIME DESTINATION . LIBRARY DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/src/platform/ui/kelmora-fonts.conf DESTINATION .)

# The embedded engine's configuration folder: our firebird.conf and links to the engine's files,
# which the Firebird packages keep up to date.
install(FILES ${CMAKE_SOURCE_DIR}/src/platform/sql/firebird.conf.in DESTINATION firebird
  RENAME firebird.conf)
foreach(entry ${Firebird_ENGINE_ENTRIES})
  string(REPLACE "=" ";" name_and_path ${entry})
  list(GET name_and_path 0 name)
  list(GET name_and_path 1 path)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/firebird/${name}\")
    message(STATUS \"Installing: \${link} -> ${path}\")
    file(REMOVE_RECURSE \"\${link}\")
    file(CREATE_LINK \"${path}\" \"\${link}\" SYMBOLIC)")
endforeach()

# The engine's lock folder, shared by every user who opens a database with the embedded engine.
# A staged install (DESTDIR, as the package is built) leaves it to the package's scripts, which
# make it a link into the clerks' group folder; any other install gets a folder of its own.
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    file(MAKE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}/firebird/lock\")
  endif()")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelmora-chkpaybk)
set(CPACK_PACKAGE_VERSION ${KEL_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelmora")
set(CPACK_PACKAGE_CONTACT "Kelmora support <support@kelmora.invalid>")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kelmora: register of returned payable cheques
The returned-cheque module of the Kelmora accounting suite and its host, with
the programs the module starts: the voucher transfer of a returned cheque and
its report (print preview, PDF or printer). The data-packet tool and the demo
builder make the files a site starts from.
.
The programs live in /opt/kelmora; clerks are members of the group kelmora and
write their settings and logs in /var/opt/kelmora.")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/kelmora)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SOURCE ${CPACK_PACKAGE_NAME})
# Shared libraries the binaries link come from dpkg-shlibdeps; what they load at run time is
# declared here: the Firebird client and embedded engine, Qt's display plugins, the fonts; and
# adduser for the group that postinst makes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libfbclient2 (>= 3.0), firebird3.0-server-core (>= 3.0), firebird3.0-common, \
fonts-arphic-uming, fonts-liberation2, fonts-dejavu-core, fontconfig, qt6-translations-l10n, adduser")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-utils, poppler-utils")
# The program folder (the default component), then what a Debian system adds around it.
add_subdirectory(${CMAKE_SOURCE_DIR}/packaging ${CMAKE_BINARY_DIR}/packaging)
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/" "${CMAKE_BINARY_DIR};${PROJECT_NAME};system;/")
set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${packaging}/postinst ${packaging}/prerm ${packaging}/postrm ${packaging}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The binaries are stripped; their debug information goes into a package of its own
# (kelmora-chkpaybk-dbgsym), found by build id.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${packaging}/fix-debug-package.cmake)
include(CPack)
