# One line per benchmark program: nms_add_bench(<name> SOURCES ... LIBS ...).
nms_add_bench(receive SOURCES bench_receive.cpp LIBS nms_devlink)
nms_add_bench(load SOURCES bench_load.cpp LIBS nms_devsim)
nms_add_bench(datascope SOURCES bench_datascope.cpp LIBS nms_datascope_core)
if(NMS_GUI)
  nms_add_bench(datascope_paint SOURCES bench_datascope_paint.cpp LIBS nms_datascope)
  nms_add_bench(fleet_views SOURCES bench_fleet_views.cpp LIBS nms_overview nms_res)
endif()
# The collector's page and the program at full load (runs both programs).
nms_add_bench(collector SOURCES bench_collector.cpp LIBS nms_collector)
target_compile_definitions(bench_collector PRIVATE
  NMS_COLLECTOR_PROGRAM="$<TARGET_FILE:tavimoor-collector>" NMS_DEVSIM_PROGRAM="$<TARGET_FILE:tavimoor-devsim>")
add_dependencies(bench_collector tavimoor-collector tavimoor-devsim)
