# Run by CPack once the packages are built (CPACK_POST_BUILD_SCRIPTS). The debug-symbol package
# of CMake 3.25 lists its files in md5sums by their absolute build paths and ships no
# /usr/share/doc; this remakes it as Debian's own -dbgsym packages are: md5sums by package
# path, the source package named, /usr/share/doc/tessel-dbgsym a link to tessel's.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "-dbgsym_[^/]*\\.ddeb$")
        continue()
    endif()
    set(tree ${CPACK_TOPLEVEL_DIRECTORY}/dbgsym-tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND dpkg-deb -R ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
    file(MAKE_DIRECTORY ${tree}/usr/share/doc)
    file(CREATE_LINK ${CPACK_PACKAGE_NAME} ${tree}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym
         SYMBOLIC)
    execute_process(COMMAND sh -c "find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums"
                    WORKING_DIRECTORY ${tree} COMMAND_ERROR_IS_FATAL ANY)
    file(READ ${tree}/DEBIAN/control control)
    string(REGEX REPLACE "(\nPackage: [^\n]*\n)" "\\1Source: ${CPACK_PACKAGE_NAME}\n" control
           "${control}")
    file(WRITE ${tree}/DEBIAN/control "${control}")
    execute_process(COMMAND dpkg-deb --root-owner-group -b ${tree} ${package}
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${tree})
endforeach()
