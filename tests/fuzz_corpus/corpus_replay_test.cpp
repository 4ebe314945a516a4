// SPDX-License-Identifier: GPL-3.0-or-later
// Replays a fuzz target's seed corpus through the target's entry point.

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

// Feeds each file of the seed folder, in name order, to the fuzz target's entry point, so the
// seeds also run as an ordinary test.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(CorpusReplay, EverySeedRunsCleanly)
{
    const QDir dir(QStringLiteral(NMS_CORPUS_DIR));
    const QStringList seeds = dir.entryList(QDir::Files, QDir::Name);
    // A missing folder lists nothing either, and the loop would then pass without running a seed.
    ASSERT_FALSE(seeds.isEmpty()) << "no seeds in " << NMS_CORPUS_DIR;
    for (const QString& name : seeds) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        // Adds the seed's name to a failure reported below.
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())),
            0);
    }
}
