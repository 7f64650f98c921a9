# Installation beyond the programs (each folder installs its own): the data folder, the
# desktop entries and icons, the udev rules and the man pages; and the Debian package.
include(GNUInstallDirs)

set(NERIM_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Where the udev rules go, relative to the prefix (udev reads /usr/lib/udev/rules.d)")
set(NERIM_PACKAGE_MAINTAINER "Nerim Manager developers <nerim-manager@localhost>" CACHE STRING
    "Maintainer field of the Debian package")

# The programs look for data/ beside themselves, then for <prefix>/share/nerim-manager/data.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/nerim-manager/data)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/udev/70-nerim-bootloader.rules
              ${CMAKE_SOURCE_DIR}/packaging/udev/70-nerim-module.rules
        DESTINATION ${NERIM_UDEV_RULES_DIR})

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/nerim-manager)

set(nerim_man_pages nerimctl nerim-emu nerim-amrconv)
if(NERIM_GUI)
    list(APPEND nerim_man_pages NerimManager Nerim2Update)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/desktop/nerim-manager.desktop
                  ${CMAKE_SOURCE_DIR}/packaging/desktop/nerim2update.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CMAKE_SOURCE_DIR}/app/icons/app.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            RENAME nerim-manager.svg)
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/nerim2update.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# Man pages go in compressed, as Debian keeps them; -n leaves out the time stamp.
set(nerim_man_outputs)
foreach(page ${nerim_man_pages})
    set(source ${CMAKE_SOURCE_DIR}/packaging/man/${page}.1)
    set(output ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND gzip -9nc ${source} > ${output}
        DEPENDS ${source} VERBATIM)
    list(APPEND nerim_man_outputs ${output})
endforeach()
add_custom_target(nerim_man_pages ALL DEPENDS ${nerim_man_outputs})
install(FILES ${nerim_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: cpack in the build folder gives nerim-manager_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nerim-manager)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Nerim Manager developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "configuration and firmware tools for Nerim and Quadrim GSM modules")
set(CPACK_PACKAGE_DESCRIPTION
    "NerimManager edits every setting of a Nerim or Quadrim GSM alarm and control module, \
talks to it over USB or remotely over GPRS, shows its live state, reads its event memory \
and measurement log, uploads voice messages and simulates its logic program. \
Nerim2Update updates the module's firmware over its USB bootloader. nerimctl does the \
same from the command line, and nerim-emu stands in for the module, the relay service \
and the bootloader, so that everything can be tried without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NERIM_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The library dependencies come from dpkg-shlibdeps. The SVG icons are drawn by a Qt plugin
# that nothing links to, so it is named; opening the manual needs xdg-open.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6 (>= 6.4), qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst
    ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The pictures of the user manual (built on request: cmake --build B --target help_shots).
if(NERIM_GUI)
    add_executable(help_shots EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/docs/tools/help_shots.cpp)
    set_target_properties(help_shots PROPERTIES AUTOMOC ON)
    target_link_libraries(help_shots PRIVATE nerim_app nerim_updater_ui)
    nerim_warnings(help_shots)
endif()
