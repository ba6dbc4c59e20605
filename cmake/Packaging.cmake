# Installation and the Debian package (cpack -G DEB). The program looks for HELP.rtf beside
# itself, so it lives in a folder of its own with a link on the PATH.
include(GNUInstallDirs)

set(TESSEL_PROGRAM_DIR lib/tessel)
set(TESSEL_UDEV_RULES_DIR /lib/udev/rules.d CACHE PATH "Where the udev rule for readers goes")
set(tessel_packaging ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS tessel RUNTIME DESTINATION ${TESSEL_PROGRAM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/app/HELP.rtf DESTINATION ${TESSEL_PROGRAM_DIR})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/path-link)
file(CREATE_LINK ../${TESSEL_PROGRAM_DIR}/tessel ${CMAKE_BINARY_DIR}/path-link/tessel SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/path-link/tessel DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tessel-vreader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages: troff sources with the build's version filled in, compressed as man-db expects.
set(tessel_man_pages)
foreach(page tessel tessel-vreader)
    configure_file(${tessel_packaging}/man/${page}.1.in ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.1.gz
        COMMAND gzip -9nkf ${page}.1
        DEPENDS ${CMAKE_BINARY_DIR}/man/${page}.1
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/man)
    list(APPEND tessel_man_pages ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${tessel_man_pages})
install(FILES ${tessel_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${tessel_packaging}/tessel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${tessel_packaging}/tessel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${tessel_packaging}/70-tessel-reader.rules DESTINATION ${TESSEL_UDEV_RULES_DIR})
# The settings hold the programming key: never readable by all. The package's postinst gives the
# file to the operators' group.
install(FILES ${tessel_packaging}/tessel.ini DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/tessel
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Mifare Plus card issuing for access-control installations")
set(CPACK_PACKAGE_DESCRIPTION
    "Prepares Mifare Plus cards through a desktop contactless reader on a serial port. "
    "Includes tessel-vreader, a virtual reader with virtual cards for tests and training.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tessel maintainers <tessel@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${tessel_packaging}/postinst ${tessel_packaging}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
