// SPDX-License-Identifier: GPL-3.0-or-later
#include "res/resource_tables.h"

#include "res/command_ids.h"

#include <QtGlobal>

namespace {

// One row per command, keyed by id; the menu and toolbar lists below hold bare ids and rely on a
// row here for label, texts and image. The third field is a sentence, a newline and a short name.
// Rows such as Start begin with the newline, so the sentence is empty; Password has no newline,
// and Telnet has a null pointer, so a reader must cope with all three. An image path is given for
// exactly the commands that stand on a toolbar. The shortcut is either the fifth field, as for
// Ctrl+O, or follows a tab in the label, as for Ctrl+C.
constexpr CommandInfo kCommands[] = {
    {ID_FILE_OPEN_CAPTURE, "&Open", "\nOpen\nopen", ":/icons/open.svg", "Ctrl+O"},
    {ID_APP_EXIT, "E&xit", "Quit the application; prompts to save documents\nExit", nullptr},
    {ID_GROUP_OVERVIEW, "Group &Overview", "Show devices in the group.\nGroup Overview", ":/icons/group_overview.svg"},
    {ID_REFRESH_TREE, "&Refresh Group Tree", "Refresh group tree window.\nRefresh group tree", nullptr},
    {ID_VIEW_TOOLBAR, "Main &Toolbar", "Show or hide the toolbar\nToggle ToolBar", nullptr},
    {ID_VIEW_STATUS_BAR, "&Status Bar", "Show or hide the status bar\nToggle StatusBar", nullptr},
    {ID_GROUP_BAR, "&Group Bar", "Toggle Group Tree.\nGroup Tree", ":/icons/group_bar.svg"},
    {ID_PASSWORD, "Pass&word", "Password setting", nullptr},
    {ID_PATH_SETTING, "&Path Setting", "Default file path setting.", nullptr},
    {ID_COMMUNICATION, "&Communication", "Communication Options", nullptr},
    {ID_SCREEN, "&Screen", "Font and background Settings", nullptr},
    {ID_APP_ABOUT, "&About Sendaric...", "Display program information, version number and copyright\nAbout",
     ":/icons/about.svg"},
    {ID_WINDOW_CASCADE, "&Cascade", "Arrange windows so they overlap\nCascade Windows", nullptr},
    {ID_WINDOW_TILE, "&Tile", "Arrange windows as non-overlapping tiles\nTile Windows", nullptr},
    {ID_WINDOW_ARRANGE, "&Arrange Icons", "Arrange icons at the bottom of the window\nArrange Icons", nullptr},

    {ID_ALL_DEVICES, "&All Devices", "Show every device of every group.\nAll Devices", nullptr},
    {ID_ALL_PORTS, "All &Ports", "Show every reported port of every device with its rates.\nAll Ports", nullptr},
    {ID_DEVICE_EVENTS, "Device &Events", "Show the connects, losses and changes of every device.\nDevice Events",
     nullptr},
    {ID_DEVICE_NOTICES, "Device &Notices", "Tell the desktop when a device is lost or comes back.\nDevice Notices",
     nullptr},
    {ID_BROKER_CONNECT, "Connect to &Fleet Broker...",
     "Show the devices of every collector on an MQTT broker instead of listening for devices.\nConnect to Fleet Broker",
     nullptr},
    {ID_BROKER_DISCONNECT, "&Disconnect from Fleet Broker",
     "Leave the fleet broker and listen for devices again.\nDisconnect from Fleet Broker", nullptr},
    {ID_EXPORT_CSV, "Save List as &CSV...", "Save the rows the list shows as a CSV file.\nSave as CSV", nullptr},

    {ID_VIEW_ICON, "&Icon", "Show devices and name as Icons.\nIcon", ":/icons/view_icon.svg"},
    {ID_VIEW_DETAIL, "&Detail", "Show detail informations.\nDetail", ":/icons/view_detail.svg"},
    {ID_WEB_CONFIGURATOR, "&Web Configurator", nullptr, nullptr},
    {ID_TELNET, "&Telnet", nullptr, nullptr},

    {ID_PORT_STATISTICS, "&Statistics", "Show TX/RX Bytes and errors of the device.\nStatistics",
     ":/icons/statistics.svg"},
    {ID_PORT_SETTINGS, "Se&ttings", "Show setting of the device.\nSettings", ":/icons/settings.svg"},
    {ID_PORT_DATASCOPE, "&DataScope", "Show Transferring Data.\nData Scope", ":/icons/datascope.svg"},
    {ID_RESET_COUNT, "Reset &Count", "Reset Data Counts.\nReset Data Count", ":/icons/reset_count.svg"},
    {ID_PORT_TOOLBAR, "&Port Toolbar", nullptr, nullptr},
    {ID_LOGGING_START, "&Logging Start", "\nStart to write the tavimoor log file.\nLogging Start",
     ":/icons/logging_start.svg"},
    {ID_SAVE_LOG, "&Save Log File", "\nStop writing logging file and save.\nLogging Stop", ":/icons/save_log.svg"},

    {ID_SCOPE_START, "&Start", "\nStart", ":/icons/scope_start.svg"},
    {ID_SCOPE_STOP, "S&top", "\nStop", ":/icons/scope_stop.svg"},
    {ID_SCOPE_CLEAR, "C&lear", "\nClear", ":/icons/scope_clear.svg"},
    {ID_CAPTURE_START, "&Cap Start", "\nCap Start", ":/icons/cap_start.svg"},
    {ID_CAPTURE_STOP, "Cap St&op", "\nCap Stop", ":/icons/cap_stop.svg"},
    {ID_SCOPE_HEX, "&Hex", "\nHex", ":/icons/hex.svg"},
    {ID_SCOPE_BACK, "Back", "\nBack", ":/icons/back.svg"},
    {ID_DATASCOPE_TOOLBAR, "&Datascope Toolbar", "\nToggle DSToolBar", nullptr},
    // DataScope: time, selection, find, export and paced replay.
    {ID_SCOPE_TIME, "T&ime", "Show the device time of each row pair\nTime", ":/icons/scope_time.svg"},
    {ID_SCOPE_EXPORT, "&Export Capture...", "Write the capture as a pcapng file\nExport Capture", nullptr},
    {ID_SCOPE_EXPORT_TEXT, "Export as &Text...",
     "Write the capture's records tab-separated, or the rows as shown\nExport as Text", nullptr},
    {ID_EDIT_COPY, "&Copy\tCtrl+C", "Copy the selected positions as Tx and Rx rows\nCopy", nullptr},
    {ID_SCOPE_COPY_HEX, "Copy as &Hex", "Copy the selected bytes as hex, per direction\nCopy as Hex", nullptr},
    {ID_EDIT_SELECT_ALL, "Select &All\tCtrl+A", "Select the whole timeline\nSelect All", nullptr},
    {ID_EDIT_FIND, "&Find...\tCtrl+F", "Find text or hex bytes\nFind", nullptr},
    {ID_REPLAY_PLAY, "&Play", "Replay the capture at the chosen speed; again to pause\nPlay/Pause", nullptr},
    {ID_REPLAY_STEP, "S&tep", "Show the next record of the capture\nStep", nullptr},
    {ID_SCOPE_FILTER_BOTH, "Tx &and Rx", "Show the bytes of both directions\nTx and Rx", nullptr},
    {ID_SCOPE_FILTER_TX, "Tx &Only", "Show only the transmitted bytes\nTx Only", nullptr},
    {ID_SCOPE_FILTER_RX, "Rx O&nly", "Show only the received bytes\nRx Only", nullptr},
    {ID_SCOPE_MARKER, "Set &Marker...", "Mark the selection, with a note\nSet Marker", nullptr, "Ctrl+M"},
    {ID_SCOPE_MARKERS, "Mar&kers", "Show the list of markers\nMarkers", nullptr},
    {ID_SCOPE_GOTO, "&Go To...", "Go to a position or a device time\nGo To", nullptr, "Ctrl+G"},
    {ID_SCOPE_STATISTICS, "Stat&istics",
     "Show traffic and turnaround figures of the timeline or the selection\nStatistics", nullptr},
};

// Used by the main frame's menu alone. kSeparator sits among the ids as an ordinary element and
// has no row in kCommands, so code walking a list must test for it before looking up a command.
constexpr int kFileMenu[] = {ID_FILE_OPEN_CAPTURE, kSeparator, ID_BROKER_CONNECT,
                             ID_BROKER_DISCONNECT, kSeparator, ID_APP_EXIT};
// The device and port lists save what they show.
constexpr int kListFile[] = {ID_FILE_OPEN_CAPTURE, ID_EXPORT_CSV, kSeparator, ID_BROKER_CONNECT,
                             ID_BROKER_DISCONNECT, kSeparator,    ID_APP_EXIT};
// Shared by all four menu bars, as is kHelpMenu, so an id added here appears in every window's
// Settings menu.
constexpr int kSettingsMenu[] = {ID_PASSWORD, ID_PATH_SETTING, ID_COMMUNICATION, ID_SCREEN};
constexpr int kHelpMenu[] = {ID_APP_ABOUT};
// Shared by the overview, port and DataScope menus. The main frame's own menu has no Window popup.
constexpr int kWindowMenu[] = {ID_WINDOW_CASCADE, ID_WINDOW_TILE, ID_WINDOW_ARRANGE};

// The fleet views follow "Refresh Group Tree" in every View menu.
constexpr int kFrameView[] = {ID_GROUP_OVERVIEW, kSeparator,      ID_REFRESH_TREE,    kSeparator,
                              ID_ALL_DEVICES,    ID_ALL_PORTS,    ID_DEVICE_EVENTS,   ID_DEVICE_NOTICES,
                              kSeparator,        ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_GROUP_BAR};
// Repeats the frame's list and puts the Icon and Detail choices before the bar toggles. The shared
// entries are copied, not referenced, so a new fleet view has to be added to all four View lists
// to show up in each window.
constexpr int kOverviewView[] = {ID_GROUP_OVERVIEW, kSeparator,         ID_REFRESH_TREE,  kSeparator,
                                 ID_ALL_DEVICES,    ID_ALL_PORTS,       ID_DEVICE_EVENTS, ID_DEVICE_NOTICES,
                                 kSeparator,        ID_VIEW_ICON,       ID_VIEW_DETAIL,   kSeparator,
                                 ID_VIEW_TOOLBAR,   ID_VIEW_STATUS_BAR, ID_GROUP_BAR};
// Both commands have a null text and no image in kCommands, so only their labels are available.
constexpr int kOverviewConfig[] = {ID_WEB_CONFIGURATOR, ID_TELNET};
// Offers ID_PORT_TOOLBAR where the frame and overview lists offer ID_VIEW_TOOLBAR, so the toggle
// here names the port window's own toolbar.
constexpr int kPortView[] = {ID_GROUP_OVERVIEW, kSeparator,         ID_REFRESH_TREE,  kSeparator,
                             ID_ALL_DEVICES,    ID_ALL_PORTS,       ID_DEVICE_EVENTS, ID_DEVICE_NOTICES,
                             kSeparator,        ID_PORT_STATISTICS, ID_PORT_SETTINGS, kSeparator,
                             ID_PORT_TOOLBAR,   ID_VIEW_STATUS_BAR, ID_GROUP_BAR};
// All of these ids are also buttons in kPortToolbar, which adds statistics and settings from the
// port's View menu.
constexpr int kPortPort[] = {ID_PORT_DATASCOPE, ID_RESET_COUNT, kSeparator, ID_LOGGING_START, ID_SAVE_LOG};
// The three filter entries form one group between separators: both directions, Tx only, Rx only.
// The toolbar toggle is again the window's own, ID_DATASCOPE_TOOLBAR.
constexpr int kScopeView[] = {ID_GROUP_OVERVIEW, kSeparator,           ID_REFRESH_TREE,     kSeparator,
                              ID_ALL_DEVICES,    ID_ALL_PORTS,         ID_DEVICE_EVENTS,    ID_DEVICE_NOTICES,
                              kSeparator,        ID_SCOPE_FILTER_BOTH, ID_SCOPE_FILTER_TX,  ID_SCOPE_FILTER_RX,
                              kSeparator,        ID_DATASCOPE_TOOLBAR, ID_SCOPE_STATISTICS, ID_VIEW_STATUS_BAR,
                              ID_GROUP_BAR};
// DataScope additions.
constexpr int kScopeFile[] = {ID_FILE_OPEN_CAPTURE, ID_SCOPE_EXPORT,      ID_SCOPE_EXPORT_TEXT, kSeparator,
                              ID_BROKER_CONNECT,    ID_BROKER_DISCONNECT, kSeparator,           ID_APP_EXIT};
// Copy, Select All and Find carry their shortcut inside the label, after a tab, while Go To and
// Set Marker have it as a separate field in kCommands. A search for a shortcut has to look in both
// places.
constexpr int kScopeEdit[] = {ID_EDIT_COPY,  ID_SCOPE_COPY_HEX, ID_EDIT_SELECT_ALL, kSeparator,      ID_EDIT_FIND,
                              ID_SCOPE_GOTO, kSeparator,        ID_SCOPE_MARKER,    ID_SCOPE_MARKERS};
constexpr int kScopeReplay[] = {ID_REPLAY_PLAY, ID_REPLAY_STEP};
// The same seven commands, in the same order, follow Open in kScopeToolbar. The two lists are
// separate, so a change to one leaves the other as it was.
constexpr int kScopeScope[] = {ID_SCOPE_START,  ID_SCOPE_STOP, ID_SCOPE_CLEAR, ID_CAPTURE_START,
                               ID_CAPTURE_STOP, ID_SCOPE_HEX,  ID_SCOPE_BACK};

// The tables build upwards: id lists, then popups, then kMenus. Each popup refers to an array
// declared above it, so a new list must come before the popup that names it.
constexpr MenuPopup kFramePopups[] = {
    {"&File", kFileMenu}, {"&View", kFrameView}, {"&Settings", kSettingsMenu}, {"&Help", kHelpMenu}};
// Takes kListFile rather than kFileMenu, which is what gives the overview its CSV export entry;
// the port menu does the same.
constexpr MenuPopup kOverviewPopups[] = {{"&File", kListFile},         {"&View", kOverviewView},
                                         {"&Config", kOverviewConfig}, {"&Window", kWindowMenu},
                                         {"&Settings", kSettingsMenu}, {"&Help", kHelpMenu}};
constexpr MenuPopup kPortPopups[] = {{"&File", kListFile},     {"&View", kPortView},         {"&Port", kPortPort},
                                     {"&Window", kWindowMenu}, {"&Settings", kSettingsMenu}, {"&Help", kHelpMenu}};
// The letters after the ampersands differ within this bar (F, E, V, W, D, R, S, H), so each popup
// has its own access key. A new popup needs a letter not yet taken.
constexpr MenuPopup kScopePopups[] = {
    {"&File", kScopeFile},       {"&Edit", kScopeEdit},     {"&View", kScopeView},        {"&Window", kWindowMenu},
    {"&DataScope", kScopeScope}, {"&Replay", kScopeReplay}, {"&Settings", kSettingsMenu}, {"&Help", kHelpMenu}};

// Ties each menu resource id to its popups. The ids are the IDR_ values also used in kToolbars, so
// one id can select both the menu and the toolbar of a window kind.
constexpr MenuTable kMenus[] = {
    {IDR_MAINFRAME, kFramePopups},
    {IDR_OVERVIEW, kOverviewPopups},
    {IDR_PORT, kPortPopups},
    {IDR_DATASCOPE, kScopePopups},
};

// Icon and Detail are here as well as in the overview's View menu, because the overview has no
// toolbar table of its own.
constexpr int kMainToolbar[] = {ID_GROUP_BAR, kSeparator,     ID_GROUP_OVERVIEW, kSeparator,
                                ID_VIEW_ICON, ID_VIEW_DETAIL, kSeparator,        ID_APP_ABOUT};
constexpr int kPortToolbar[] = {ID_LOGGING_START, ID_SAVE_LOG,       kSeparator, ID_PORT_STATISTICS,
                                ID_PORT_SETTINGS, ID_PORT_DATASCOPE, kSeparator, ID_RESET_COUNT};
// ID_SCOPE_TIME is in none of the menu lists, so this button is the only place in these tables
// that offers it. Removing it here would leave the command with neither a menu entry nor a button.
constexpr int kScopeToolbar[] = {ID_FILE_OPEN_CAPTURE, ID_SCOPE_START, ID_SCOPE_STOP, ID_SCOPE_CLEAR, ID_CAPTURE_START,
                                 ID_CAPTURE_STOP,      ID_SCOPE_HEX,   ID_SCOPE_BACK, kSeparator,     ID_SCOPE_TIME};

// IDR_OVERVIEW has a row in kMenus but none here, so a lookup for it finds nothing.
constexpr ToolbarTable kToolbars[] = {
    {IDR_MAINFRAME, kMainToolbar},
    {IDR_PORT, kPortToolbar},
    {IDR_DATASCOPE, kScopeToolbar},
};

} // namespace

