// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sorting and filtering of an overview's rows for its list. No column is
// sorted until the user asks for one, so the rows keep the overview's own
// order; addresses, port counts and times sort by value. The filter keeps
// the rows whose name, location, IP address, MAC address or model contains
// the filter text, ignoring case, and that are in the chosen state
// (connected, lost, or either).

#include <QSortFilterProxyModel>

// The filter's rule: some text contains the filter text, ignoring case;
// an empty filter matches everything.
bool TextsMatchFilter(const QStringList& texts, const QString& filter);

class COverviewFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit COverviewFilterModel(QObject* pParent = nullptr);

    enum class State { All, Connected, Lost };

    void SetFilterText(const QString& text);
    QString FilterText() const { return m_strFilter; }
    void SetStateFilter(State state);
    State StateFilter() const { return m_state; }
    // A text filter or a state filter is set.
    bool IsFiltering() const { return !m_strFilter.isEmpty() || m_state != State::All; }
    // "N of M devices".
    QString CountText() const;

protected:
    bool filterAcceptsRow(int nSourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_strFilter;
    State m_state = State::All;
};
