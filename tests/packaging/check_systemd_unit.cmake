# SPDX-License-Identifier: GPL-3.0-or-later
# Runs systemd-analyze verify on the collector's unit UNIT with its ExecStart
# pointed at the built PROGRAM (the installed path need not exist here).
cmake_minimum_required(VERSION 3.25)
file(READ ${UNIT} unit)
string(REGEX REPLACE "ExecStart=[^ \n]+" "ExecStart=${PROGRAM}" unit "${unit}")
file(MAKE_DIRECTORY ${WORK})
get_filename_component(name ${UNIT} NAME)
file(WRITE ${WORK}/${name} "${unit}")
# The manual page is checked by its own test; it is not installed here.
execute_process(COMMAND ${ANALYZE} verify --man=no ${WORK}/${name}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR out MATCHES "${name}")
  message(FATAL_ERROR "systemd-analyze verify ${name} failed (${status}):\n${out}")
endif()
foreach(setting "DynamicUser=yes" "NoNewPrivileges=yes" "Restart=on-failure")
  if(NOT unit MATCHES "\n${setting}\n")
    message(FATAL_ERROR "${name} lacks ${setting}")
  endif()
endforeach()
message(STATUS "${name} verifies")
