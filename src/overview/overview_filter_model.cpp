#include "overview/overview_filter_model.h"

#include "overview/overview_texts.h"
#include "platform/core/item_roles.h"

namespace {
// Name, Location, IP Address, MAC Address, Model.
constexpr int kFilteredColumns[] = {0, 1, 2, kMacColumn, 5};
} // namespace

OverviewFilterModel::OverviewFilterModel(QObject* pParent) : QSortFilterProxyModel(pParent)
{
    setSortRole(kSortKeyRole);
    setDynamicSortFilter(true);
}

void OverviewFilterModel::SetFilterText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_filter)
        return;
    m_filter = trimmed;
    invalidateRowsFilter();
}

QString OverviewFilterModel::CountText() const
{
    const int nTotal = sourceModel() ? sourceModel()->rowCount() : 0;
    return QStringLiteral("%1 of %2 devices").arg(rowCount()).arg(nTotal);
}

bool OverviewFilterModel::filterAcceptsRow(int nSourceRow, const QModelIndex& sourceParent) const
{
    if (m_filter.isEmpty())
        return true;
    const QAbstractItemModel* pSource = sourceModel();
    for (int nColumn : kFilteredColumns) {
        const QString text = pSource->index(nSourceRow, nColumn, sourceParent).data(Qt::DisplayRole).toString();
        if (text.contains(m_filter, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
