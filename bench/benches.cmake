# One line per benchmark program: nms_add_bench(<name> SOURCES ... LIBS ...).
nms_add_bench(receive SOURCES bench_receive.cpp LIBS nms_devlink)
