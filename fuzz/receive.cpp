// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary device bytes, split into receives at chosen points, through the
// device link's own receive path into two slots whose windows are open, so
// every frame handler, the posted identity handling (including the merge of
// two slots that report one MAC) and the overflow report run on real code,
// and what reaches the windows runs through their widget-free cores.
//
// The link is built once; each input starts from the two slots reset to a
// fresh connection, and posted messages are delivered directly, so an input
// costs what its bytes cost.
//
// Input: byte 0, low three bits = how many receive sizes follow (0: one
// receive per 18000 bytes), bit 3 = the slot the first receive goes to
// (each later receive goes to the other); each size is two bytes,
// big-endian, taken modulo 18000 plus one. The rest is the stream.

#include "devlink/device_link.h"
#include "support/slot_state_seed.h"
#include "devlink/receive_path.h"
#include "devlink/wire.h"
#include "fuzz_windows.h"
#include "support/fixed_link_preferences.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int kFuzzSlots = 2;
const QByteArray kGroups[kFuzzSlots] = {"Lab", "Yard"};

struct FuzzConsole {
    explicit FuzzConsole(const QString& strFolder)
        : link(prompter, preferences, Timings()),
          windows{std::make_unique<CFuzzWindows>(link, strFolder), std::make_unique<CFuzzWindows>(link, strFolder)}
    {
        link.SetClock([] { return CFuzzWindows::Now(); });
    }
    static LinkTimings Timings()
    {
        LinkTimings timings;
        timings.nScopeResumePauseMs = 0;
        return timings;
    }

    // Slots 0 and 1 as at a new connection with every window open; nothing
    // of the previous input is left in them (the other slots are never used).
    void Reset()
    {
        QCoreApplication::sendPostedEvents();
        // Both slots go first: a merge may have moved one slot's windows to
        // the other, and freeing that slot tells them their device is gone.
        for (int i = 0; i < kFuzzSlots; ++i)
            link.ReleaseSlot(i);
        for (int i = 0; i < kFuzzSlots; ++i) {
            CSlotStateSeed::Renew(link.Slot(i), i);
            link.SetTreeItem(i, nullptr);
            windows[i]->Reset(i);
            windows[i]->OpenOn(link, i);
            // Each slot's overview lists a group of its own: identities of
            // that group reach the overview model as they arrive.
            link.GroupDocs().Remove(windows[i].get());
            link.GroupDocs().Add(kGroups[i], windows[i].get(), &windows[i]->Overview());
        }
    }

    CNestingPrompter prompter;
    CFixedPreferences preferences;
    CDeviceLink link;
    std::unique_ptr<CFuzzWindows> windows[kFuzzSlots];
    ReceiveBuffer buffer;
};

FuzzConsole& Console()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "fuzz_receive";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    // The folder goes at exit; the console, with its sockets and timers, is
    // left to the end of the process, after the application object.
    static QTemporaryDir folder;
    Require(folder.isValid());
    static FuzzConsole* console = new FuzzConsole(folder.path());
    return *console;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int nSizes = data[0] & 0x07;
    int nSlot = (data[0] >> 3) & 1;
    if (size < 1 + std::size_t(2 * nSizes))
        return 0;
    int sizes[7];
    for (int k = 0; k < nSizes; ++k)
        sizes[k] = ReadBE16(data + 1 + 2 * k) % kReceiveSize + 1;
    const std::uint8_t* stream = data + 1 + 2 * nSizes;
    std::size_t left = size - 1 - std::size_t(2 * nSizes);

    FuzzConsole& console = Console();
    console.Reset();
    CDeviceLink& link = console.link;
    for (int turn = 0; left > 0; ++turn) {
        const std::size_t n = std::min<std::size_t>(left, nSizes ? sizes[turn % nSizes] : kReceiveSize);
        std::memcpy(console.buffer.ReadArea(), stream, n);
        // A merge may have freed the slot: the link then takes no frames for it.
        link.HandleReceivedData(nSlot, console.buffer, int(n));
        Require(link.Slot(nSlot).ReceiveKept().m_wCarryLen <= kCarrySize);
        // What the receive posted runs before the next receive, as in the event loop.
        QCoreApplication::sendPostedEvents();
        stream += n;
        left -= n;
        nSlot ^= 1;
    }
    for (int i = 0; i < kFuzzSlots; ++i) {
        Require(link.Slot(i).Info().portCount <= kMaxPorts);
        console.windows[i]->CheckOverview();
    }
    return 0;
}
