# Installation and the Debian package (cpack -G DEB). The program looks for its help pages beside
# itself, so it lives in a folder of its own with a link on the PATH.
include(GNUInstallDirs)

set(TESSEL_PROGRAM_DIR lib/tessel)
set(TESSEL_UDEV_RULES_DIR /lib/udev/rules.d CACHE PATH "Where the udev rule for readers goes")
set(tessel_packaging ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS tessel RUNTIME DESTINATION ${TESSEL_PROGRAM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/app/text/HELP.rtf ${PROJECT_SOURCE_DIR}/app/text/HELP.en.rtf
        DESTINATION ${TESSEL_PROGRAM_DIR})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/path-link)
file(CREATE_LINK ../${TESSEL_PROGRAM_DIR}/tessel ${CMAKE_BINARY_DIR}/path-link/tessel SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/path-link/tessel DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tessel-vreader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages: troff sources with the build's version filled in, compressed as man-db expects;
# the programs in section 1, the settings file in section 5.
set(tessel_man_pages)
foreach(page tessel.1 tessel-vreader.1 tessel.ini.5)
    configure_file(${tessel_packaging}/man/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
        COMMAND gzip -9nkf ${page}
        DEPENDS ${CMAKE_BINARY_DIR}/man/${page}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/man)
    list(APPEND tessel_man_pages ${CMAKE_BINARY_DIR}/man/${page}.gz)
    string(REGEX MATCH "[0-9]$" section ${page})
    install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${tessel_man_pages})

install(FILES ${tessel_packaging}/tessel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${tessel_packaging}/io.github.tessel.Tessel.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${tessel_packaging}/tessel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${tessel_packaging}/70-tessel-reader.rules DESTINATION ${TESSEL_UDEV_RULES_DIR})

# /usr/share/doc/tessel: a README that points to the rest (the repository's README is for
# developers), the administrator's guide, the virtual reader's reference, the local udev rule to
# copy, the copyright and the changelog (a native package's changelog.gz, in Debian's format).
set(tessel_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tessel)
install(FILES ${tessel_packaging}/README.md ${tessel_packaging}/admin-guide.md
              ${tessel_packaging}/copyright
        DESTINATION ${tessel_doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/vreader/README.md DESTINATION ${tessel_doc_dir}
        RENAME vreader.md)
install(FILES ${tessel_packaging}/71-tessel-reader-local.rules DESTINATION ${tessel_doc_dir}/examples)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
    COMMAND gzip -9n -c ${tessel_packaging}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
    DEPENDS ${tessel_packaging}/changelog)
add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${tessel_doc_dir})
install(FILES ${tessel_packaging}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME tessel)
# The settings hold the programming key: never readable by all. The package's postinst gives the
# file to the operators' group.
install(FILES ${tessel_packaging}/tessel.ini DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/tessel
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Mifare Plus card issuing for access-control installations")
# Lines of at most 79 characters; CPack leads each with a blank and turns the empty line into " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
tessel is the window with which the operator of an access-control
installation prepares Mifare Plus cards through a desktop contactless reader
on a serial port: it personalises transport cards, tests cards, makes
working, reader initialisation and programming cards, and removes them.

The package also holds tessel-vreader, a virtual reader with virtual cards
for tests, demonstrations and training.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tessel developers <tessel-dev@tessel.github.io>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's icon is an SVG, drawn through Qt's SVG plugins; Qt's SQL drivers are plugins too,
# which the library scan does not see. Qt's own dialogs speak the window's language through
# Qt's translations, data files that no library scan finds either.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libqt6svg6, libqt6sql6-sqlite, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql")
# Strips the programs (CPACK_STRIP_FILES would strip them before the symbols could be kept) and
# puts their debug symbols into tessel-dbgsym.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebugSymbolsPackage.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${tessel_packaging}/postinst ${tessel_packaging}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
