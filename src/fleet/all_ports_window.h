// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "All Ports" window: every reported port of every device, sortable by
// each column (rates and errors by value) to find the busiest ports and the
// ports gaining errors, narrowed by a text that the device name, group, MAC
// or port contains, and saved as CSV.

#include <QSortFilterProxyModel>
#include <QWidget>

class CAllPortsModel;
class CPrompter;
class QLabel;
class QLineEdit;
class QTreeView;

class CAllPortsWindow final : public QWidget {
    Q_OBJECT
public:
    CAllPortsWindow(CAllPortsModel& model, CPrompter& prompter, QWidget* pParent = nullptr);
    ~CAllPortsWindow() override;

    void SaveAsCsv();
    QLineEdit* FilterBox() const { return m_pFilterBox; }
    QTreeView* List() const { return m_pList; }

private:
    void ShowCount();

    CAllPortsModel& m_model;
    CPrompter& m_prompter;
    QSortFilterProxyModel m_filter;
    QLineEdit* m_pFilterBox;
    QTreeView* m_pList;
    QLabel* m_pCount;
};
