// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet/device_events_window.h"

#include "fleet/device_event_history.h"
#include "platform/core/table_csv.h"
#include "platform/core/prompter.h"
#include "platform/ui/clipped_text_delegate.h"
#include "settings/history_setting.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// A typical value of each column, for its width in the font in use.
constexpr const char* kSamples[kEventColumnCount] = {
    "2026-12-31 23:59:59",      "DS-Plant-Line-07",           "00-90-e8-12-34-56", "192.168.100.200",
    "MAC on second connection", "from 192.168.100.200:50000", "site-north-3",
};
// Pixels added to each sample's text width, and twice more to the window's width.
constexpr int kCellPadding = 16;
} // namespace

// The history, the prompter and the store are borrowed and must outlive the window. The widgets
// start without a parent and get this window as theirs once their row layouts are added to the
// main layout.
CDeviceEventsWindow::CDeviceEventsWindow(CDeviceEventHistory& history, CPrompter& prompter, CDeviceStore* pStore,
                                         QWidget* pParent)
    : QWidget(pParent, Qt::Window),
      m_history(history),
      m_prompter(prompter),
      m_pStore(pStore),
      m_pFilterBox(new QLineEdit),
      m_pRangeBox(new QComboBox),
      m_pList(new QTreeView),
      m_pCount(new QLabel),
      m_pRetention(new QSpinBox),
      m_pSave(new QPushButton(QStringLiteral("Save as &CSV...")))
{
    setObjectName(QStringLiteral("deviceEvents"));
    setWindowTitle(QStringLiteral("Device Events"));
    // The source is set before the list gets the filter as its model, so the header has its
    // sections when the column widths are set below.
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
    m_pRangeBox->setObjectName(QStringLiteral("eventRange"));
    m_pRangeBox->setAccessibleName(QStringLiteral("Time range"));
    // The position in the box is the enum value. ShowRange and the index handler convert between
    // them by a plain cast, so the items must stay in enum order.
    for (int i = 0; i < kEventRangeCount; ++i)
        m_pRangeBox->addItem(EventRangeText(EventRange(i)));
    m_pList->setObjectName(QStringLiteral("eventList"));
    m_pList->setAccessibleName(QStringLiteral("Device events"));
    m_pList->setModel(&m_filter);
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setAlternatingRowColors(true);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A view does not own its delegate; making the list its parent gets it deleted.
    m_pList->setItemDelegate(new CClippedTextDelegate(m_pList));
    m_pList->header()->setStretchLastSection(true);
    // The last column is left out because the header stretches it.
    for (int c = 0; c < kEventColumnCount - 1; ++c)
        m_pList->setColumnWidth(c, fontMetrics().horizontalAdvance(QString::fromLatin1(kSamples[c])) + kCellPadding);
    m_pCount->setObjectName(QStringLiteral("eventCount"));
    m_pSave->setObjectName(QStringLiteral("saveEvents"));
    m_pRetention->setObjectName(QStringLiteral("eventRetention"));
    m_pRetention->setAccessibleName(QStringLiteral("Keep stored events for"));
    m_pRetention->setRange(0, int(kMaxEventRetentionDays));
    // At the minimum, 0, the box shows this text alone, without prefix and suffix. A value of 30
    // reads "Keep for 30 days".
    m_pRetention->setSpecialValueText(QStringLiteral("for ever"));
    m_pRetention->setPrefix(QStringLiteral("Keep for "));
    m_pRetention->setSuffix(QStringLiteral(" days"));
    m_pRetention->setToolTip(QStringLiteral("Stored events older than this are deleted at the next start"));
    m_pRetention->setVisible(pStore != nullptr);

    auto* pTop = new QHBoxLayout;
    pTop->addWidget(m_pFilterBox, 1);
    pTop->addWidget(m_pRangeBox);
    pTop->addWidget(m_pSave);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pTop);
    pLayout->addWidget(m_pList, 1);
    auto* pBottom = new QHBoxLayout;
    pBottom->addWidget(m_pCount, 1);
    pBottom->addWidget(m_pRetention);
    pLayout->addLayout(pBottom);

    connect(m_pFilterBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filter.SetDeviceText(text);
        ShowCount();
    });
    connect(m_pRangeBox, &QComboBox::currentIndexChanged, this, [this](int nIndex) {
        // An index outside the ranges, such as -1 for no selection, counts as Latest.
        ShowRange(nIndex >= 0 && nIndex < kEventRangeCount ? EventRange(nIndex) : EventRange::Latest);
    });
    // A range goes on with the events recorded after it was read.
    connect(&m_history, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int nFirst, int nLast) {
        // Higher rows are older, so going from nLast down to nFirst hands them over in the order
        // they happened. Keep is used because the live history has already settled each event's
        // kind. While the latest are listed there is no ranged copy and nothing to do.
        for (int nRow = nLast; m_pRanged && nRow >= nFirst; --nRow)
            m_pRanged->Keep(m_history.EventAt(nRow));
    });
    connect(m_pRetention, &QSpinBox::valueChanged, this,
            [this](int nDays) { Q_EMIT RetentionDaysChanged(std::uint32_t(nDays)); });
    connect(m_pSave, &QPushButton::clicked, this, &CDeviceEventsWindow::SaveAsCsv);
    // These signals cover rows that come and go. Switching the source resets the filter instead,
    // which is why ShowRange calls ShowCount itself.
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
    // Members are destroyed before the base class deletes the child widgets, so the list lets go
    // of m_filter while the filter still exists.
    m_pList->setModel(nullptr);
}

