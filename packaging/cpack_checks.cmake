# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack before it packs: a Debian package must find its password file
# folder at /etc, which only a build for the /usr prefix compiles in.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_NMS_SYSCONF_DIR STREQUAL "/etc")
  message(FATAL_ERROR
    "this build keeps the password file in ${CPACK_NMS_SYSCONF_DIR}; "
    "configure it with -DCMAKE_INSTALL_PREFIX=/usr to build the Debian package")
endif()
