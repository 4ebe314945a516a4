# SPDX-License-Identifier: GPL-3.0-or-later
# Desktop integration, manual pages and the Debian package of the console.
# The package is built from a build configured with CMAKE_INSTALL_PREFIX=/usr
# (then the password file's folder compiled into the console is /etc):
#   cmake --preset release -DCMAKE_INSTALL_PREFIX=/usr && cmake --build build/release
#   cd build/release && cpack -G DEB

# The one application id: desktop entry, metainfo, icon names.
set(NMS_APP_ID io.github.varnothell.TavimoorNMS)

if(NMS_GUI)
  # Packagers set their own name and address (README, "Packaging"); the
  # default's .invalid address reaches nobody.
  set(NMS_PACKAGE_MAINTAINER "TavimoorNMS maintainers <tavimoor-nms@varnothell.invalid>"
    CACHE STRING "Maintainer field of the Debian package: \"Name <address>\"")
  if(NOT NMS_PACKAGE_MAINTAINER MATCHES "^[^<>\n]*[^<> \n] <[^<>@ \n]+@[^<>@ \n]+>$")
    message(FATAL_ERROR "NMS_PACKAGE_MAINTAINER must read \"Name <address>\", not \"${NMS_PACKAGE_MAINTAINER}\"")
  endif()
endif()

add_subdirectory(packaging)
if(NMS_TESTS)
  add_subdirectory(tests/packaging)
endif()

# Only a build with the windows holds the console that the package is named after.
if(NMS_GUI)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME tavimoor-nms)
  set(CPACK_PACKAGE_VENDOR Varnothell)
  set(CPACK_PACKAGE_CONTACT "${NMS_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${NMS_PACKAGE_MAINTAINER}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console for serial-to-Ethernet device servers")
  # Debian's long description: lines of at most 80 characters, "." for an empty line.
  string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "TavimoorNMS watches the serial device servers of a local network: up to 256"
    "devices report to it over TCP and are shown grouped in a tree and in"
    "per-group lists, with a port window per device (statistics, settings and an"
    "event log of its serial ports) and a DataScope of one port's traffic with"
    "capture files and replay."
    "."
    "The package also holds tavimoor-devsim, a device-server simulator, and"
    "tavimoor-cap, a command-line tool for capture files."
    "."
    "tavimoor-collector serves up to 256 devices without windows and exposes"
    "their state to Prometheus; it comes with a systemd unit.")
  set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(CPACK_STRIP_FILES ON)

  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The SVG icon engine and image plug-ins, the MQTT library of the fleet
  # broker, and the URL opener behind the web configurator shortcut, are
  # loaded at run time and so not found by shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, libmosquitto1, xdg-utils")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "telnet, xterm | x-terminal-emulator")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "prometheus")
  find_program(NMS_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NMS_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

  set(CPACK_NMS_SYSCONF_DIR "${CMAKE_INSTALL_FULL_SYSCONFDIR}")
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/cpack_checks.cmake)
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/check_no_folder_override.cmake)

  set(CPACK_SOURCE_GENERATOR TXZ)
  set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/")
  include(CPack)
endif()
