# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build BUILD_DIR into the empty folder PREFIX and checks what a
# desktop needs: the programs, the desktop entry and what it names, the
# metainfo, the hicolor icons and the manual pages.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ended with ${status}")
endif()

set(share ${PREFIX}/share)
set(expected
  bin/tavimoor-nms bin/tavimoor-devsim bin/tavimoor-cap bin/tavimoor-collector
  lib/systemd/system/tavimoor-collector.service lib/systemd/system/tavimoor-collector@.service
  share/applications/${APP_ID}.desktop
  share/metainfo/${APP_ID}.metainfo.xml
  share/icons/hicolor/48x48/apps/${APP_ID}.png
  share/icons/hicolor/scalable/apps/${APP_ID}.svg
  share/man/man1/tavimoor-nms.1.gz share/man/man1/tavimoor-devsim.1.gz share/man/man1/tavimoor-cap.1.gz
  share/man/man1/tavimoor-collector.1.gz
  share/doc/tavimoor-nms/copyright share/doc/tavimoor-nms/changelog.gz)
foreach(path IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${path})
    list(APPEND problems "${path} is not installed")
  endif()
endforeach()

# The entry starts an installed program and names the installed icon.
if(EXISTS ${share}/applications/${APP_ID}.desktop)
  file(STRINGS ${share}/applications/${APP_ID}.desktop entry)
  foreach(line IN LISTS entry)
    if(line MATCHES "^Exec=([^ ]+)")
      set(exec ${CMAKE_MATCH_1})
    elseif(line MATCHES "^Icon=(.+)")
      set(icon ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT EXISTS ${PREFIX}/bin/${exec})
    list(APPEND problems "Exec=${exec} is not an installed program")
  endif()
  if(NOT icon STREQUAL APP_ID)
    list(APPEND problems "Icon=${icon} is not the installed icon ${APP_ID}")
  endif()
endif()

# The metainfo launches this entry and lists this version as a release.
if(EXISTS ${share}/metainfo/${APP_ID}.metainfo.xml)
  file(READ ${share}/metainfo/${APP_ID}.metainfo.xml metainfo)
  if(NOT metainfo MATCHES "<launchable type=\"desktop-id\">${APP_ID}\\.desktop</launchable>")
    list(APPEND problems "the metainfo does not launch ${APP_ID}.desktop")
  endif()
  if(NOT metainfo MATCHES "<release version=\"${VERSION}\"")
    list(APPEND problems "the metainfo has no release ${VERSION}")
  endif()
endif()

# The copyright file is in Debian's machine-readable format and names the licence.
set(copyright ${share}/doc/tavimoor-nms/copyright)
if(EXISTS ${copyright})
  file(READ ${copyright} text)
  if(NOT text MATCHES "^Format: https://www\\.debian\\.org/doc/packaging-manuals/copyright-format/1\\.0/\n")
    list(APPEND problems "the copyright file does not start with the machine-readable format line")
  endif()
  if(NOT text MATCHES "\nFiles: \\*\nCopyright: [^\n]+\nLicense: GPL-3\\+\n")
    list(APPEND problems "the copyright file does not put every file under GPL-3+")
  endif()
endif()

# PNG: the signature, then the IHDR chunk with width and height as 32-bit big-endian numbers.
set(png ${share}/icons/hicolor/48x48/apps/${APP_ID}.png)
if(EXISTS ${png})
  file(READ ${png} head LIMIT 24 HEX)
  if(NOT head MATCHES "^89504e470d0a1a0a0000000d49484452")
    list(APPEND problems "the 48x48 icon is not a PNG file")
  elseif(NOT head MATCHES "0000003000000030$")
    list(APPEND problems "the 48x48 icon is not 48 x 48 pixels (head ${head})")
  endif()
endif()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "install to ${PREFIX}:\n  ${text}")
endif()
