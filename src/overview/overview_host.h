#pragma once
// What a group overview window uses of the main frame: the device link,
// the group tree whose selection names the group a new window lists, the
// program launcher and prompts for the shortcuts, and the port window.

#include <functional>

class CDeviceLink;
class CPrompter;
class CProgramLauncher;
class IGroupTree;

struct OverviewHost {
    CDeviceLink* pLink = nullptr;
    const IGroupTree* pTree = nullptr;
    CProgramLauncher* pLauncher = nullptr;
    CPrompter* pPrompter = nullptr;
    std::function<void(int nSlot)> openPortWindow;

    bool IsComplete() const { return pLink && pTree && pLauncher && pPrompter; }
};
