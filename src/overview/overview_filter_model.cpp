// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/overview_filter_model.h"

#include "overview/overview_texts.h"
#include "platform/core/item_roles.h"

namespace {
// Name, Location, IP Address, MAC Address, Model.
constexpr int kFilteredColumns[] = {0, 1, 2, kMacColumn, 5};
} // namespace

bool TextsMatchFilter(const QStringList& texts, const QString& filter)
{
    if (filter.isEmpty())
        return true;
    for (const QString& text : texts) {
        if (text.contains(filter, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

COverviewFilterModel::COverviewFilterModel(QObject* pParent) : QSortFilterProxyModel(pParent)
{
    // Sorting compares the model's sort keys instead of the displayed text, so 9 ports come before
    // 10.
    setSortRole(kSortKeyRole);
    setDynamicSortFilter(true);
}

// Compares after trimming, so a space typed behind the text does not filter the rows again.
void COverviewFilterModel::SetFilterText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_strFilter)
        return;
    m_strFilter = trimmed;
    invalidateRowsFilter();
}

QString COverviewFilterModel::CountText() const
{
    // The total comes from the source model and the first number from this one: 3 rows passing out
    // of 12 give "3 of 12 devices".
    const int nTotal = sourceModel() ? sourceModel()->rowCount() : 0;
    return QStringLiteral("%1 of %2 devices").arg(rowCount()).arg(nTotal);
}

void COverviewFilterModel::SetStateFilter(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    invalidateRowsFilter();
}

bool COverviewFilterModel::filterAcceptsRow(int nSourceRow, const QModelIndex& sourceParent) const
{
    if (m_state != State::All) {
        // Row image 0 is the connected device's.
        const bool bConnected = sourceModel()->index(nSourceRow, 0, sourceParent).data(kImageIndexRole).toInt() == 0;
        // With Lost chosen, a connected row gives true against false and is dropped; a lost row
        // gives false on both sides and goes on to the text filter.
        if (bConnected != (m_state == State::Connected))
            return false;
    }
    if (m_strFilter.isEmpty())
        return true;
    QStringList texts;
    // The columns stay separate texts, so a match cannot run from one column into the next.
    for (int nColumn : kFilteredColumns)
        texts << sourceModel()->index(nSourceRow, nColumn, sourceParent).data(Qt::DisplayRole).toString();
    return TextsMatchFilter(texts, m_strFilter);
}
