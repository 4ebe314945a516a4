// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_jump_list.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
// A dock with a summary line over a list. SetJumps refills both, storing each jump's two positions
// in its item under these roles, so that activating an item can emit JumpChosen without the vector
// it came from.
constexpr int kFirstRole = Qt::UserRole;
constexpr int kLastRole = Qt::UserRole + 1;
} // namespace

CScopeJumpList::CScopeJumpList(const QString& strTitle, const QString& strObjectName, QWidget* pParent)
    : QDockWidget(strTitle, pParent)
{
    // QMainWindow::saveState tells docks apart by this name, so each list needs its own.
    setObjectName(strObjectName);
    auto* pBody = new QWidget(this);
    auto* pLayout = new QVBoxLayout(pBody);
    m_pSummary = new QLabel(pBody);
    m_pList = new QListWidget(pBody);
    pLayout->addWidget(m_pSummary);
    pLayout->addWidget(m_pList, 1);
    setWidget(pBody);
    connect(m_pList, &QListWidget::itemActivated, this, [this](QListWidgetItem* pItem) {
        Q_EMIT JumpChosen(pItem->data(kFirstRole).toInt(), pItem->data(kLastRole).toInt());
    });
}

void CScopeJumpList::SetJumps(const QString& strSummary, const std::vector<ScopeJump>& jumps)
{
    m_pSummary->setText(strSummary);
    m_pList->clear();
    for (const ScopeJump& jump : jumps) {
        // Made with the list as parent, the item is appended to it and owned by it; clear()
        // deletes it.
        auto* pItem = new QListWidgetItem(jump.strText, m_pList);
        pItem->setData(kFirstRole, jump.nFirst);
        pItem->setData(kLastRole, jump.nLast);
    }
}
