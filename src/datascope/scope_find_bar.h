// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DataScope's find bar: text or hex bytes, the direction searched, next
// and previous, and a line that says when nothing matches.

#include "datascope/timeline_find.h"

#include <QToolBar>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CScopeFindBar : public QToolBar {
    Q_OBJECT
public:
    explicit CScopeFindBar(QWidget* pParent = nullptr);

    // Shows the bar with the text selected, ready for typing.
    void Open();
    // The pattern of the text; false with the reason for bad hex text.
    bool Pattern(QByteArray& pattern, QString* pError) const;
    FindDirections Directions() const;
    void SetStatus(const QString& strText);
    QString Status() const;
    QLineEdit* Edit() const { return m_pEdit; }

Q_SIGNALS:
    // Enter: forward; Shift+Enter: backward.
    void FindRequested(bool bForward);
    // Every match, in a list with their count.
    void FindAllRequested();
    void Closed();

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    QLineEdit* m_pEdit;
    QCheckBox* m_pHex;
    QComboBox* m_pDirection;
    QLabel* m_pStatus;
};
