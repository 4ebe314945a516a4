# SPDX-License-Identifier: GPL-3.0-or-later
# Every source, build and script file names its licence in its first lines.
set(tag "SPDX-License-Identifier: GPL-3.0-or-later")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/CMakeLists.txt
  ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/CMakeLists.txt
  ${SOURCE_DIR}/tests/*.cpp ${SOURCE_DIR}/tests/*.h ${SOURCE_DIR}/tests/CMakeLists.txt
  ${SOURCE_DIR}/bench/*.cpp ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/CMakeLists.txt
  ${SOURCE_DIR}/fuzz/*.cpp ${SOURCE_DIR}/fuzz/*.h ${SOURCE_DIR}/fuzz/CMakeLists.txt
  ${SOURCE_DIR}/packaging/*.cpp ${SOURCE_DIR}/packaging/CMakeLists.txt
  ${SOURCE_DIR}/cmake/*.cmake ${SOURCE_DIR}/packaging/*.cmake ${SOURCE_DIR}/tests/*.cmake
  ${SOURCE_DIR}/scripts/*)
list(APPEND files CMakeLists.txt .ci/run)
set(missing "")
foreach(file IN LISTS files)
  file(STRINGS ${SOURCE_DIR}/${file} head LIMIT_COUNT 3)
  string(FIND "${head}" "${tag}" at)
  if(at EQUAL -1)
    string(APPEND missing "  ${file}\n")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "Files without the licence line \"${tag}\":\n${missing}")
endif()
