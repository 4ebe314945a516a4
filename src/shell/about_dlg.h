// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About box: the program icon, the product and version texts, the
// build's version and commit, the licence and OK.

#include <QDialog>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* pParent = nullptr);
};
