// SPDX-License-Identifier: GPL-3.0-or-later
// Files the device store must refuse: not a database, a damaged one,
// another program's, one from a newer version, a path it cannot write, one
// already in use. Each is reported with the file and the reason, and left
// exactly as it was.

#include "store/device_store.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Puts files on disk by raw bytes, by plain SQL or through the store itself, then opens each with
// CDeviceStore and checks the refusal and its message. The first test runs a table of makers and
// compares the file's bytes before and after the attempt. The others try paths that cannot hold a
// file, and two stores sharing one file. A failed ASSERT in a helper returns from that helper
// alone, so a caller that depends on the file has to check for the failure itself.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A database made with plain SQL, as another program would.
void MakeDatabase(const QString& path, const QStringList& statements)
{
    {
        // The inner scope destroys db before removeDatabase below, because Qt wants no
        // QSqlDatabase or query left on a connection being removed. The name keeps it apart from
        // the default connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("maker"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        for (const QString& sql : statements)
            ASSERT_TRUE(QSqlQuery(db).exec(sql)) << sql.toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("maker"));
}

// A store with many rows, then the pages behind the first overwritten.
void MakeDamagedStore(const QString& path)
{
    {
        CDeviceStore store;
        QString error;
        ASSERT_TRUE(store.Open(path, error)) << error.toStdString();
        StoredEvent event;
        event.kind = "lost";
        event.detail = QByteArray(200, 'x');
        // 2000 rows with 200 bytes of detail each are about 400,000 bytes, far above the 40,000
        // checked below, so there are many blocks to damage.
        for (int i = 0; i < 2000; ++i) {
            event.timeMs = i;
            store.AddEvent(event);
        }
        ASSERT_TRUE(store.Flush());
    }
    // Closing checkpointed the log into the file: damage its pages.
    QByteArray bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 40000);
    // Starting at 4096 leaves the SQLite header intact, so the file still looks like a database.
    // The first write covers bytes 4104 to 4303: it skips the 8 bytes that open a block and spoils
    // what follows.
    for (qsizetype at = 4096; at < bytes.size(); at += 4096)
        std::memset(bytes.data() + at + 8, 0xA5, 200);
    WriteBytes(path, bytes);
}

TEST(DeviceStoreFiles, FilesThatAreNotAUsableStoreAreRefusedAndLeftAlone)
{
    struct Case {
        const char* szWhat;
        std::function<void(const QString& path)> make;
        // A fragment the error text must contain, not the whole message.
        const char* szReason;
    };
    // The text file is 20 bytes repeated 300 times, 6000 in all, so it is longer than SQLite's
    // 100-byte header and is not refused merely for being short.
    const Case cases[] = {
        {"text file", [](const QString& path) { WriteBytes(path, QByteArray("MAC,Name\n00-90-e8,x\n").repeated(300)); },
         "not a database"},
        {"damaged", MakeDamagedStore, "damaged"},
        {"another program's",
         [](const QString& path) { MakeDatabase(path, {QStringLiteral("CREATE TABLE notes (body TEXT)")}); },
         "another program"},
        {"newer version",
         [](const QString& path) {
             // Unlike the case above, this has a table named device, and the expected reason is
             // its version number 99.
             MakeDatabase(
                 path, {QStringLiteral("CREATE TABLE device (mac TEXT)"), QStringLiteral("PRAGMA user_version = 99")});
         },
         "newer version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szWhat);
        // Declared before the store, so the store is destroyed first and the folder is removed
        // after it.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("devices.sqlite"));
        c.make(path);
        // Without this check, a maker that failed would leave the store to be tested on a missing
        // or half-made file.
        if (::testing::Test::HasFatalFailure())
            return;
        const QByteArray before = ReadBytes(path);
        CDeviceStore store;
        QString error;
        EXPECT_FALSE(store.Open(path, error));
        EXPECT_FALSE(store.IsOpen());
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.szReason))) << error.toStdString();
        // Queued rows of a store that is not open go nowhere and break nothing.
        store.AddEvent(StoredEvent{});
        EXPECT_FALSE(store.Flush());
        // Closing before the final read means that anything written on close would also show up in
        // the comparison.
        store.Close();
        EXPECT_EQ(ReadBytes(path), before);
    }
}

TEST(DeviceStoreFiles, PathsThatCannotBeWrittenAreRefusedWithTheReason)
{
    QTemporaryDir dir;
    // A regular file used as a parent folder: no directory can be made beneath it.
    WriteBytes(dir.filePath(QStringLiteral("plain-file")), "x");
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.sqlite")));
    struct Case {
        QString strPath;
        const char* szReason;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("plain-file/devices.sqlite")), "cannot make the folder"},
        {dir.filePath(QStringLiteral("folder.sqlite")), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strPath.toStdString());
        CDeviceStore store;
        QString error;
        EXPECT_FALSE(store.Open(c.strPath, error));
        // The message has to open with the full path, so the user can tell which file was refused.
        EXPECT_TRUE(error.startsWith(QStringLiteral("device store ") + c.strPath + QStringLiteral(": ")))
            << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.szReason))) << error.toStdString();
    }
}

TEST(DeviceStoreFiles, ASecondStoreOnTheSameFileIsRefusedUntilTheFirstCloses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devices.sqlite"));
    CDeviceStore first;
    QString error;
    ASSERT_TRUE(first.Open(path, error)) << error.toStdString();
    CDeviceStore second;
    // Both stores live in this process, so the refusal must also work between two connections of
    // one program.
    EXPECT_FALSE(second.Open(path, error));
    EXPECT_TRUE(error.contains(QLatin1String("in use by another program"))) << error.toStdString();
    first.Close();
    // The same object is opened again, so a refused Open must leave it usable for a later try.
    EXPECT_TRUE(second.Open(path, error)) << error.toStdString();
}

} // namespace
