#include "system_folder.h"

#include <QtGlobal>

QString SystemFolder()
{
#ifdef NMS_SYSCONF_OVERRIDE
    const QString strOverride = qEnvironmentVariable("TAVIMOOR_SYSCONF_DIR");
    if (!strOverride.isEmpty())
        return strOverride;
#endif
    return QStringLiteral(NMS_SYSCONF_DIR);
}
