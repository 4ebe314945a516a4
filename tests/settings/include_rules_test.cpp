// SPDX-License-Identifier: GPL-3.0-or-later
// The layers as the sources spell them: each folder includes only what lies
// below it. A header included across a layer fails here before it becomes a
// dependency the build only notices later.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <vector>

namespace {

struct Rule {
    const char* folder;                 // under src/
    std::vector<const char*> forbidden; // include prefixes it must not use
};

const std::vector<const char*> kSubsystems = {"\"overview/", "\"port/",  "\"datascope/", "\"prefs/",
                                              "\"shell/",    "\"fleet/", "\"res/"};
const std::vector<const char*> kWidgets = {"\"platform/ui/", "<QWidget",         "<QDialog",   "<QMainWindow",
                                           "<QtWidgets",     "<QAbstractButton", "<QLineEdit", "<QApplication>"};

const std::vector<const char*> kSlotTable = {"\"devlink/device_link.h\"", "\"devlink/device_socket.h\""};

std::vector<const char*> Join(std::initializer_list<std::vector<const char*>> parts)
{
    std::vector<const char*> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(IncludeRules, EachFolderIncludesOnlyWhatLiesBelowIt)
{
    const Rule rules[] = {
        {"platform/core", Join({kSubsystems, kWidgets, {"\"devlink/", "\"settings/", "\"layout/"}})},
        {"layout", Join({kSubsystems, kWidgets, {"\"devlink/", "\"settings/", "\"platform/"}})},
        {"settings", Join({kSubsystems, kWidgets, {"\"devlink/", "\"layout/"}})},
        {"devlink", Join({kSubsystems, kWidgets, {"\"store/", "\"fleetbus/"}})},
        {"store", Join({kSubsystems, kWidgets, {"\"fleetbus/"}})},
        // The broker's payloads word ports and models as the console's lists do.
        {"fleetbus", Join({kWidgets, {"\"datascope/", "\"prefs/", "\"shell/", "\"fleet/", "\"res/"}})},
        {"prefs", {"\"datascope/", "\"overview/", "\"port/", "\"shell/", "\"fleet/"}},
        // The windows know devices only through the device source, never the link's slots.
        {"overview", kSlotTable},
        {"port", kSlotTable},
        {"datascope", kSlotTable},
        {"fleet", kSlotTable},
    };
    const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*([\"<][^\">]+[\">])"));
    for (const Rule& rule : rules) {
        const QString strFolder = QStringLiteral(NMS_SOURCE_DIR "/src/") + QLatin1String(rule.folder);
        ASSERT_TRUE(QDir(strFolder).exists()) << strFolder.toStdString();
        QDirIterator files(strFolder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                           QDirIterator::Subdirectories);
        int nFiles = 0;
        while (files.hasNext()) {
            const QString strPath = files.next();
            QFile file(strPath);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << strPath.toStdString();
            ++nFiles;
            int nLine = 0;
            for (const QByteArray& line : file.readAll().split('\n')) {
                ++nLine;
                const QRegularExpressionMatch match = include.match(QString::fromUtf8(line));
                if (!match.hasMatch())
                    continue;
                const QString target = match.captured(1);
                for (const char* szPrefix : rule.forbidden)
                    EXPECT_FALSE(target.startsWith(QLatin1String(szPrefix)))
                        << strPath.toStdString() << ":" << nLine << " includes " << target.toStdString();
            }
        }
        EXPECT_GT(nFiles, 0) << rule.folder;
    }
}

} // namespace
