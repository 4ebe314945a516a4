// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A dockable list of places in the timeline (the markers, the results of a
// find all) under a line that counts them; choosing an entry goes there.

#include <QDockWidget>

class QLabel;
class QListWidget;

struct ScopeJump {
    int nFirst = 0;
    int nLast = 0;
    QString strText;
};

class CScopeJumpList : public QDockWidget {
    Q_OBJECT
public:
    CScopeJumpList(const QString& strTitle, const QString& strObjectName, QWidget* pParent = nullptr);
    void SetJumps(const QString& strSummary, const std::vector<ScopeJump>& jumps);
    QLabel* Summary() const { return m_pSummary; }
    QListWidget* List() const { return m_pList; }

Q_SIGNALS:
    void JumpChosen(int nFirst, int nLast);

private:
    QLabel* m_pSummary;
    QListWidget* m_pList;
};
