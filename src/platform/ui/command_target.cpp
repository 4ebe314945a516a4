// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/command_target.h"

// Keeps handlers by command id and runs them, for one target or along a chain that stops at the
// first target reporting success. A map entry whose handler is empty counts as no handler, so
// routing goes on to the next target; null targets are skipped.
bool CCommandTarget::OnCommand(int nId)
{
    auto it = m_commandMap.find(nId);
    if (it == m_commandMap.end() || !it->second.onCommand)
        return false;
    // A copy: the handler may close the window that owns this map.
    Handler handler = it->second.onCommand;
    handler();
    return true;
}

bool CCommandTarget::OnUpdateCommand(CCmdUI& cmdUI)
{
    auto it = m_commandMap.find(cmdUI.Id());
    if (it == m_commandMap.end() || !it->second.onUpdate)
        return false;
    // Runs in place, not from a copy, so an update handler must not replace its own entry or
    // destroy its target.
    it->second.onUpdate(cmdUI);
    return true;
}

bool CCommandTarget::HasCommandHandler(int nId) const
{
    auto it = m_commandMap.find(nId);
    return it != m_commandMap.end() && it->second.onCommand;
}

void CCommandTarget::MapCommand(int nId, Handler onCommand, UpdateHandler onUpdate)
{
    // Replaces the whole entry: an update handler set earlier for this id is lost unless it is
    // passed again.
    m_commandMap[nId] = Entry{std::move(onCommand), std::move(onUpdate)};
}

void CCommandTarget::MapUpdate(int nId, UpdateHandler onUpdate)
{
    // Keeps a command handler already mapped, so for one id this belongs after MapCommand.
    m_commandMap[nId].onUpdate = std::move(onUpdate);
}

bool RouteCommand(std::span<CCommandTarget* const> chain, int nId)
{
    for (CCommandTarget* pTarget : chain) {
        if (pTarget && pTarget->OnCommand(nId))
            return true;
    }
    return false;
}

void RouteUpdate(std::span<CCommandTarget* const> chain, CCmdUI& cmdUI)
{
    for (CCommandTarget* pTarget : chain) {
        if (pTarget && pTarget->OnUpdateCommand(cmdUI))
            return;
    }
    bool bHandled = false;
    for (CCommandTarget* pTarget : chain) {
        if (pTarget && pTarget->HasCommandHandler(cmdUI.Id())) {
            bHandled = true;
            break;
        }
    }
    cmdUI.Enable(bHandled);
}