// The span views the static table without copying it, so it stays valid for the whole run and
// callers may keep pointers to its rows.
std::span<const CommandInfo> CommandStrings()
{
    return kCommands;
}

// Hands out all the menus at once; the caller picks a row by its nId, whereas FindToolbar does
// that search itself.
std::span<const MenuTable> MenuTables()
{
    return kMenus;
}

// Linear search over three rows, returning a pointer into the static table that the caller must
// not delete. For IDR_PORT (152) the first row, 128, does not match and the second is returned;
// for IDR_OVERVIEW (129) the loop runs out.
const ToolbarTable* FindToolbar(int nId)
{
    for (const ToolbarTable& table : kToolbars) {
        if (table.nId == nId)
            return &table;
    }
    // A normal result, not an error: callers have to test for null before using the table.
    return nullptr;
}

// Callers pick an image by its position, so the order is part of the contract: blue at 0, red at
// 1.
QStringList DeviceImages()
{
    return {QStringLiteral(":/icons/device_box_blue.svg"), QStringLiteral(":/icons/device_box_red.svg")};
}

// Positions count from 0, so the open folder is 2 and the lost device 4. Inserting a path in the
// middle would shift the images after it.
QStringList TreeImages()
{
    return {QStringLiteral(":/icons/tree_globe.svg"), QStringLiteral(":/icons/tree_folder_closed.svg"),
            QStringLiteral(":/icons/tree_folder_open.svg"), QStringLiteral(":/icons/tree_device.svg"),
            QStringLiteral(":/icons/tree_device_lost.svg")};
}

// The first three positions equal the device's status values, so they cannot be reordered. The
// unknown lamp at index 3 has to be chosen explicitly for any other status.
QStringList StatusLampImages()
{
    return {QStringLiteral(":/icons/lamp_grey.svg"), QStringLiteral(":/icons/lamp_red.svg"),
            QStringLiteral(":/icons/lamp_green.svg"), QStringLiteral(":/icons/lamp_unknown.svg")};
}
