// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A table model's rows as CSV (RFC 4180): UTF-8, a heading line, fields
// separated by commas, lines ended by CRLF; a field holding a comma, a
// quote, a CR or an LF is quoted, with its quotes doubled. A field that a
// spreadsheet would take for a formula (it starts with "=", "+", "-", "@",
// a tab or a CR) is quoted with a leading apostrophe, so it stays text.
// A cell's kExportTextRole text, where the model has one, is written
// instead of the shown text: times carry their offset from UTC there.

#include <QByteArray>
#include <QString>

class CPrompter;
class QAbstractItemModel;

QByteArray CsvField(const QString& text);
QByteArray TableCsv(const QAbstractItemModel& model);

// Asks where to save the CSV (strInitialName suggested) and writes it there
// whole or not at all; a failure is told with strFailure and the reason.
// False when cancelled or failed.
bool SaveCsvFile(CPrompter& prompter, const QByteArray& csv, const QString& strTitle, const QString& strInitialName,
                 const QString& strFailure);
