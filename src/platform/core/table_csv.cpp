// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/table_csv.h"

#include "platform/core/prompter.h"

#include <QAbstractItemModel>
#include <QSaveFile>

#include "platform/core/item_roles.h"

namespace {

bool StartsLikeFormula(const QByteArray& bytes)
{
    return !bytes.isEmpty() && QByteArray("=+-@\t\r").contains(bytes.front());
}

QString CellText(const QModelIndex& index)
{
    // A valid but empty export text still wins: only an invalid variant falls back to the shown
    // text.
    const QVariant exported = index.data(kExportTextRole);
    return exported.isValid() ? exported.toString() : index.data(Qt::DisplayRole).toString();
}

} // namespace

QByteArray CsvField(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // A formula-like field is quoted even when it holds no comma or quote, and negative numbers
    // count as such: -5 is written as "'-5".
    if (StartsLikeFormula(bytes))
        bytes.prepend('\'');
    else if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r') && !bytes.contains('\n'))
        return bytes;
    QByteArray quoted = bytes;
    // Doubled before the outer pair goes on, or that pair would be doubled too: a"b becomes
    // "a""b".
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
    // Only top-level rows are written; the children of a tree model are not visited.
    for (int r = 0; r < model.rowCount(); ++r)
        line([&](int c) { return CellText(model.index(r, c)); });
    return csv;
}

bool SaveCsvFile(CPrompter& prompter, const QByteArray& csv, const QString& strTitle, const QString& strInitialName,
                 const QString& strFailure)
{
    FileDialogRequest request;
    request.strTitle = strTitle;
    request.strInitialName = strInitialName;
    request.strDefaultExtension = QStringLiteral("csv");
    request.strFilter = QStringLiteral("CSV files(*.csv)|*.csv|All Files(*.*)|*.*|");
    const std::optional<QString> target = prompter.GetSaveFileName(request);
    // A cancelled dialog returns false without a message, as nothing failed.
    if (!target)
        return false;
    QSaveFile file(*target);
    // The bytes go to a temporary file that commit() renames over the target, so a short write or
    // a failed commit leaves an existing file as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(csv) == csv.size() && file.commit())
        return true;
    prompter.MessageBox(QStringLiteral("%1\n%2: %3").arg(strFailure, *target, file.errorString()));
    return false;
}
