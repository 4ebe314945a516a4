// SPDX-License-Identifier: GPL-3.0-or-later
// The text of the metrics page: label escaping, the exposition of a fleet,
// and the gzip body.

#include "exposition.h"
#include "gzip_body.h"
#include "label_text.h"
#include "support/test_peer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

namespace {

// One row of the label table. The name is printed on failure only; the test compares input and
// expected byte for byte.
struct LabelCase {
    const char* szName;
    // A QByteArray built from a plain literal ends at the first NUL. The row with an embedded NUL
    // therefore passes its length, 7: ESC, [, 2, J, NUL, x, DEL.
    QByteArray input;
    QByteArray expected;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const LabelCase& c, std::ostream* os)
{
    *os << c.szName;
}

class CLabelValueTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(CLabelValueTest, EscapesAndRepairs)
{
    QByteArray out;
    // The function appends to its target, so the test starts from an empty buffer to see the value
    // alone.
    AppendLabelValue(out, GetParam().input);
    EXPECT_EQ(out, GetParam().expected) << GetParam().szName;
}

// U+FFFD, the replacement character, in UTF-8. As a QByteArray it can be joined with + to literals
// in the rows below.
const QByteArray kFffd = "\xEF\xBF\xBD";

// How many replacements a bad sequence gives depends on where it goes wrong. A valid beginning
// that is cut short becomes one: E2 82 before z gives one, and z is kept. Bytes that cannot begin
// a valid sequence count singly: E0 80 AF gives three, because E0 may not be followed by 80, and
// 80 and AF are then lone continuations. The test names use the index because the row names
// contain blanks and commas, which GoogleTest does not allow.
INSTANTIATE_TEST_SUITE_P(
    Cases, CLabelValueTest,
    ::testing::Values(
        LabelCase{"plain", "Press line 1", "Press line 1"}, LabelCase{"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
        LabelCase{"line feed, carriage return, tab", "a\nb\rc\td", "a" + kFffd + "b" + kFffd + "c" + kFffd + "d"},
        LabelCase{"escape sequence, NUL, DEL", QByteArray("\x1B[2J\0x\x7F", 7), kFffd + "[2J" + kFffd + "x" + kFffd},
        LabelCase{"C1 controls replaced, no-break space kept", "\xC2\x80\xC2\x9B\xC2\xA0", kFffd + kFffd + "\xC2\xA0"},
        LabelCase{"space and tilde stay", " ~", " ~"},
        LabelCase{"valid two three four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                  "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        LabelCase{"latin-1 byte", "caf\xE9", "caf" + kFffd},
        LabelCase{"lone continuation", "a\x80z", "a" + kFffd + "z"},
        LabelCase{"truncated three-byte sequence keeps the next character", "\xE2\x82z", kFffd + "z"},
        LabelCase{"sequence cut at the end", "x\xF0\x9F\x98", "x" + kFffd},
        LabelCase{"overlong slash", "\xC0\xAF", kFffd + kFffd},
        LabelCase{"overlong three-byte", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
        LabelCase{"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
        LabelCase{"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        LabelCase{"invalid lead bytes", "\xFF\xFE", kFffd + kFffd},
        LabelCase{"quote after a bad byte is still escaped", "\xC3\"", kFffd + "\\\""}),
    [](const ::testing::TestParamInfo<LabelCase>& info) { return "case" + std::to_string(info.index); });

// Compares the fleet and device families as one exact text, so their order, HELP lines and
// escaping are all fixed. The port families after them are only searched for single lines, so
// their order is left open.
TEST(Exposition, OneDeviceWithPortsAndOneLostDevice)
{
    DeviceInfo up = MakeDeviceInfo(0x01, "Press \"A\"", "Plant-A", 4);
    DeviceInfo lost = MakeDeviceInfo(0x02, "Old", "Plant-B", 1);
    // Ports not filled in stay zeroed, with the first field false, and must not appear on the
    // page. Index 0 is shown as port 1 and index 47 as port 48, so the two ends of the table check
    // the shift by one.
    PortSample ports[kMaxPorts] = {};
    // The transmit counter is the largest 64-bit unsigned value. A detour through double or a
    // signed type would change its digits on the page.
    ports[0] = {true, 2, {18446744073709551615u, 7, 1, 2, 3}};
    ports[47] = {true, 0, {0, 0, 0, 0, 65535}};
    FleetSample fleet;
    fleet.nConnected = 1;
    fleet.nSlotsInUse = 2;
    fleet.nSlots = 256;
    // The order is full, access, identify_timeout, and each position becomes one reason label.
    fleet.refused = {0, 3, 18446744073709551615u};
    // The samples hold pointers to up, lost and ports, so these must outlive the call to
    // WriteExposition. The time is in milliseconds: 1766080000123 is printed as 1766080000.123
    // seconds. The lost device has time 0 and no ports, and gets no last-seen line.
    fleet.devices = {{&up, true, 1766080000123, ports}, {&lost, false, 0, nullptr}};
    QByteArray page;
    WriteExposition(fleet, page);

    const QByteArray expected =
        "# HELP tavimoor_devices_connected Devices connected to the collector now.\n"
        "# TYPE tavimoor_devices_connected gauge\n"
        "tavimoor_devices_connected 1\n"
        "# HELP tavimoor_slots_in_use Device slots in use, connected or kept for a lost device.\n"
        "# TYPE tavimoor_slots_in_use gauge\n"
        "tavimoor_slots_in_use 2\n"
        "# HELP tavimoor_slots Device slots of the collector.\n"
        "# TYPE tavimoor_slots gauge\n"
        "tavimoor_slots 256\n"
        "# HELP tavimoor_connections_refused_total Device connections turned away: full (every slot held a "
        "connected device), access (not in Accept devices from), identify_timeout (no identity in time).\n"
        "# TYPE tavimoor_connections_refused_total counter\n"
        "tavimoor_connections_refused_total{reason=\"full\"} 0\n"
        "tavimoor_connections_refused_total{reason=\"access\"} 3\n"
        "tavimoor_connections_refused_total{reason=\"identify_timeout\"} 18446744073709551615\n"
        "# HELP tavimoor_device_up 1 while the device is connected, 0 while its slot is kept after a loss.\n"
        "# TYPE tavimoor_device_up gauge\n"
        "tavimoor_device_up{mac=\"00-90-e8-00-00-01\"} 1\n"
        "tavimoor_device_up{mac=\"00-90-e8-00-00-02\"} 0\n"
        "# HELP tavimoor_device_last_seen_timestamp_seconds When the collector last received data from the device.\n"
        "# TYPE tavimoor_device_last_seen_timestamp_seconds gauge\n"
        "tavimoor_device_last_seen_timestamp_seconds{mac=\"00-90-e8-00-00-01\"} 1766080000.123\n"
        "# HELP tavimoor_device_info The identity the device reports; always 1.\n"
        "# TYPE tavimoor_device_info gauge\n"
        "tavimoor_device_info{mac=\"00-90-e8-00-00-01\",name=\"Press \\\"A\\\"\",group=\"Plant-A\",location=\"Lab\","
        "ip=\"10.0.0.1\",model=\"NX-B\"} 1\n"
        "tavimoor_device_info{mac=\"00-90-e8-00-00-02\",name=\"Old\",group=\"Plant-B\",location=\"Lab\","
        "ip=\"10.0.0.2\",model=\"NX-A\"} 1\n";
    // Stops the test here on a mismatch, since the rest is cut off by the length of the expected
    // text and would mean nothing. The message shows 200 bytes more than expected, enough to see
    // where the page departs.
    ASSERT_TRUE(page.startsWith(expected)) << page.left(expected.size() + 200).toStdString();
    const QByteArray rest = page.mid(expected.size());
    for (const char* line :
         {"# TYPE tavimoor_port_tx_bytes_total counter\n",
          "tavimoor_port_tx_bytes_total{mac=\"00-90-e8-00-00-01\",port=\"1\"} 18446744073709551615\n",
          "tavimoor_port_tx_bytes_total{mac=\"00-90-e8-00-00-01\",port=\"48\"} 0\n",
          "tavimoor_port_rx_bytes_total{mac=\"00-90-e8-00-00-01\",port=\"1\"} 7\n",
          "tavimoor_port_rx_parity_errors_total{mac=\"00-90-e8-00-00-01\",port=\"1\"} 1\n",
          "tavimoor_port_rx_framing_errors_total{mac=\"00-90-e8-00-00-01\",port=\"1\"} 2\n",
          "tavimoor_port_rx_overrun_errors_total{mac=\"00-90-e8-00-00-01\",port=\"1\"} 3\n",
          "tavimoor_port_rx_overrun_errors_total{mac=\"00-90-e8-00-00-01\",port=\"48\"} 65535\n",
          "# TYPE tavimoor_port_demon_status gauge\n",
          "tavimoor_port_demon_status{mac=\"00-90-e8-00-00-01\",port=\"1\"} 2\n",
          "tavimoor_port_demon_status{mac=\"00-90-e8-00-00-01\",port=\"48\"} 0\n"})
        EXPECT_TRUE(rest.contains(line)) << line;
    // Two known ports of one device, six families; nothing for the lost one.
    EXPECT_EQ(rest.count("port=\""), 12);
    EXPECT_FALSE(rest.contains("00-90-e8-00-00-02"));
}

// Unpacks a single gzip member in one call. Anything but a complete stream gives an empty array,
// and data after the first member is not read.
QByteArray Gunzip(const QByteArray& packed)
{
    z_stream stream{};
    // Adding 16 to the window bits makes zlib accept the gzip wrapper only, so a body in zlib or
    // raw deflate format fails here.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return {};
    // The output room is fixed at 1 MiB. A longer text would not reach the end of the stream and
    // would come back empty, so the texts in these tests must stay below that; the largest is
    // under 140 kB.
    QByteArray out(1 << 20, '\0');
    // zlib declares its input pointer without const, but inflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = inflate(&stream, Z_FINISH);
    // The buffer was created at full size, so it is cut to the bytes inflate really wrote.
    out.truncate(qsizetype(stream.total_out));
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

// Packs a text as a single part, the simplest use of the part-wise compressor.
QByteArray GzipOf(const QByteArray& text)
{
    return GzipCompressParts(1, [&text](int, QByteArray& out) { out = text; });
}

TEST(GzipBody, RoundTripsAndShrinksAPage)
{
    QByteArray page;
    // The lines differ only in the port number, as on a real page, so they compress far below the
    // quarter demanded below.
    for (int i = 0; i < 2000; ++i)
        page += "tavimoor_port_tx_bytes_total{mac=\"00-90-e8-00-00-01\",port=\"" + QByteArray::number(i) + "\"} 1\n";
    const QByteArray packed = GzipOf(page);
    ASSERT_FALSE(packed.isEmpty());
    EXPECT_LT(packed.size(), page.size() / 4);
    EXPECT_EQ(Gunzip(packed), page);
    EXPECT_EQ(Gunzip(GzipOf(QByteArray())), QByteArray());
}

// Gunzip stops at the end of the first member. If the parts were packed as separate members, only
// the first text would come back and the comparison would fail.
TEST(GzipBody, PartsPackedSideBySideJoinIntoOneMember)
{
    // The sizes are uneven on purpose: 9 bytes, none, 20000 and 4. An empty part must not end the
    // stream early, and a short part finished before a long one must still land in index order.
    const QByteArray texts[] = {"# HELP a\n", "", QByteArray("b 1\n").repeated(5000), "c 2\n"};
    const QByteArray packed = GzipCompressParts(4, [&texts](int i, QByteArray& out) { out += texts[i]; });
    ASSERT_FALSE(packed.isEmpty());
    EXPECT_EQ(Gunzip(packed), texts[0] + texts[1] + texts[2] + texts[3]);
}

TEST(GzipBody, AcceptEncodingValues)
{
    // The quality decides, not just the name: q=0 and q=0.000 refuse gzip, while q=0.5 accepts it.
    // Case and blanks around the semicolon do not matter, a star covers gzip, and x-gzip must not
    // match as a substring.
    const std::pair<const char*, bool> cases[] = {
        {"gzip", true},      {"deflate, gzip", true},    {"GZIP;q=0.5", true},
        {"gzip;q=0", false}, {"identity", false},        {"", false},
        {"*", true},         {"br, gzip ; q=1.0", true}, {"gzip;q=0.000", false},
        {"x-gzip", false},
    };
    for (const auto& [value, accepted] : cases)
        EXPECT_EQ(AcceptsGzip(value), accepted) << value;
}

} // namespace