void CDeviceEventsWindow::ShowRange(EventRange range)
{
    // A call from code first moves the box. The box's signal calls this method again with the
    // index already matching, so the range is loaded once, and the box and the list agree.
    if (m_pRangeBox->currentIndex() != int(range)) {
        m_pRangeBox->setCurrentIndex(int(range)); // comes back here
        return;
    }
    // The new range is built aside while the list still shows the old one. If loading fails it is
    // dropped, which leaves the live history as the source.
    std::unique_ptr<CDeviceEventHistory> pRanged;
    m_strRangeError.clear();
    if (range != EventRange::Latest) {
        pRanged = std::make_unique<CDeviceEventHistory>(kMaxRangeEvents);
        QString error;
        if (!LoadEventRange(m_pStore, m_history, EventRangeStartMs(range, QDateTime::currentDateTime()), *pRanged,
                            error)) {
            m_strRangeError = QStringLiteral("The stored events could not be read: %1").arg(error);
            pRanged.reset();
        }
    }
    // The order matters: the filter must leave the old ranged history before the next line
    // destroys it.
    m_filter.setSourceModel(pRanged ? pRanged.get() : &m_history);
    m_pRanged = std::move(pRanged);
    ShowCount();
}

void CDeviceEventsWindow::SetRetentionDays(std::uint32_t nDays)
{
    // Setting the value from code must not emit RetentionDaysChanged as if the user had chosen it.
    // Days above the maximum are cut to it before the cast to int.
    const QSignalBlocker quiet(m_pRetention);
    m_pRetention->setValue(int(std::min(nDays, kMaxEventRetentionDays)));
}

void CDeviceEventsWindow::ShowCount()
{
    // The total is that of the current source, ranged or live, before the text filter. With 12
    // matches among 300 events the line reads "12 of 300 events".
    const int nTotal = m_filter.sourceModel()->rowCount();
    QString text = QStringLiteral("%1 of %2 events").arg(m_filter.rowCount()).arg(nTotal);
    // A ranged history that has reached its limit may have left older events out, so the line says
    // which ones are listed.
    if (m_pRanged && nTotal >= kMaxRangeEvents)
        text += QStringLiteral(" (the newest of the range)");
    if (!m_strRangeError.isEmpty())
        text += QStringLiteral("; ") + m_strRangeError;
    m_pCount->setText(text);
}

QByteArray CDeviceEventsWindow::ListedCsv() const
{
    // The filter is exported rather than the history, so the file has the rows and columns that
    // the filter lets through.
    return TableCsv(m_filter);
}

void CDeviceEventsWindow::SaveAsCsv()
{
    // The events listed when the user chose to save are the ones saved,
    // whatever arrives while the dialog is open.
    SaveCsvFile(m_prompter, ListedCsv(), QStringLiteral("Save Device Events"), QStringLiteral("device-events.csv"),
                QStringLiteral("The device events could not be saved."));
}
