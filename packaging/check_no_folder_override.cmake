# SPDX-License-Identifier: GPL-3.0-or-later
# The installed programs must take the password file only from the system
# folder: none may hold the name of the variable with which test programs
# move that folder, or anyone could skip the login by pointing it at an
# empty folder. Run as a test (-DPROGRAM=file ...) and by cpack before it
# packs (on the staged tree).
set(_nms_override_variable "TAVIMOOR_SYSCONF_DIR")
set(_nms_checked_programs ${PROGRAM})
if(CPACK_TEMPORARY_INSTALL_DIRECTORY)
  file(GLOB_RECURSE _nms_checked_programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
  list(FILTER _nms_checked_programs INCLUDE REGEX "/bin/[^/]+$")
endif()
if(NOT _nms_checked_programs)
  message(FATAL_ERROR "no program to check")
endif()
foreach(_nms_program IN LISTS _nms_checked_programs)
  file(STRINGS "${_nms_program}" _nms_hits REGEX "${_nms_override_variable}")
  if(_nms_hits)
    message(FATAL_ERROR "${_nms_program} reads ${_nms_override_variable}: it must not be installed or packaged")
  endif()
endforeach()
