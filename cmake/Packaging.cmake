# Installation layout and the Debian package (cpack -G DEB, or the `package` target).
include(GNUInstallDirs)

set(LIRVANE_APP_ID org.lirvane.Lirvane)

install(TARGETS lirvane lirvane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/${LIRVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${LIRVANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/lirvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${LIRVANE_APP_ID}.svg)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/lirvane-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${LIRVANE_APP_ID}.png)
endforeach()

# The built-in layouts and languages are compiled into the program (a new data folder is
# seeded from them); the copies here are for reading and for schools that exchange layouts.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/Template ${PROJECT_SOURCE_DIR}/resources/Language
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lirvane)

# Manual pages are installed compressed, as Debian's policy asks.
set(man_pages lirvane.1 lirvane-cli.1)
foreach(page IN LISTS man_pages)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/doc/${page} > ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/${page}
    VERBATIM)
  list(APPEND man_outputs ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(manpages ALL DEPENDS ${man_outputs})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/lirvane-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME lirvane-cli)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lirvane)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lirvane)
set(CPACK_PACKAGE_VENDOR "The Lirvane developers")
set(CPACK_PACKAGE_CONTACT "The Lirvane developers <lirvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "receipt desk for education and training schools")
set(CPACK_PACKAGE_DESCRIPTION
    "A clerk picks a student and the fee items being paid, stores the receipt and prints it
on the layout the school chose, with up to three labelled copy-parts and the total in
Chinese capital numerals. Lirvane keeps the school's lists, charge items, students and
users, lists and searches past receipts, shows statistics, and backs up its database.
The command-line tool lirvane-cli serves scripts and nightly backups.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads these as plugins, so the library scan cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-psql, cups")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
