// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The store's SQLite file: opened in WAL mode, checked, and brought to the
// schema this program writes (PRAGMA user_version). A file that is damaged,
// belongs to something else or comes from a newer version is refused with
// the reason and left as it is.

#include <QSqlDatabase>
#include <QString>

inline constexpr int kStoreSchemaVersion = 1;

// Opens the file in a connection of the given name, creating file and
// schema when there are none. False with a reason for the user.
bool OpenStoreDatabase(const QString& strPath, const QString& strConnection, QString& error);
// Runs one statement; false with the database's reason.
bool ExecStatement(QSqlDatabase& db, const QString& sql, QString& error);
