// SPDX-License-Identifier: GPL-3.0-or-later
// The fleet views with 256 devices: filtering the all-devices list as the
// user types (one step per key), sorting it by a column, and opening the
// all-devices list; each step ends with the list painted again.

#include "devlink/device_link.h"
#include "overview/overview_view.h"
#include "res/resource_tables.h"
#include "support/fixed_link_preferences.h"
#include "support/quiet_prompter.h"
#include "support/slot_state_seed.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QWindow>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kDevices = 256;

struct Fleet {
    CQuietPrompter prompter;
    CFixedPreferences preferences;
    CDeviceLink link{prompter, preferences};

    Fleet()
    {
        static const bool bResources = (InitResources(), true);
        Q_UNUSED(bResources);
        for (int i = 0; i < kDevices; ++i) {
            CDeviceSocket& slot = link.Slot(i);
            DeviceInfo& info = CSlotStateSeed::Info(slot);
            std::memset(&info, 0, sizeof info);
            const std::uint8_t mac[6] = {0x00, 0x90, 0xE8, 0x00, std::uint8_t(i >> 8), std::uint8_t(i)};
            std::memcpy(info.mac, mac, 6);
            std::snprintf(info.name, sizeof info.name, "DS-Plant-%03d", (i * 37) % kDevices);
            std::snprintf(info.group, sizeof info.group, "Line-%d", i % 8);
            std::snprintf(info.location, sizeof info.location, "Hall %d", i % 5);
            const std::uint8_t ip[4] = {10, 0, std::uint8_t(i / 100), std::uint8_t(i % 100)};
            std::memcpy(info.ip, ip, 4);
            info.portCount = std::uint8_t(i % 3 == 0 ? 4 : 16);
            info.startingTime = 1700000000u + std::uint32_t(i * 613);
            CSlotStateSeed::ActivePorts(slot) = i % 17;
            CSlotStateSeed::SlotIndex(slot) = i;
            CSlotStateSeed::Connected(slot) = i % 9 ? 1 : 0;
            CSlotStateSeed::Identified(slot) = true;
        }
    }
    OverviewHost Host()
    {
        OverviewHost host;
        host.pSource = &link.Source();
        host.pPrompter = &prompter;
        host.bAllDevices = true;
        return host;
    }
};

// Counts the paints of the list's rows, to show the benchmark paints them.
class CPaintCounter final : public QObject {
public:
    int m_nPaints = 0;
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        m_nPaints += pEvent->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};
CPaintCounter g_paints;

// Paints the list's rows now, as the next screen update would.
void Repaint(CTavimoorNMSView& view)
{
    static_cast<QAbstractScrollArea*>(view.ItemView())->viewport()->repaint();
}

std::unique_ptr<CTavimoorNMSView> OpenAllDevices(Fleet& fleet)
{
    auto view = std::make_unique<CTavimoorNMSView>(fleet.Host());
    view->resize(1200, 800);
    view->OnInitialUpdate();
    view->show();
    // The window is on the (offscreen) screen before its rows are painted.
    while (!view->windowHandle() || !view->windowHandle()->isExposed())
        QApplication::processEvents();
    static_cast<QAbstractScrollArea*>(view->ItemView())->viewport()->installEventFilter(&g_paints);
    Repaint(*view);
    return view;
}

void BM_FilterAsTyped(benchmark::State& state)
{
    Fleet fleet;
    auto view = OpenAllDevices(fleet);
    // The steps of typing "10.0.1" and "plant-1", then clearing the box.
    QStringList steps;
    for (const QString& word : {QStringLiteral("10.0.1"), QStringLiteral("plant-1")}) {
        for (int n = 1; n <= word.size(); ++n)
            steps << word.left(n);
        steps << QString();
    }
    int nStep = 0;
    for (auto _ : state) {
        view->Filter().SetFilterText(steps[nStep++ % steps.size()]);
        Repaint(*view);
    }
    state.counters["rows"] = view->GetItemCount();
    state.counters["paints"] = benchmark::Counter(g_paints.m_nPaints, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FilterAsTyped)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SortByColumn(benchmark::State& state)
{
    Fleet fleet;
    auto view = OpenAllDevices(fleet);
    const int nColumn = int(state.range(0));
    bool bAscending = true;
    for (auto _ : state) {
        view->Filter().sort(nColumn, bAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
        bAscending = !bAscending;
        Repaint(*view);
    }
}
// Name, IP address, Starting Time, Active Ports, Last Seen.
BENCHMARK(BM_SortByColumn)->Arg(0)->Arg(2)->Arg(4)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenAllDevices(benchmark::State& state)
{
    Fleet fleet;
    for (auto _ : state) {
        auto view = OpenAllDevices(fleet);
        benchmark::DoNotOptimize(view->GetItemCount());
    }
}
BENCHMARK(BM_OpenAllDevices)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
