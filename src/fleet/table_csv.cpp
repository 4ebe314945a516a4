// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet/table_csv.h"

#include <QAbstractItemModel>

// Turns a table model's display text into comma-separated UTF-8: TableCsv writes the header line,
// then a line for each row, passing every cell through CsvField, which quotes just those that
// would break the layout.
QByteArray CsvField(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r') && !bytes.contains('\n'))
        return bytes;
    QByteArray quoted = bytes;
    // Quotes inside the field are doubled, so a"b comes out as "a""b".
    quoted.replace("\"", "\"\"");
    return '"' + quoted + '"';
}

QByteArray TableCsv(const QAbstractItemModel& model)
{
    QByteArray csv;
    const auto line = [&](auto field) {
        for (int c = 0; c < model.columnCount(); ++c) {
            if (c > 0)
                csv += ',';
            csv += CsvField(field(c));
        }
        csv += "\r\n";
    };
    line([&](int c) { return model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(); });
    for (int r = 0; r < model.rowCount(); ++r)
        line([&](int c) { return model.index(r, c).data(Qt::DisplayRole).toString(); });
    return csv;
}
