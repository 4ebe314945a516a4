// SPDX-License-Identifier: GPL-3.0-or-later
#include "res/resource_tables.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must stand outside any namespace.
static void InitCompiledResources()
{
    Q_INIT_RESOURCE(resources);
}

void InitResources()
{
    InitCompiledResources();
}
