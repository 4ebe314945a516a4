// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A timed notice: a small box without a caption that shows one line and
// closes itself after a moment ("Capturing..." when a capture starts, the
// demon log's start notice). Device traffic goes on while it is open.

#include <QDialog>
#include <QString>
#include <QTimer>

class QLabel;

class CCaptureDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 198;
    static constexpr int IDC_CAPTURING = 1040;

    explicit CCaptureDlg(int nCloseAfterMs, QWidget* pParent = nullptr);

    QString m_strText;

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    QLabel* m_pText;
    QTimer m_timer;
    int m_nCloseAfterMs;
};
