#include "port/demon_log_save.h"

#include "platform/core/file_move.h"

#include <QFile>

bool MoveDemonLog(const QString& strTempPath, const QString& strTarget, QString* pError)
{
    if (MoveFileReplacing(strTempPath, strTarget, nullptr))
        return true;
    // Only a log that is still there to take its place may replace the file.
    if (QFile::exists(strTempPath) && QFile::exists(strTarget))
        QFile::remove(strTarget);
    return MoveFileReplacing(strTempPath, strTarget, pError);
}
