// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A receiver of commands by id, with an optional update handler per command
// that sets the command's menu and button state. Windows, documents and the
// application derive from it and fill their command map in the constructor.

#include "platform/ui/cmd_ui.h"

#include <functional>
#include <map>
#include <span>

class CCommandTarget {
public:
    using Handler = std::function<void()>;
    using UpdateHandler = std::function<void(CCmdUI&)>;

    virtual ~CCommandTarget() = default;

    // Runs the command's handler; false when this target has none.
    virtual bool OnCommand(int nId);
    // Runs the command's update handler; false when this target has none.
    virtual bool OnUpdateCommand(CCmdUI& cmdUI);
    virtual bool HasCommandHandler(int nId) const;

protected:
    // One entry of the command map; either handler may be empty.
    void MapCommand(int nId, Handler onCommand, UpdateHandler onUpdate = {});
    void MapUpdate(int nId, UpdateHandler onUpdate);

private:
    struct Entry {
        Handler onCommand;
        UpdateHandler onUpdate;
    };
    std::map<int, Entry> m_commandMap;
};

// Routing over a chain of targets (active view first, application last).
// The command goes to the first target that handles it. The state comes
// from the first update handler in the chain; without one the command is
// enabled when some target handles it and disabled when none does.
bool RouteCommand(std::span<CCommandTarget* const> chain, int nId);
void RouteUpdate(std::span<CCommandTarget* const> chain, CCmdUI& cmdUI);
