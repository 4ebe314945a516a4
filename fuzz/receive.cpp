// Arbitrary device bytes, split into receives at chosen points, through the
// device link's own receive path into two slots whose windows are open, so
// every frame handler, the posted identity handling (including the merge of
// two slots that report one MAC) and the overflow report run on real code.
//
// Input: byte 0, low three bits = how many receive sizes follow (0: one
// receive per 18000 bytes), bit 3 = the slot the first receive goes to
// (each later receive goes to the other); each size is two bytes,
// big-endian, taken modulo 18000 plus one. The rest is the stream.

#include "devlink/device_link.h"
#include "devlink/receive_path.h"
#include "devlink/wire.h"
#include "support/fixed_link_preferences.h"
#include "support/quiet_prompter.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Windows that check what the link hands them.
class CCheckingWindows final : public IDeviceDocument, public IOverviewSink, public IPortSink, public IScopeSink {
public:
    void CloseDocument() override {}
    void InsertDevice(bool, int nSlot) override { Require(nSlot >= 0 && nSlot < kSlotCount); }
    void OnActivePortsChanged(int nColumn, int nSlot) override { Require(nColumn == 6 && nSlot < kSlotCount); }
    int ItemCount() const override { return 1; }
    void DeleteFirstItemWithMac(const QByteArray& mac) override { Require(mac.size() == 17); }
    void SetImageForMac(const QByteArray& mac, int) override { Require(mac.size() == 17); }
    void UpdatePortStatus(int nPort, std::uint8_t, std::uint32_t, std::uint32_t, std::uint16_t, std::uint16_t,
                          std::uint16_t) override
    {
        Require(nPort >= 1 && nPort <= kMaxPorts);
    }
    void SetSlot(int nSlot) override { Require(nSlot >= 0 && nSlot < kSlotCount); }
    void RefillPorts() override {}
    void SetAllPortImages(int) override {}
    bool IsLogging() const override { return true; }
    void AppendLogText(const QByteArray& text) override { Require(!text.isEmpty()); }
    void WriteLogConfig() override {}
    void AppendRecord(const std::uint8_t* record, int nDataLength) override
    {
        // The view reads the record's head and the data the frame holds.
        Require(nDataLength >= 0);
        std::uint32_t sum = 0;
        for (int k = 0; k < kScopeHeadSize + nDataLength; ++k)
            sum += record[k];
        m_dwSum += sum;
    }
    void Start() override {}
    void Stop() override {}
    void OnDeviceGone() override {}

private:
    std::uint32_t m_dwSum = 0;
};

void OpenWindows(CDeviceLink& link, int nSlot, CCheckingWindows& windows)
{
    link.AttachOverview(nSlot, &windows, &windows);
    link.AttachPortWindow(nSlot, &windows, &windows);
    link.AttachScopeWindow(nSlot, &windows, &windows);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "fuzz_receive";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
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

    CQuietPrompter prompter;
    CFixedPreferences preferences;
    LinkTimings timings;
    timings.nScopeResumePauseMs = 0;
    CDeviceLink link(prompter, preferences, timings);
    CCheckingWindows windows;
    for (int i = 0; i < 2; ++i) {
        link.Slot(i).m_nSlot = i;
        OpenWindows(link, i, windows);
    }
    auto buffer = std::make_unique<ReceiveBuffer>();
    for (int turn = 0; left > 0; ++turn) {
        const std::size_t n = std::min<std::size_t>(left, nSizes ? sizes[turn % nSizes] : kReceiveSize);
        std::memcpy(buffer->ReadArea(), stream, n);
        // A merge may have freed the slot: the link then takes no frames for it.
        link.HandleReceivedData(nSlot, *buffer, int(n));
        Require(link.Slot(nSlot).m_receive.m_wCarryLen <= kCarrySize);
        QCoreApplication::processEvents();
        stream += n;
        left -= n;
        nSlot ^= 1;
    }
    for (int i = 0; i < kSlotCount; ++i)
        Require(link.Slot(i).m_info.portCount <= kMaxPorts);
    return 0;
}
