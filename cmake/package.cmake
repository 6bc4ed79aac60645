# `make package`: one Debian package, chartmaker_<version>_<arch>.deb, built
# by CPack from the install rules. The version is the project version; the
# dependencies come from the binary through dpkg-shlibdeps (dpkg-dev).

set(CHARTMAKER_MAINTAINER "The chart maker developers <chartmaker@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME chartmaker)
set(CPACK_PACKAGE_VENDOR "The chart maker developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${CHARTMAKER_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive pie and 3-D bar chart maker")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})

# The doc directory of a Debian package holds copyright and changelog.gz in
# place of LICENSE and NOTICE, whose text the copyright file already carries.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL program debian)

set(CPACK_DEBIAN_PACKAGE_NAME chartmaker)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CHARTMAKER_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window loads libSDL2 when it opens (see graphics/screens/window/sdl_lazy.cpp),
# so dpkg-shlibdeps cannot see it; the version is what the calls need.
# FriBidi and utf8proc are loaded the same way when a text beyond ASCII
# first needs them (graphics/text/shape.cpp), and Unifont is read from its
# installed file (graphics/text/unifont_file.cpp). PNG files are written
# without a library (graphics/formats/png.cpp). The Wayland window loads
# libwayland-client (1.20 has the array form of its requests),
# libxkbcommon and libdecor when it opens (graphics/screens/window/wayland_lazy.cpp);
# libdecor draws the decorations only through a plugin, hence the
# recommendation.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libsdl2-2.0-0 (>= 2.0.12), libfribidi0 (>= 1.0.0), libutf8proc2 (>= 2.5.0), libwayland-client0 (>= 1.20.0), libxkbcommon0 (>= 0.8.0), libdecor-0-0 (>= 0.1.0)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdecor-0-plugin-1-cairo | libdecor-0-plugin-1")
if(CHARTMAKER_UNIFONT STREQUAL "file")
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", unifont")
endif()
# CPack puts the summary on the first line and indents this text itself;
# an empty line becomes Debian's paragraph separator.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"chartmaker asks on the terminal for a chart title and up to seven items,
each a one-word label with a whole-number value, and shows them in a
640x480, 16-colour window: first as a pie chart with per-cent shares, a
legend and the title, then, after a key press, as a three-dimensional bar
chart with values, labels and a scaled axis.

With --no-window and --save DIR it draws both charts off screen and writes
them as PNG files, so that it can run from a script or a pipe on a machine
without a display.")

include(CPack)
