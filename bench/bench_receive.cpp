// SPDX-License-Identifier: GPL-3.0-or-later
// Receive-path throughput: 18000-byte reads of a stream of one frame type
// (frames run across read boundaries as they do on a connection), cut and
// decoded the way the device link does it; beside each, a plain memcpy of
// the same reads, and a summary with the ratio of the two.

#include "devlink/device_frames.h"
#include "devlink/receive_path.h"
#include "devlink/wire.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

// Decodes every frame into slot-like tables, as the link's frame handling does.
class CCountingConsumer final : public IFrameConsumer {
public:
    std::int64_t m_nFrames = 0;
    std::int64_t m_nOverflows = 0;
    // Takes in values from the decoded frames, so that ReceivePath can hand one result to the
    // benchmark library and the decoding is not dropped as dead work.
    std::uint64_t m_nChecksum = 0;

    void OnFrame(const std::uint8_t* frame, int length) override
    {
        // Counted before decoding, so a frame whose payload does not decode still adds to the
        // frame rate.
        ++m_nFrames;
        const std::uint8_t* payload = frame + kFrameHeadSize;
        const std::size_t payloadLength = std::size_t(length - kMinFrameLength);
        switch (static_cast<std::int8_t>(frame[1])) {
        case FRAME_DEVICE_INFO: {
            DeviceInfo info;
            if (!DecodeDeviceInfo(payload, payloadLength, info))
                break;
            // The division drops an incomplete trailing port record. The smallest of the three
            // counts wins, so a frame announcing 48 ports but holding 3 whole records decodes 3,
            // and no write goes past m_portConfig.
            const int present = int(payloadLength - kDeviceInfoSize) / kPortConfigSize;
            const int ports = std::min({int(info.portCount), present, kMaxPorts});
            for (int k = 0; k < ports; ++k)
                DecodePortConfig(payload + kDeviceInfoSize + k * kPortConfigSize, kPortConfigSize, m_portConfig[k]);
            m_info = info;
            m_nChecksum += m_info.startingTime + m_portConfig[0].speed;
            break;
        }
        case FRAME_PORT_STATUS: {
            PortStatus status;
            // Ports count from 1 here. The fields are looked at only after a successful decode, so
            // a refused payload leaves the checksum alone.
            if (DecodePortStatus(payload, payloadLength, status) && status.port >= 1 && status.port <= kMaxPorts)
                m_nChecksum += status.txBytes + status.rxBytes + status.rxParity;
            break;
        }
        case FRAME_SCOPE_DATA: {
            ScopeRecordHead head;
            // Adds the number of data bytes, not their contents: a record with 1000 data bytes
            // adds its time stamp plus 1000.
            if (DecodeScopeHead(payload, payloadLength, head))
                m_nChecksum += head.timeStamp + std::uint64_t(length - kScopeFrameOverhead);
            break;
        }
        default: break;
        }
    }
    // Only counted here; ReceivePath turns any overflow into a failed benchmark.
    void OnCarryOverflow(const std::uint8_t*, int) override { ++m_nOverflows; }

private:
    DeviceInfo m_info{};
    PortConfig m_portConfig[kMaxPorts]{};
};

// The frame repeated until the stream is a whole number of reads, so the
// reads can go round and round without breaking a frame.
Bytes RepeatToWholeReads(const Bytes& frame)
{
    // The least common multiple is the shortest such stream: a 27-byte frame gives 54000 bytes,
    // which is 2000 frames or 3 reads. The frame must not be empty, or the stream would be too.
    const std::size_t total = std::lcm(frame.size(), std::size_t(kReceiveSize));
    Bytes stream(total);
    for (std::size_t at = 0; at < total; at += frame.size())
        std::memcpy(stream.data() + at, frame.data(), frame.size());
    return stream;
}

// The name is the second half of both benchmark names, and main uses it again to find the results.
struct Case {
    const char* name;
    Bytes frame;
};

std::vector<Case> Cases()
{
    PortStatus status{7, 2, 123456, 654321, 1, 2, 3};
    Bytes data(1000);
    // 31 is odd, so the low byte runs through all 256 values before it repeats; k = 9 gives 279,
    // stored as 23.
    for (std::size_t k = 0; k < data.size(); ++k)
        data[k] = std::uint8_t(k * 31);
    DeviceInfo info{};
    info.portCount = kMaxPorts;
    info.startingTime = 1072915200;
    std::vector<PortConfig> ports(kMaxPorts);
    for (PortConfig& port : ports) {
        port = {};
        port.speed = 115200;
    }
    // The 1000 in the scope head has to match data.size().
    return {
        {"port_status_27", BuildPortStatusFrame(status)},
        {"scope_data_1013", BuildScopeDataFrame({1, 10, 1000, 42}, data.data(), int(data.size()))},
        {"device_info_1657", BuildDeviceInfoFrame(info, ports.data(), kMaxPorts)},
    };
}

