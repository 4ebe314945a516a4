// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/store_schema.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Opens the SQLite file and accepts it only after a row of checks that run from harmless to
// changing: version, foreign tables, damage, then WAL mode and a trial write lock. An empty file
// of version 0 gets the tables below. These statements describe schema kStoreSchemaVersion, so a
// change to them needs a new version number and a step that brings older files up to it.
const char* const kSchema[] = {
    "CREATE TABLE device ("
    " mac TEXT PRIMARY KEY NOT NULL, name BLOB NOT NULL, grp BLOB NOT NULL, location BLOB NOT NULL,"
    " ip TEXT NOT NULL, port_count INTEGER NOT NULL, starting_time INTEGER NOT NULL,"
    " connected INTEGER NOT NULL, last_seen_ms INTEGER NOT NULL, lost_since_ms INTEGER NOT NULL)",
    "CREATE TABLE device_event ("
    " id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, kind TEXT NOT NULL, mac TEXT NOT NULL,"
    " name BLOB NOT NULL, grp BLOB NOT NULL, ip TEXT NOT NULL, peer TEXT NOT NULL, detail BLOB NOT NULL)",
    "CREATE INDEX device_event_time ON device_event (time_ms)",
};

QString Reason(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

// The first column of the statement's first row.
bool QueryValue(QSqlDatabase& db, const QString& sql, QVariant& value, QString& error)
{
    QSqlQuery query(db);
    // A statement that yields no row counts as a failure too, so value is set only on success.
    if (!query.exec(sql) || !query.next()) {
        error = Reason(query.lastError());
        return false;
    }
    value = query.value(0);
    return true;
}

bool CreateSchema(QSqlDatabase& db, QString& error)
{
    // Tables, index and version number are committed together; a file cannot end up with tables
    // but still version 0, which the next start would refuse as foreign.
    if (!ExecStatement(db, QStringLiteral("BEGIN IMMEDIATE"), error))
        return false;
    for (const char* statement : kSchema) {
        if (!ExecStatement(db, QString::fromLatin1(statement), error)) {
            QString ignored;
            ExecStatement(db, QStringLiteral("ROLLBACK"), ignored);
            return false;
        }
    }
    return ExecStatement(db, QStringLiteral("PRAGMA user_version = %1").arg(kStoreSchemaVersion), error)
           && ExecStatement(db, QStringLiteral("COMMIT"), error);
}

// Reads before it writes: a file that is not ours is left as it was.
bool CheckAndMigrate(QSqlDatabase& db, QString& error)
{
    QVariant value;
    // The first read finds a file that is not SQLite at all.
    if (!QueryValue(db, QStringLiteral("PRAGMA user_version"), value, error))
        return false;
    const int nVersion = value.toInt();
    // Comes before the other checks because nothing further can be assumed about a layout with a
    // higher number.
    if (nVersion > kStoreSchemaVersion) {
        error = QStringLiteral("it was written by a newer version (schema %1; this one knows %2)")
                    .arg(nVersion)
                    .arg(kStoreSchemaVersion);
        return false;
    }
    if (!QueryValue(db, QStringLiteral("SELECT count(*) FROM sqlite_master"), value, error))
        return false;
    // SQLite gives a new file version 0, so 0 with an empty sqlite_master means a fresh file, and
    // 0 with entries means that something else made them.
    if (nVersion == 0 && value.toInt() != 0) {
        error = QStringLiteral("it holds tables of another program");
        return false;
    }
    // The argument ends the check at the first problem; a sound file answers with the single row
    // "ok".
    if (!QueryValue(db, QStringLiteral("PRAGMA quick_check(1)"), value, error))
        return false;
    if (value.toString() != QLatin1String("ok")) {
        error = QStringLiteral("the file is damaged (%1)").arg(value.toString());
        return false;
    }
    if (!QueryValue(db, QStringLiteral("PRAGMA journal_mode = WAL"), value, error))
        return false;
    // SQLite reports the mode now in effect instead of an error when it cannot switch, so the
    // answer has to be compared.
    if (value.toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        error = QStringLiteral("cannot use write-ahead logging (journal mode %1)").arg(value.toString());
        return false;
    }
    // Unlike WAL mode this setting is not stored in the file, so each opening sets it again.
    if (!ExecStatement(db, QStringLiteral("PRAGMA synchronous = NORMAL"), error))
        return false;
    if (nVersion == kStoreSchemaVersion) {
        // Also proves the file can be written before anything is queued for it.
        return ExecStatement(db, QStringLiteral("BEGIN IMMEDIATE"), error)
               && ExecStatement(db, QStringLiteral("COMMIT"), error);
    }
    return CreateSchema(db, error);
}

} // namespace

bool ExecStatement(QSqlDatabase& db, const QString& sql, QString& error)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    error = Reason(query.lastError());
    return false;
}

bool OpenStoreDatabase(const QString& strPath, const QString& strConnection, QString& error)
{
    // The connection stays registered under its name after this local handle is gone; the caller
    // fetches it by that name and has to remove it, also after a failure.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), strConnection);
    if (!db.isValid()) {
        error = QStringLiteral("the SQLite driver of Qt SQL is missing (package libqt6sql6-sqlite)");
        return false;
    }
    db.setDatabaseName(strPath);
    // Another program holding a lock for a moment is waited for, not an error.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    // Asked before open(), which creates a missing file; afterwards the two cases look the same.
    const bool bExisted = QFile::exists(strPath);
    if (!db.open()) {
        error = Reason(db.lastError());
        return false;
    }
    if (!bExisted)
        QFile::setPermissions(strPath, QFile::ReadOwner | QFile::WriteOwner);
    if (!CheckAndMigrate(db, error)) {
        db.close();
        return false;
    }
    return true;
}
