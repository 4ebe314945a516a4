# One line per benchmark program: nms_add_bench(<name> SOURCES ... LIBS ...).
