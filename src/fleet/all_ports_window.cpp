// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet/all_ports_window.h"

#include "fleet/all_ports_model.h"
#include "platform/core/item_roles.h"
#include "platform/core/table_csv.h"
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
// Shows the port model through a proxy of its own that sorts and filters. The list, the count
// label and the CSV export all read that proxy, so they agree on which rows are in view. Text
// typed in the filter box goes to the proxy and leaves the model unchanged. The samples here, one
// for each column in the model's order, set the initial column widths.
constexpr const char* kSamples[kAllPortsColumnCount] = {
    "DS-Plant-Line-07", "Production-Line", "00-90-e8-12-34-56", "P48",          "4294967295",
    "4294967295",       "92.2 KB",         "92.2 KB",           "\u25B2 +65535"};
constexpr int kCellPadding = 24;
} // namespace

CAllPortsWindow::CAllPortsWindow(CAllPortsModel& model, CPrompter& prompter, QWidget* pParent)
    : QWidget(pParent, Qt::Window),
      m_model(model),
      m_prompter(prompter),
      m_pFilterBox(new QLineEdit),
      m_pList(new QTreeView),
      m_pCount(new QLabel)
{
    setObjectName(QStringLiteral("allPorts"));
    setWindowTitle(QStringLiteral("All Ports"));
    m_filter.setSourceModel(&m_model);
    // The proxy compares the model's sort values, not the displayed texts, so counts and rates
    // sort by size.
    m_filter.setSortRole(kSortKeyRole);
    // -1 makes the filter search every column, so a typed number can match a byte count as well as
    // a port.
    m_filter.setFilterKeyColumn(-1);
    m_filter.setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Rows are sorted and filtered again when a report changes them, not only when the user acts.
    m_filter.setDynamicSortFilter(true);

    m_pFilterBox->setObjectName(QStringLiteral("portFilter"));
    m_pFilterBox->setPlaceholderText(QStringLiteral("Filter by device, group, MAC or port"));
    m_pFilterBox->setAccessibleName(QStringLiteral("Port filter"));
    m_pFilterBox->setClearButtonEnabled(true);
    m_pList->setObjectName(QStringLiteral("portList"));
    m_pList->setAccessibleName(QStringLiteral("All ports"));
    // Indexes from the list are the proxy's; map them to the source before using them on m_model.
    m_pList->setModel(&m_filter);
    m_pList->setRootIsDecorated(false);
    m_pList->setUniformRowHeights(true);
    m_pList->setSortingEnabled(true);
    // Enabling sorting sorts at once by the header's current column. Column -1 undoes that: ports
    // stand in the order they first reported until a heading is clicked.
    m_pList->sortByColumn(-1, Qt::AscendingOrder);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->setItemDelegate(new CClippedTextDelegate(m_pList));
    int nWidth = 0;
    for (int c = 0; c < kAllPortsColumnCount; ++c) {
        // fromUtf8 is needed for the arrow in the last sample, which is not ASCII.
        m_pList->setColumnWidth(c, fontMetrics().horizontalAdvance(QString::fromUtf8(kSamples[c])) + kCellPadding);
        nWidth += m_pList->columnWidth(c);
    }
    m_pCount->setObjectName(QStringLiteral("portCount"));
    auto* pSave = new QPushButton(QStringLiteral("Save as &CSV..."));
    pSave->setObjectName(QStringLiteral("savePorts"));

    auto* pTop = new QHBoxLayout;
    pTop->addWidget(m_pFilterBox, 1);
    pTop->addWidget(pSave);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pTop);
    pLayout->addWidget(m_pList, 1);
    pLayout->addWidget(m_pCount);

    connect(m_pFilterBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A fixed string takes characters such as "." or "[" literally. Trimming keeps a pasted
        // trailing space from hiding rows that match.
        m_filter.setFilterFixedString(text.trimmed());
        ShowCount();
    });
    auto* pFind = new QShortcut(QKeySequence::Find, this);
    connect(pFind, &QShortcut::activated, m_pFilterBox, [this] { m_pFilterBox->setFocus(Qt::ShortcutFocusReason); });
    connect(pSave, &QPushButton::clicked, this, &CAllPortsWindow::SaveAsCsv);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_filter, signal, this, &CAllPortsWindow::ShowCount);
    // The model may already hold rows when the window opens, and no signal tells of those.
    ShowCount();
    resize(nWidth + 2 * kCellPadding, 480);
}

CAllPortsWindow::~CAllPortsWindow()
{
    // m_filter is a member and is destroyed before the base class deletes the child widgets.
    // Detaching the list first means it never refers to a proxy that is gone.
    m_pList->setModel(nullptr);
}

void CAllPortsWindow::ShowCount()
{
    // Rows that pass the filter, then all rows: 5 matches among 60 read "5 of 60 ports".
    m_pCount->setText(QStringLiteral("%1 of %2 ports").arg(m_filter.rowCount()).arg(m_model.rowCount()));
}

void CAllPortsWindow::SaveAsCsv()
{
    // Given the proxy, not m_model, so the file has the filtered rows in the order shown.
    SaveCsvFile(m_prompter, TableCsv(m_filter), QStringLiteral("Save All Ports"), QStringLiteral("all-ports.csv"),
                QStringLiteral("The port list could not be saved."));
}
