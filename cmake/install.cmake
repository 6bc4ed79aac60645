# Install rules for the chart maker. Three components:
#   program  the binary, the man page, the desktop entry, the bash
#            completion, the README and its docs/ (installed and packaged)
#   licence  LICENSE and NOTICE (a source install only: the Debian package
#            carries the same text in its copyright file)
#   debian   copyright and changelog.gz, which Debian requires in every
#            package's doc directory; never part of a plain install
# `make uninstall` removes what install_manifest.txt lists.

include(GNUInstallDirs)

# The page is a template: it gets the version and, in FILES, the Unifont
# file the build reads at run time (none when Unifont is built in). gzip -n
# keeps the file reproducible (no name or time stamp) and -9 is what
# Debian's tools expect.
find_program(CHARTMAKER_GZIP gzip REQUIRED)
set(CHARTMAKER_MAN_DIR ${PROJECT_BINARY_DIR}/man)
if(CHARTMAKER_UNIFONT STREQUAL "file")
  set(CHARTMAKER_MAN_FONT_FILES "The program's fonts are built into it, apart from one file it reads:
.TP
.I ${CHARTMAKER_UNIFONT_HEX}
GNU Unifont (Debian's
.B unifont
package), opened when a text first needs a character that the built\\-in
fonts lack, such as CJK, Hangul or Thai; a run whose texts need none
never opens it.
Without the file such characters are drawn as boxes.
.PP")
else()
  set(CHARTMAKER_MAN_FONT_FILES "The program reads no files of its own: its fonts are built into it.")
endif()
configure_file(${PROJECT_SOURCE_DIR}/man/chartmaker.1.in ${CHARTMAKER_MAN_DIR}/chartmaker.1 @ONLY)
add_custom_command(
  OUTPUT ${CHARTMAKER_MAN_DIR}/chartmaker.1.gz
  COMMAND ${CHARTMAKER_GZIP} -9 -n -c chartmaker.1 > chartmaker.1.gz
  DEPENDS ${CHARTMAKER_MAN_DIR}/chartmaker.1
  WORKING_DIRECTORY ${CHARTMAKER_MAN_DIR}
  COMMENT "Compressing the man page"
  VERBATIM)
add_custom_target(chartmaker_manpage ALL DEPENDS ${CHARTMAKER_MAN_DIR}/chartmaker.1.gz)

install(TARGETS chartmaker RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${CHARTMAKER_MAN_DIR}/chartmaker.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
# Where the desktop finds it: the menu's entry (opening it in a terminal)
# with its icon, and the shell's completion of its options, in the places the freedesktop
# menus and bash-completion look.
install(FILES ${PROJECT_SOURCE_DIR}/desktop/chartmaker.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/desktop/chartmaker.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/desktop/chartmaker.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME chartmaker
        COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT program)
# The README's pictures and the notes it links to, in the same relative
# place, so that its links work from the installed copy too.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT program
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.svg")
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NOTICE
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)

# Debian's copyright file: who holds what, then the MIT text and the font
# acknowledgements, taken whole from LICENSE and NOTICE so they cannot drift.
set(CHARTMAKER_DEB_DIR ${PROJECT_BINARY_DIR}/debian-doc)
file(READ ${PROJECT_SOURCE_DIR}/cmake/debian/copyright.head _head)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _licence)
file(READ ${PROJECT_SOURCE_DIR}/NOTICE _notice)
file(CONFIGURE OUTPUT ${CHARTMAKER_DEB_DIR}/copyright
     CONTENT "${_head}\n${_licence}\n\n${_notice}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/cmake/debian/copyright.head
  ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NOTICE
  ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
add_custom_command(
  OUTPUT ${CHARTMAKER_DEB_DIR}/changelog.gz
  COMMAND ${CHARTMAKER_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/cmake/debian/changelog > changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog
  WORKING_DIRECTORY ${CHARTMAKER_DEB_DIR}
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(chartmaker_debian_doc ALL DEPENDS ${CHARTMAKER_DEB_DIR}/changelog.gz)
install(FILES ${CHARTMAKER_DEB_DIR}/copyright ${CHARTMAKER_DEB_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND}
    -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
    -DDOCDIR=${CMAKE_INSTALL_FULL_DOCDIR}
    -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing the files listed in install_manifest.txt"
  VERBATIM)

if(CHARTMAKER_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/install ${PROJECT_BINARY_DIR}/tests/install)
endif()
