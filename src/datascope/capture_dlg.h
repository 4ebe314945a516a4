#pragma once
// The "Capturing..." notice shown when a capture starts: a small box without
// a caption that closes itself after a moment. Device traffic goes on while
// it is open.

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
