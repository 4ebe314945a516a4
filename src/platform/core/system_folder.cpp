#include "system_folder.h"

#include <QtGlobal>

QString SystemFolder()
{
    const QString strOverride = qEnvironmentVariable("TAVIMOOR_SYSCONF_DIR");
    if (!strOverride.isEmpty())
        return strOverride;
    return QStringLiteral(NMS_SYSCONF_DIR);
}
