// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command ids of the menus and toolbars, and the ids of the menus,
// toolbars and document templates they belong to.

// Menus, toolbars and templates.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDR_OVERVIEW = 129;
inline constexpr int IDR_PORT = 152;
inline constexpr int IDR_DATASCOPE = 172;

// Main frame and application.
inline constexpr int ID_FILE_OPEN_CAPTURE = 61219;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_GROUP_BAR = 32773;
inline constexpr int ID_GROUP_OVERVIEW = 32775;
inline constexpr int ID_REFRESH_TREE = 32794;
inline constexpr int ID_VIEW_TOOLBAR = 59392;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;
inline constexpr int ID_PATH_SETTING = 32810;
inline constexpr int ID_PASSWORD = 32811;
inline constexpr int ID_COMMUNICATION = 32812;
inline constexpr int ID_SCREEN = 32813;
inline constexpr int ID_WINDOW_ARRANGE = 57649;
inline constexpr int ID_WINDOW_CASCADE = 57650;
inline constexpr int ID_WINDOW_TILE = 57651;

// Fleet views: every device, the event history, desktop notices.
inline constexpr int ID_ALL_DEVICES = 32840;
inline constexpr int ID_DEVICE_EVENTS = 32841;
inline constexpr int ID_DEVICE_NOTICES = 32842;
inline constexpr int ID_EXPORT_CSV = 32843;
inline constexpr int ID_ALL_PORTS = 32844;
// The fleet broker the console attaches to instead of listening.
inline constexpr int ID_BROKER_CONNECT = 32845;
inline constexpr int ID_BROKER_DISCONNECT = 32846;

// Group overview list.
inline constexpr int ID_VIEW_ICON = 32782;
inline constexpr int ID_VIEW_DETAIL = 32783;
inline constexpr int ID_WEB_CONFIGURATOR = 32795;
inline constexpr int ID_TELNET = 32796;

// Port window.
inline constexpr int ID_PORT_STATISTICS = 61216;
inline constexpr int ID_PORT_SETTINGS = 61217;
inline constexpr int ID_PORT_DATASCOPE = 61218;
inline constexpr int ID_RESET_COUNT = 32820;
inline constexpr int ID_PORT_TOOLBAR = 32808;
inline constexpr int ID_LOGGING_START = 32814;
inline constexpr int ID_SAVE_LOG = 32815;

// DataScope window.
inline constexpr int ID_SCOPE_START = 61220;
inline constexpr int ID_SCOPE_STOP = 61221;
inline constexpr int ID_SCOPE_CLEAR = 61222;
inline constexpr int ID_CAPTURE_START = 61223;
inline constexpr int ID_CAPTURE_STOP = 61224;
inline constexpr int ID_SCOPE_HEX = 61225;
inline constexpr int ID_SCOPE_BACK = 61226;
inline constexpr int ID_DATASCOPE_TOOLBAR = 32809;
// DataScope window: time, selection, find, export and paced replay.
inline constexpr int ID_SCOPE_TIME = 61240;
inline constexpr int ID_SCOPE_EXPORT = 61241;
inline constexpr int ID_SCOPE_COPY_HEX = 61242;
inline constexpr int ID_REPLAY_PLAY = 61243;
inline constexpr int ID_REPLAY_STEP = 61244;
inline constexpr int ID_SCOPE_STATISTICS = 61245;
inline constexpr int ID_SCOPE_EXPORT_TEXT = 61246;
inline constexpr int ID_SCOPE_FILTER_BOTH = 61247;
inline constexpr int ID_SCOPE_FILTER_TX = 61248;
inline constexpr int ID_SCOPE_FILTER_RX = 61249;
inline constexpr int ID_SCOPE_GOTO = 61250;
inline constexpr int ID_SCOPE_MARKER = 61251;
inline constexpr int ID_SCOPE_MARKERS = 61252;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_FIND = 57636;
inline constexpr int ID_EDIT_SELECT_ALL = 57642;
