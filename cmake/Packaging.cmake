# The Debian package: the manual page and the package's documents, installed
# with the program, and CPack's DEB generator set up to wrap them.
#   cpack -G DEB --config <build>/CPackConfig.cmake     (or scripts/tidewell.sh package)

set(TIDEWELL_DEB_RELEASE 1)
# The date of this version, as the manual page and the metainfo give it.
set(TIDEWELL_RELEASE_DATE 2026-12-22)
set(TIDEWELL_MAINTAINER "Tidewell maintainers <maintainers@users.noreply.c-seed-98b95c32.example>")

# Debian ships manual pages and changelogs gzipped at -9 with no name or time
# in the header, so the same sources give the same bytes.
function(tidewell_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${source} ${output}
        DEPENDS ${source} VERBATIM)
endfunction()

configure_file(${PROJECT_SOURCE_DIR}/resources/tidewell.1 ${PROJECT_BINARY_DIR}/packaging/tidewell.1 @ONLY)
tidewell_gzip(${PROJECT_BINARY_DIR}/packaging/tidewell.1 ${PROJECT_BINARY_DIR}/packaging/tidewell.1.gz)
tidewell_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_target(tidewell_docs ALL
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/tidewell.1.gz ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)

install(FILES ${PROJECT_BINARY_DIR}/packaging/tidewell.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tidewell)
# A build for a prefix other than /usr keeps the log module in lib/tidewell,
# and CPack then calls ldconfig from postinst and postrm, as it does for
# anything one folder below /usr/lib; there is no setting to stop it.
set(TIDEWELL_LDCONFIG_OVERRIDES "")
if(CMAKE_INSTALL_LIBDIR STREQUAL "lib")
    string(JOIN "\n" TIDEWELL_LDCONFIG_OVERRIDES
        "# CPack's own postinst and postrm: ldconfig never reads the private folder"
        "# usr/lib/tidewell the module lies in, so the calls change nothing."
        "tidewell: maintscript-calls-ldconfig [postinst]"
        "tidewell: maintscript-calls-ldconfig [postrm]")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/lintian-overrides.in
               ${PROJECT_BINARY_DIR}/packaging/lintian-overrides @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tidewell)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tidewell)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TIDEWELL_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_TIDEWELL_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/StripNotes.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "calculator and water-test log for home swimming pools")
set(CPACK_PACKAGE_DESCRIPTION [=[
Tidewell is a small desktop calculator for people who look after a home
swimming pool. From tape-measure dimensions and water-test readings it
works out:
 - the pool's volume in US gallons, from its length, width, depths
   and shape;
 - the saturation index of the water, with advice on pH, calcium hardness
   and total alkalinity and the amounts of chemicals to add;
 - whether to add stabilizer (cyanuric acid), and how much;
 - the surface area and the paint needed to resurface the pool.

It keeps a durable log of the water tests, which it can print, chart and
export as CSV.]=])

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TIDEWELL_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program loads at run time that no library link names: the SQLite
# driver of the log, the X11 platform plugin, and the faces behind the Arial
# (Liberation Sans) and Verdana (DejaVu Sans) the windows ask for.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins, fonts-liberation2, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
