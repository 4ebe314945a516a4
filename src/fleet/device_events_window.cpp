// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet/device_events_window.h"

#include "fleet/device_event_history.h"
#include "platform/core/table_csv.h"
#include "platform/core/prompter.h"
#include "platform/ui/clipped_text_delegate.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// A typical value of each column, for its width in the font in use.
constexpr const char* kSamples[kEventColumnCount] = {
    "2026-12-31 23:59:59", "DS-Plant-Line-07", "00-90-e8-12-34-56", "192.168.100.200", "MAC on second connection",
    "from 192.168.100.200:50000",
};
constexpr int kCellPadding = 16;
} // namespace

CDeviceEventsWindow::CDeviceEventsWindow(DeviceEventHistory& history, CPrompter& prompter, QWidget* pParent)
    : QWidget(pParent, Qt::Window),
      m_history(history),
      m_prompter(prompter),
      m_pFilterBox(new QLineEdit),
      m_pList(new QTreeView),
      m_pCount(new QLabel),
      m_pSave(new QPushButton(QStringLiteral("Save as &CSV...")))
{
    setObjectName(QStringLiteral("deviceEvents"));
    setWindowTitle(QStringLiteral("Device Events"));
    m_filter.setSourceModel(&m_history);

    m_pFilterBox->setObjectName(QStringLiteral("eventFilter"));
    m_pFilterBox->setPlaceholderText(QStringLiteral("Filter by device name, MAC or IP address"));
    m_pFilterBox->setClearButtonEnabled(true);
    m_pFilterBox->setAccessibleName(QStringLiteral("Event filter"));
    auto* pFind = new QShortcut(QKeySequence::Find, this);
    connect(pFind, &QShortcut::activated, m_pFilterBox, [this] {
        m_pFilterBox->setFocus(Qt::ShortcutFocusReason);
        m_pFilterBox->selectAll();
    });
    m_pList->setObjectName(QStringLiteral("eventList"));
    m_pList->setAccessibleName(QStringLiteral("Device events"));
    m_pList->setModel(&m_filter);
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setAlternatingRowColors(true);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->setItemDelegate(new CClippedTextDelegate(m_pList));
    m_pList->header()->setStretchLastSection(true);
    for (int c = 0; c < kEventColumnCount - 1; ++c)
        m_pList->setColumnWidth(c, fontMetrics().horizontalAdvance(QString::fromLatin1(kSamples[c])) + kCellPadding);
    m_pCount->setObjectName(QStringLiteral("eventCount"));
    m_pSave->setObjectName(QStringLiteral("saveEvents"));

    auto* pTop = new QHBoxLayout;
    pTop->addWidget(m_pFilterBox, 1);
    pTop->addWidget(m_pSave);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pTop);
    pLayout->addWidget(m_pList, 1);
    pLayout->addWidget(m_pCount);

    connect(m_pFilterBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filter.SetDeviceText(text);
        ShowCount();
    });
    connect(m_pSave, &QPushButton::clicked, this, &CDeviceEventsWindow::SaveAsCsv);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_filter, signal, this, &CDeviceEventsWindow::ShowCount);
    ShowCount();

    int nWidth = 0;
    for (int c = 0; c < kEventColumnCount; ++c)
        nWidth += m_pList->columnWidth(c);
    // The last column's sample stands for the shorter details; longer ones
    // stretch it or show in their tooltip.
    resize(std::max(nWidth + 2 * kCellPadding, 900), 420);
}

CDeviceEventsWindow::~CDeviceEventsWindow()
{
    m_pList->setModel(nullptr);
}

void CDeviceEventsWindow::ShowCount()
{
    m_pCount->setText(QStringLiteral("%1 of %2 events").arg(m_filter.rowCount()).arg(m_history.rowCount()));
}

QByteArray CDeviceEventsWindow::ListedCsv() const
{
    return TableCsv(m_filter);
}

void CDeviceEventsWindow::SaveAsCsv()
{
    // The events listed when the user chose to save are the ones saved,
    // whatever arrives while the dialog is open.
    SaveCsvFile(m_prompter, ListedCsv(), QStringLiteral("Save Device Events"), QStringLiteral("device-events.csv"),
                QStringLiteral("The device events could not be saved."));
}
