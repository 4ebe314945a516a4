# SPDX-License-Identifier: GPL-3.0-or-later
# One line per fuzz target; both the fuzz build and the corpus replay tests read it.
nms_fuzz_target(password_file SOURCE password_file.cpp LIBS nms_prefs_core)
nms_fuzz_target(receive SOURCE receive.cpp LIBS nms_devlink nms_overview_core nms_port_core nms_datascope_core)
nms_fuzz_target(capture_reader SOURCE capture_reader.cpp LIBS nms_datascope_core)
nms_fuzz_target(cap_export SOURCE cap_export.cpp LIBS nms_cap_tool)
nms_fuzz_target(device_labels SOURCE device_labels.cpp LIBS nms_collector)
nms_fuzz_target(bus_messages SOURCE bus_messages.cpp LIBS nms_fleetbus)
