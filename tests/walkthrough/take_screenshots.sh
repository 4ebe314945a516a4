#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Screenshots of the console's windows for the user documentation: runs the
# walkthrough on a virtual X screen and leaves one PNG per sight in the
# given folder. Usage: take_screenshots.sh <walkthrough_tests program> <folder>
set -eu
program=$1
folder=$2
mkdir -p "$folder"
# Leaks reported inside the X and D-Bus client libraries are not the console's.
ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=xcb NMS_WALKTHROUGH_SHOTS=$folder \
    xvfb-run -a -s "-screen 0 1280x800x24" "$program" \
    --gtest_filter='CWalkthroughTest.GroupsOverviewPortWindowDataScopeAndCapture:CWalkthroughTest.SettingsMenuOpensEachPreferenceDialog:CWalkthroughTest.AllDevicesFilteredAndSortedAndALostDeviceIsTold:CWalkthroughTest.TwoHundredDevicesWorkedThroughTheContextMenu'
