// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading and writing the store's two tables; the caller holds the
// transaction. Each returns false with the database's reason.

#include "store/store_records.h"

#include <QSqlDatabase>
#include <deque>
#include <vector>

bool ReadRegistryDevices(QSqlDatabase& db, std::vector<RegistryDevice>& out, QString& error);
bool WriteRegistryDevice(QSqlDatabase& db, const RegistryDevice& device, QString& error);
bool DeleteRegistryDevice(QSqlDatabase& db, const QByteArray& mac, QString& error);

bool InsertEvents(QSqlDatabase& db, const std::deque<StoredEvent>& events, QString& error);
bool ReadEvents(QSqlDatabase& db, const EventQuery& query, std::vector<StoredEvent>& out, QString& error);
// Deletes the events older than beforeMs; nDeleted says how many went.
bool DeleteEventsBefore(QSqlDatabase& db, qint64 beforeMs, int& nDeleted, QString& error);
