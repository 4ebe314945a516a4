// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_find_bar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

// A tool bar that collects what to find and asks for the search by signals, without searching
// itself. The buttons and the keys caught in eventFilter emit FindRequested, FindAllRequested or
// Closed; Pattern and Directions read the controls at the moment they are called. SetStatus shows
// an outcome, which stays until the text or the hex box changes.
CScopeFindBar::CScopeFindBar(QWidget* pParent) : QToolBar(QStringLiteral("Find"), pParent)
{
    // QMainWindow::saveState and restoreState know tool bars by their object names.
    setObjectName(QStringLiteral("dataScopeFindBar"));
    setMovable(false);
    setFloatable(false);
    addWidget(new QLabel(QStringLiteral("Find:"), this));
    m_pEdit = new QLineEdit(this);
    m_pEdit->setObjectName(QStringLiteral("findText"));
    m_pEdit->setClearButtonEnabled(true);
    m_pEdit->setMinimumWidth(160);
    // The filter sees the keys before the line edit does, so eventFilter can take Enter and Escape
    // for itself.
    m_pEdit->installEventFilter(this);
    addWidget(m_pEdit);
    m_pHex = new QCheckBox(QStringLiteral("Hex"), this);
    m_pHex->setObjectName(QStringLiteral("findHex"));
    addWidget(m_pHex);
    m_pDirection = new QComboBox(this);
    m_pDirection->setObjectName(QStringLiteral("findDirection"));
    // The enum value travels as item data, so Directions depends on neither the order nor the
    // wording of the entries.
    m_pDirection->addItem(QStringLiteral("Tx and Rx"), int(FindDirections::Both));
    m_pDirection->addItem(QStringLiteral("Tx"), int(FindDirections::Tx));
    m_pDirection->addItem(QStringLiteral("Rx"), int(FindDirections::Rx));
    addWidget(m_pDirection);
    QAction* pPrevious = addAction(QStringLiteral("Previous"), this, [this] { Q_EMIT FindRequested(false); });
    pPrevious->setObjectName(QStringLiteral("findPrevious"));
    QAction* pNext = addAction(QStringLiteral("Next"), this, [this] { Q_EMIT FindRequested(true); });
    pNext->setObjectName(QStringLiteral("findNext"));
    QAction* pAll = addAction(QStringLiteral("Find All"), this, [this] { Q_EMIT FindAllRequested(); });
    pAll->setObjectName(QStringLiteral("findAll"));
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName(QStringLiteral("findStatus"));
    m_pStatus->setMinimumWidth(120);
    addWidget(m_pStatus);
    // The bar is hidden before Closed goes out, so a connected slot finds it already gone; Escape
    // keeps the same order.
    QAction* pClose = addAction(QStringLiteral("Close"), this, [this] {
        hide();
        Q_EMIT Closed();
    });
    pClose->setObjectName(QStringLiteral("findClose"));
    // The status belongs to the pattern last searched and would mislead beside a changed one.
    connect(m_pEdit, &QLineEdit::textChanged, this, [this] { m_pStatus->clear(); });
    connect(m_pHex, &QCheckBox::toggled, this, [this] { m_pStatus->clear(); });
}

void CScopeFindBar::Open()
{
    // Shown first, since a hidden widget cannot hold the keyboard focus.
    show();
    m_pEdit->setFocus(Qt::ShortcutFocusReason);
    m_pEdit->selectAll();
}

// Parses the text anew on each call, as hex bytes or as text depending on the box, so nothing is
// kept that could go stale.
bool CScopeFindBar::Pattern(QByteArray& pattern, QString* pError) const
{
    return ParseFindPattern(m_pEdit->text(), m_pHex->isChecked(), pattern, pError);
}

FindDirections CScopeFindBar::Directions() const
{
    return FindDirections(m_pDirection->currentData().toInt());
}

void CScopeFindBar::SetStatus(const QString& strText)
{
    m_pStatus->setText(strText);
}

QString CScopeFindBar::Status() const
{
    return m_pStatus->text();
}

bool CScopeFindBar::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pEdit && pEvent->type() == QEvent::KeyPress) {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        if (pKey->key() == Qt::Key_Return || pKey->key() == Qt::Key_Enter) {
            // Shift held gives false, a search backward. Returning true ends the event here, so
            // the line edit does not handle the key as well.
            Q_EMIT FindRequested(!(pKey->modifiers() & Qt::ShiftModifier));
            return true;
        }
        if (pKey->key() == Qt::Key_Escape) {
            hide();
            Q_EMIT Closed();
            return true;
        }
    }
    return QToolBar::eventFilter(pWatched, pEvent);
}