// The receive state lives across iterations because reads end inside frames: 18000 bytes hold 666
// frames of 27 bytes and the first 18 bytes of the next.
void ReceivePath(benchmark::State& state, const Bytes& frame)
{
    const Bytes stream = RepeatToWholeReads(frame);
    auto buffer = std::make_unique<ReceiveBuffer>();
    ReceiveState receive;
    CCountingConsumer consumer;
    std::size_t at = 0;
    for (auto _ : state) {
        // Stands in for the read from the connection and is timed too, so the receive figure
        // includes one copy.
        std::memcpy(buffer->ReadArea(), stream.data() + at, kReceiveSize);
        CutReceivedData(receive, *buffer, kReceiveSize, consumer);
        // The stream is a whole number of reads, so the end is hit exactly (0, 18000, 36000, 0 for
        // 54000 bytes) and the wrap falls between two frames.
        at = at + kReceiveSize == stream.size() ? 0 : at + kReceiveSize;
    }
    if (consumer.m_nOverflows != 0 || consumer.m_nFrames == 0)
        state.SkipWithError("the stream was not cut into frames");
    benchmark::DoNotOptimize(consumer.m_nChecksum);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kReceiveSize);
    // CRatioReporter looks this counter up by its name; kIsRate divides the total by the run's
    // time.
    state.counters["frames/s"] = benchmark::Counter(double(consumer.m_nFrames), benchmark::Counter::kIsRate);
}

void Memcpy(benchmark::State& state, const Bytes& frame)
{
    const Bytes stream = RepeatToWholeReads(frame);
    auto buffer = std::make_unique<ReceiveBuffer>();
    std::size_t at = 0;
    for (auto _ : state) {
        std::memcpy(buffer->ReadArea(), stream.data() + at, kReceiveSize);
        // Together these two make the compiler carry out each copy, although nothing reads the
        // buffer.
        benchmark::DoNotOptimize(buffer->bytes);
        benchmark::ClobberMemory();
        at = at + kReceiveSize == stream.size() ? 0 : at + kReceiveSize;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kReceiveSize);
}

// Prints as usual and keeps each run's rates for the summary.
class CRatioReporter final : public benchmark::ConsoleReporter {
public:
    struct Rates {
        double dBytes = 0;
        double dFrames = 0;
    };
    std::map<std::string, Rates> m_rates;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregate rows such as mean and median are skipped. A failed run stores nothing, and
            // a later run of the same name overwrites the earlier one.
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            Rates& r = m_rates[run.benchmark_name()];
            if (auto it = run.counters.find("bytes_per_second"); it != run.counters.end())
                r.dBytes = it->second.value;
            if (auto it = run.counters.find("frames/s"); it != run.counters.end())
                r.dFrames = it->second.value;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The registered lambdas hold references to these elements, so the vector must stay unchanged
    // until the benchmarks have run.
    const std::vector<Case> cases = Cases();
    for (const Case& c : cases) {
        // Options such as UseRealTime add a suffix to the benchmark's name, and the lookups below
        // would then miss it.
        benchmark::RegisterBenchmark((std::string("receive/") + c.name).c_str(),
                                     [&c](benchmark::State& state) { ReceivePath(state, c.frame); });
        benchmark::RegisterBenchmark((std::string("memcpy/") + c.name).c_str(),
                                     [&c](benchmark::State& state) { Memcpy(state, c.frame); });
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nreceive path per 18000-byte read, against memcpy of the same reads:\n");
    for (const Case& c : cases) {
        const auto receive = reporter.m_rates.find(std::string("receive/") + c.name);
        const auto copy = reporter.m_rates.find(std::string("memcpy/") + c.name);
        // A case needs both runs: a filter that picks only the receive benchmarks prints no rows.
        // The last test also keeps the ratio from dividing by zero.
        if (receive == reporter.m_rates.end() || copy == reporter.m_rates.end() || copy->second.dBytes <= 0)
            continue;
        // GB means 1e9 bytes. 5 GB/s received against 20 GB/s copied prints a ratio of 0.250.
        std::printf("  %-18s %8.2f M frames/s  %6.2f GB/s  memcpy %6.2f GB/s  ratio %.3f\n", c.name,
                    receive->second.dFrames / 1e6, receive->second.dBytes / 1e9, copy->second.dBytes / 1e9,
                    receive->second.dBytes / copy->second.dBytes);
    }
    return 0;
}
