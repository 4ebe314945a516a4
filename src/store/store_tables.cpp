// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/store_tables.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Reads and writes the rows of the two store tables through prepared or fixed statements. Names,
// groups, locations and details travel as BLOBs, while MACs, addresses and kinds travel as Latin-1
// text. The functions start no transaction themselves, so a caller that needs several writes to
// stand or fall together has to open one around them. Failures pass through one helper that fills
// the error text and returns false, which lets a caller return its result directly.
bool Fail(const QSqlQuery& query, QString& error)
{
    const QSqlError reason = query.lastError();
    error = reason.databaseText().isEmpty() ? reason.text() : reason.databaseText();
    if (error.isEmpty())
        error = QStringLiteral("unknown error");
    return false;
}

// Bytes go in as BLOBs, so a name is kept byte for byte whatever it holds.
QVariant Blob(const QByteArray& bytes)
{
    // A null array would be bound as NULL, which the NOT NULL columns refuse; an empty one is a
    // BLOB of length 0.
    return QVariant(bytes.isNull() ? QByteArray("") : bytes);
}

// Never a null QString, which would go in as NULL.
QString Text(const QByteArray& ascii)
{
    return ascii.isEmpty() ? QStringLiteral("") : QString::fromLatin1(ascii);
}

} // namespace

bool ReadRegistryDevices(QSqlDatabase& db, std::vector<RegistryDevice>& out, QString& error)
{
    QSqlQuery query(db);
    // Rows are read once from first to last, so Qt need not cache them.
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT mac, name, grp, location, ip, port_count, starting_time, connected,"
                                   " last_seen_ms, lost_since_ms FROM device ORDER BY mac")))
        return Fail(query, error);
    // Cleared only once the query runs: a failed statement leaves the caller's list alone, while
    // an error during reading leaves the rows read so far.
    out.clear();
    while (query.next()) {
        RegistryDevice device;
        device.mac = query.value(0).toString().toLatin1();
        device.name = query.value(1).toByteArray();
        device.group = query.value(2).toByteArray();
        device.location = query.value(3).toByteArray();
        device.ip = query.value(4).toString().toLatin1();
        device.nPortCount = query.value(5).toInt();
        // Read as 64 bits because the upper half of the unsigned range, such as 4000000000, does
        // not fit an int.
        device.dwStartingTime = std::uint32_t(query.value(6).toLongLong());
        device.bConnected = query.value(7).toInt() != 0;
        device.lastSeenMs = query.value(8).toLongLong();
        device.lostSinceMs = query.value(9).toLongLong();
        out.push_back(std::move(device));
    }
    // A read that stops on a damaged page ends like the last row.
    if (query.lastError().isValid())
        return Fail(query, error);
    return true;
}

bool WriteRegistryDevice(QSqlDatabase& db, const RegistryDevice& device, QString& error)
{
    QSqlQuery query(db);
    // The MAC is the primary key, so an existing row is replaced as a whole and every column has
    // to be supplied. The values below are bound by position and must follow the column order.
    query.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO device (mac, name, grp, location, ip, port_count, starting_time, connected,"
        " last_seen_ms, lost_since_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(Text(device.mac));
    query.addBindValue(Blob(device.name));
    query.addBindValue(Blob(device.group));
    query.addBindValue(Blob(device.location));
    query.addBindValue(Text(device.ip));
    query.addBindValue(device.nPortCount);
    query.addBindValue(qint64(device.dwStartingTime));
    query.addBindValue(device.bConnected ? 1 : 0);
    query.addBindValue(device.lastSeenMs);
    query.addBindValue(device.lostSinceMs);
    return query.exec() || Fail(query, error);
}

bool DeleteRegistryDevice(QSqlDatabase& db, const QByteArray& mac, QString& error)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM device WHERE mac = ?"));
    // Converted just as in the insert, so the key matches. A MAC without a row is no error.
    query.addBindValue(Text(mac));
    return query.exec() || Fail(query, error);
}

bool InsertEvents(QSqlDatabase& db, const std::deque<StoredEvent>& events, QString& error)
{
    QSqlQuery query(db);
    // Prepared once and bound anew for each event, which spares parsing the statement for every
    // row.
    if (!query.prepare(QStringLiteral("INSERT INTO device_event (time_ms, kind, mac, name, grp, ip, peer, detail)"
                                      " VALUES (?, ?, ?, ?, ?, ?, ?, ?)")))
        return Fail(query, error);
    for (const StoredEvent& event : events) {
        query.bindValue(0, event.timeMs);
        query.bindValue(1, Text(event.kind));
        query.bindValue(2, Text(event.mac));
        query.bindValue(3, Blob(event.name));
        query.bindValue(4, Blob(event.group));
        query.bindValue(5, Text(event.ip));
        query.bindValue(6, event.peer.isEmpty() ? QStringLiteral("") : event.peer);
        query.bindValue(7, Blob(event.detail));
        if (!query.exec())
            return Fail(query, error);
    }
    return true;
}

bool ReadEvents(QSqlDatabase& db, const EventQuery& request, std::vector<StoredEvent>& out, QString& error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const QString order = request.bNewestFirst ? QStringLiteral("DESC") : QStringLiteral("ASC");
    // The direction cannot be a bound value, so one of two fixed words is put in at both places.
    // The id settles events of the same millisecond in the order they were inserted. A range from
    // 1000 to 2000 returns 1000 to 1999, so adjoining ranges share no event.
    query.prepare(QStringLiteral("SELECT time_ms, kind, mac, name, grp, ip, peer, detail FROM device_event"
                                 " WHERE time_ms >= ? AND time_ms < ? ORDER BY time_ms %1, id %1 LIMIT ?")
                      .arg(order));
    query.addBindValue(request.fromMs);
    query.addBindValue(request.toMs);
    // SQLite takes a negative LIMIT as no limit; here -1 becomes 0 and returns no rows.
    query.addBindValue(qMax(0, request.nLimit));
    if (!query.exec())
        return Fail(query, error);
    out.clear();
    while (query.next()) {
        StoredEvent event;
        event.timeMs = query.value(0).toLongLong();
        event.kind = query.value(1).toString().toLatin1();
        event.mac = query.value(2).toString().toLatin1();
        event.name = query.value(3).toByteArray();
        event.group = query.value(4).toByteArray();
        event.ip = query.value(5).toString().toLatin1();
        event.peer = query.value(6).toString();
        event.detail = query.value(7).toByteArray();
        out.push_back(std::move(event));
    }
    // next() also returns false on an error, so the end of the loop alone does not prove that all
    // rows were read.
    if (query.lastError().isValid())
        return Fail(query, error);
    return true;
}

bool DeleteEventsBefore(QSqlDatabase& db, qint64 beforeMs, int& nDeleted, QString& error)
{
    QSqlQuery query(db);
    // An event exactly at the cutoff stays.
    query.prepare(QStringLiteral("DELETE FROM device_event WHERE time_ms < ?"));
    query.addBindValue(beforeMs);
    if (!query.exec())
        return Fail(query, error);
    nDeleted = query.numRowsAffected();
    return true;
}
