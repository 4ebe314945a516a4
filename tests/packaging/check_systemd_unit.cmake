# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the collector's unit UNIT with systemd-analyze (ANALYZE; a missing
# one skips the check): it verifies with its ExecStart pointed at the built
# PROGRAM (the installed path need not exist here), and its sandbox rates
# MAX_EXPOSURE or better. A template is checked as its instance "check".
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${ANALYZE}")
  message("SKIP: systemd-analyze is not installed (Debian package systemd)")
  return()
endif()
file(READ ${UNIT} unit)
string(REGEX REPLACE "ExecStart=[^ \n]+" "ExecStart=${PROGRAM}" unit "${unit}")
file(MAKE_DIRECTORY ${WORK})
get_filename_component(name ${UNIT} NAME)
string(REPLACE "@.service" "@check.service" name "${name}")
file(WRITE ${WORK}/${name} "${unit}")
# The manual page is checked by its own test; it is not installed here.
execute_process(COMMAND ${ANALYZE} verify --man=no ${WORK}/${name}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR out MATCHES "${name}")
  message(FATAL_ERROR "systemd-analyze verify ${name} failed (${status}):\n${out}")
endif()
foreach(setting "DynamicUser=yes" "NoNewPrivileges=yes" "Restart=on-failure" "StateDirectory=tavimoor-collector"
                "CapabilityBoundingSet=\n" "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\n" "MemoryMax=")
  if(NOT unit MATCHES "\n${setting}")
    message(FATAL_ERROR "${name} lacks ${setting}")
  endif()
endforeach()

execute_process(COMMAND ${ANALYZE} security --offline=true --no-pager ${WORK}/${name}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT out MATCHES "Overall exposure level for [^:]+: ([0-9]+\\.[0-9])")
  message(FATAL_ERROR "systemd-analyze security ${name} gave no rating (${status}):\n${out}")
endif()
set(exposure ${CMAKE_MATCH_1})
if(exposure GREATER MAX_EXPOSURE)
  message(FATAL_ERROR "${name} rates ${exposure}, above ${MAX_EXPOSURE}:\n${out}")
endif()
message(STATUS "${name} verifies and rates ${exposure}")
