# SPDX-License-Identifier: GPL-3.0-or-later
# Run at every build: writes the version and the source commit the build was
# made from into OUTPUT, and rewrites the file only when they changed, so an
# unchanged tree rebuilds nothing. COMMIT, when given, is used as it stands
# (a source tarball has no Git history to ask).
cmake_minimum_required(VERSION 3.25)
if(NOT COMMIT)
  set(COMMIT unknown)
  find_program(git_program git)
  if(git_program)
    execute_process(COMMAND ${git_program} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
      OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(status EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
      set(COMMIT ${head})
      # Changes not yet committed are part of this build too.
      execute_process(COMMAND ${git_program} -C ${SOURCE_DIR} diff --quiet HEAD --
        RESULT_VARIABLE dirty OUTPUT_QUIET ERROR_QUIET)
      if(dirty EQUAL 1)
        string(APPEND COMMIT "-modified")
      endif()
    endif()
  endif()
endif()
# The text goes into a C++ string literal.
string(REGEX REPLACE "[^A-Za-z0-9._+-]" "_" COMMIT "${COMMIT}")
set(text "// Made by the build from the project's version and the source commit.\n#pragma once\n\n")
string(APPEND text "inline constexpr const char* kBuildVersion = \"${VERSION}\";\n")
string(APPEND text "inline constexpr const char* kBuildCommit = \"${COMMIT}\";\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
