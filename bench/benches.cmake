# SPDX-License-Identifier: GPL-3.0-or-later
# One line per benchmark program: nms_add_bench(<name> SOURCES ... LIBS ...).
nms_add_bench(receive SOURCES bench_receive.cpp LIBS nms_devlink)
nms_add_bench(accept SOURCES bench_accept.cpp LIBS nms_devlink)
nms_add_bench(load SOURCES bench_load.cpp LIBS nms_devsim)
nms_add_bench(datascope SOURCES bench_datascope.cpp LIBS nms_datascope_core)
if(NMS_GUI)
  nms_add_bench(datascope_paint SOURCES bench_datascope_paint.cpp widget_bench_main.cpp LIBS nms_datascope)
  nms_add_bench(fleet_views SOURCES bench_fleet_views.cpp widget_bench_main.cpp LIBS nms_overview nms_res)
endif()
# The collector's page and the program at full load (runs both programs).
nms_add_bench(collector SOURCES bench_collector.cpp collector_probe.cpp collector_probe.h LIBS nms_collector)
target_compile_definitions(bench_collector PRIVATE
  NMS_COLLECTOR_PROGRAM="$<TARGET_FILE:tavimoor-collector>" NMS_DEVSIM_PROGRAM="$<TARGET_FILE:tavimoor-devsim>")
add_dependencies(bench_collector tavimoor-collector tavimoor-devsim)
# The collector's HTTP side under abuse at full load (runs both programs).
nms_add_bench(http_attacks SOURCES bench_http_attacks.cpp collector_probe.cpp collector_probe.h LIBS Qt6::Core Qt6::Network)
target_compile_definitions(bench_http_attacks PRIVATE
  NMS_COLLECTOR_PROGRAM="$<TARGET_FILE:tavimoor-collector>" NMS_DEVSIM_PROGRAM="$<TARGET_FILE:tavimoor-devsim>")
add_dependencies(bench_http_attacks tavimoor-collector tavimoor-devsim)
if(NMS_GUI)
  # Full load with a real DataScope window; the soak's console and peers.
  nms_add_bench(scope_load
    SOURCES bench_scope_load.cpp widget_bench_main.cpp
      ${CMAKE_SOURCE_DIR}/tests/soak/soak_console.cpp ${CMAKE_SOURCE_DIR}/tests/soak/soak_measures.cpp
      ${CMAKE_SOURCE_DIR}/tests/soak/raw_peer.cpp ${CMAKE_SOURCE_DIR}/tests/support/event_wait.cpp
      ${CMAKE_SOURCE_DIR}/tests/support/test_peer.cpp
    LIBS nms_datascope nms_devsim nms_port_core)
  target_compile_definitions(bench_scope_load PRIVATE NMS_DEVSIM_PATH="$<TARGET_FILE:tavimoor-devsim>")
  add_dependencies(bench_scope_load tavimoor-devsim)
endif()
if(NMS_GUI)
  # A 210 MB capture opened in a replay window and by the capture tool.
  nms_add_bench(capture_replay SOURCES bench_capture_replay.cpp LIBS nms_datascope)
  target_compile_definitions(bench_capture_replay PRIVATE NMS_CAP_TOOL="$<TARGET_FILE:tavimoor-cap>")
  add_dependencies(bench_capture_replay tavimoor-cap)
  # Start-up of the console program against a minimal Qt program of its shape.
  add_executable(startup_reference startup_reference.cpp)
  target_link_libraries(startup_reference PRIVATE Qt6::Widgets Qt6::Network)
  nms_add_bench(startup SOURCES bench_startup.cpp LIBS nms_settings Qt6::Network)
  target_compile_definitions(bench_startup PRIVATE
    NMS_CONSOLE_PROGRAM="$<TARGET_FILE:tavimoor-nms>" NMS_STARTUP_REFERENCE="$<TARGET_FILE:startup_reference>")
  add_dependencies(bench_startup tavimoor-nms startup_reference)
endif()
# A console's fleet on one local mosquitto with 20 collectors (runs mosquitto and both programs).
find_program(NMS_BENCH_MOSQUITTO mosquitto PATHS /usr/sbin /sbin)
if(NOT NMS_BENCH_MOSQUITTO)
  set(NMS_BENCH_MOSQUITTO mosquitto)
endif()
nms_add_bench(fleet_broker
  SOURCES bench_fleet_broker.cpp collector_probe.cpp collector_probe.h ${CMAKE_SOURCE_DIR}/tests/support/free_port.cpp
  LIBS nms_fleetbus Qt6::Network)
target_compile_definitions(bench_fleet_broker PRIVATE
  NMS_COLLECTOR_PROGRAM="$<TARGET_FILE:tavimoor-collector>" NMS_DEVSIM_PROGRAM="$<TARGET_FILE:tavimoor-devsim>"
  NMS_MOSQUITTO="${NMS_BENCH_MOSQUITTO}")
add_dependencies(bench_fleet_broker tavimoor-collector tavimoor-devsim)
if(NMS_GUI)
  # The console program attached to the same broker.
  target_compile_definitions(bench_fleet_broker PRIVATE NMS_CONSOLE_PROGRAM="$<TARGET_FILE:tavimoor-nms>")
  add_dependencies(bench_fleet_broker tavimoor-nms)
endif()
