// SPDX-License-Identifier: GPL-3.0-or-later
// The DataScope's full repaint: a 1920 x 1080 view at font size 9 with a
// glyph in every visible cell, drawn into an offscreen image, for a timeline
// just as long as the view, and for 1 k and 1 M positions where a following
// view stands.

#include "datascope/scope_appearance.h"
#include "datascope/scope_painter.h"
#include "datascope/scope_scrolling.h"
#include "devlink/wire.h"
#include "platform/core/stop_signals.h"

#include "datascope/data_scope_view.h"
#include "platform/core/stop_signals.h"
#include "support/quiet_prompter.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <vector>

namespace {
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::uint8_t kSpeed115200 = 10;

void Append(CTimelineModel& timeline, bool bTx, std::uint32_t dwTime, int n)
{
    std::vector<std::uint8_t> record(std::size_t(kScopeHeadSize + n));
    EncodeScopeHead({std::uint8_t(bTx ? 1 : 0), kSpeed115200, std::uint16_t(n), dwTime}, record.data());
    for (int i = 0; i < n; ++i)
        record[std::size_t(kScopeHeadSize + i)] = std::uint8_t(0x21 + (i * 7) % 94);
    timeline.AppendRecord(record.data(), n);
}

// Positions 0 .. nPositions - 1 hold a Tx and an Rx byte each: every Rx
// record starts 10 ms after its Tx record, so it lies under it. The chunks
// are small enough that the last Rx record still fits below the capacity.
void Fill(CTimelineModel& timeline, int nPositions)
{
    constexpr int kChunk = 40000;
    std::uint32_t dwTime = 1000;
    for (int nDone = 0; nDone < nPositions; nDone += kChunk, dwTime += 10000) {
        const int n = std::min(kChunk, nPositions - nDone);
        Append(timeline, true, dwTime, n);
        Append(timeline, false, dwTime + 10, n);
    }
}

struct PaintSetup {
    CTimelineModel timeline;
    ScopePicture picture;
    CScopeGlyphImages glyphs;
    QImage image{kWidth, kHeight, QImage::Format_RGB32};
};

// bFollow: scrolled where a following view stands; else at the top.
void Prepare(PaintSetup& setup, int nPositions, bool bHex, bool bFollow)
{
    setup.timeline.ResizeTimeline(CTimelineModel::kLiveCapacity);
    Fill(setup.timeline, nPositions);
    ScopeAppearance appearance;
    appearance.baFontName = "System";
    ScopePicture& picture = setup.picture;
    picture.pTimeline = &setup.timeline;
    picture.metrics = ComputeScopeMetrics(9);
    picture.colors = {QColor(0, 255, 0), QColor(0, 0, 0), QColor(255, 0, 0), QColor(0, 0, 0)};
    picture.bHex = bHex;
    picture.nClientWidth = kWidth;
    picture.nClientHeight = kHeight;
    const std::int64_t nContent = ContentHeight(picture.metrics, CellsPerRow(picture.metrics, kWidth),
                                                setup.timeline.Count());
    // Where a following view stands, within the range it was given.
    const int nMaxScroll = std::max(0, FollowRangeMaximum(nContent, picture.metrics.nPairHeight) - kHeight);
    picture.nScrollY = bFollow ? std::min(FollowPosition(nContent, kHeight), nMaxScroll) : 0;
    setup.glyphs.Prepare(ScopeDrawingFont(appearance.baFontName, picture.metrics), picture.colors, 1.0);
}

int VisiblePositions()
{
    const ScopeMetrics m = ComputeScopeMetrics(9);
    const CScopeRows rows(m, kWidth, kHeight, 0, 0);
    return (rows.LastRow() + 1) * rows.CellsPerRow();
}

void BM_FullRepaint(benchmark::State& state)
{
    const bool bJustVisible = state.range(0) == 0;
    PaintSetup setup;
    Prepare(setup, bJustVisible ? VisiblePositions() : int(state.range(0)), state.range(1) != 0, !bJustVisible);
    for (auto _ : state) {
        QPainter painter(&setup.image);
        PaintScope(painter, setup.picture, setup.glyphs, setup.image.rect());
        painter.end();
        benchmark::DoNotOptimize(setup.image.constBits());
    }
    state.counters["positions"] = double(setup.timeline.Count());
    state.counters["scroll_y"] = double(setup.picture.nScrollY);
}
// Positions: 0 stands for just the visible cells.
BENCHMARK(BM_FullRepaint)
    ->ArgsProduct({{0, 1000, 1000000}, {0, 1}})
    ->ArgNames({"positions", "hex"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
// A shown view taking a 230400 bit/s port's records as they come (a Tx and
// an Rx record of 115 bytes every 5 ms) while it follows them; the event
// loop runs between records, so its repaints come at their own pace.
void BM_ViewTakesRecordsWhileFollowing(benchmark::State& state)
{
    CQuietPrompter prompter;
    CDataScopeView view(prompter, ProcessStopState(), ScopeOptions{});
    view.resize(1000, 700);
    view.show();
    QCoreApplication::processEvents();
    constexpr int kData = 115;
    std::vector<std::uint8_t> record(std::size_t(kScopeHeadSize + kData), std::uint8_t('U'));
    std::uint32_t dwTime = 1000;
    for (auto _ : state) {
        for (std::uint8_t direction : {std::uint8_t(1), std::uint8_t(0)}) {
            EncodeScopeHead({direction, 11, std::uint16_t(kData), dwTime}, record.data());
            view.AppendRecord(record.data(), kData);
        }
        dwTime += 5;
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * 2);
}
BENCHMARK(BM_ViewTakesRecordsWhileFollowing)->Unit(benchmark::kMicrosecond);
} // namespace
