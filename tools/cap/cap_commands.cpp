// SPDX-License-Identifier: GPL-3.0-or-later
#include "cap_commands.h"

#include "datascope/capture_dump.h"
#include "datascope/capture_markers.h"
#include "datascope/capture_reader.h"
#include "datascope/scope_glyph.h"
#include "datascope/speed_codes.h"
#include "datascope/pcapng_export.h"
#include "datascope/scope_stats.h"
#include "datascope/timeline_text.h"

#include <QDir>

#include <set>

namespace {
// Runs one command on a capture and answers in three ways: results go to the output stream,
// problems to the error stream, and the outcome is returned as an exit status. Run picks the
// command, which checks its options before it calls Load, so bad usage is reported without the
// capture being read. Load then decides, by the degree of damage the command accepts, whether the
// records may be used at all. Commands that accept a capture without its trailer finish through
// Processed, which still turns that into a failing exit status after the output has been made.
constexpr int kDefaultViewWidth = 64;
// The upper bound, 1048576, is also the number named in the message for a bad --width.
constexpr int kMaxViewWidth = 1 << 20;

// The default width, the exit statuses and the treatment of damaged files are written out as plain
// text here. A change to kDefaultViewWidth or to the Damage value a command passes to Load has to
// be repeated in this text.
const char kHelp[] = "Usage: tavimoor-cap COMMAND FILE [OPTIONS]\n"
                     "Reads a DataScope capture file (.cap); FILE \"-\" reads standard input.\n"
                     "Only regular files are read: a FIFO or a device is refused.\n"
                     "\n"
                     "Commands:\n"
                     "  info FILE              records, data bytes per direction, first and last time\n"
                     "                         stamp and their span (modulo 2^32 ms), speeds seen, and\n"
                     "                         the trailer with whether it agrees with the records\n"
                     "  dump FILE [--hex|--text]\n"
                     "                         one line per record, fields separated by tabs: time\n"
                     "                         stamp (ms), direction (Tx/Rx), speed (bit/s, or\n"
                     "                         \"code N\" for an unknown code), data length, the data in\n"
                     "                         hex, the data as text (bytes 0x20..0x7E as themselves,\n"
                     "                         others as \".\"); --hex or --text prints only that column\n"
                     "  export FILE --pcapng OUT [--start ISO-8601]\n"
                     "                         writes a pcapng file (link type 250, RTAC serial) with\n"
                     "                         one packet per record, its direction and speed; packets\n"
                     "                         are stamped with the wall-clock time of the first\n"
                     "                         record plus the device's offsets when --start gives it\n"
                     "                         (\"2004-01-03T09:05:00Z\", a zone is required) or the\n"
                     "                         capture's FILE.markers holds it, else with the device's\n"
                     "                         milliseconds\n"
                     "  verify FILE            exit status 0 for a well-formed file; otherwise prints\n"
                     "                         the first problem found\n"
                     "  view FILE [--width N] [--hex]\n"
                     "                         prints the timeline as the DataScope lays it out: row\n"
                     "                         pairs of N positions (default 64), a \"Tx \" line and an\n"
                     "                         \"Rx \" line of one cell per position; --hex shows two hex\n"
                     "                         digits per cell, cells separated by one blank\n"
                     "  stats FILE [--json]    per direction records, data bytes, first and last time\n"
                     "                         stamp and rate over the capture's span; turnarounds\n"
                     "                         (at each change of direction, from the last record of\n"
                     "                         one direction to the first of the other) as count, min,\n"
                     "                         median, p90, p99 and max, a histogram in power-of-two\n"
                     "                         buckets and the ten slowest answers by record number;\n"
                     "                         --json prints one JSON object instead\n"
                     "  --help                 this text\n"
                     "\n"
                     "Exit status: 0 success, 1 unreadable, refused, damaged or incomplete file,\n"
                     "2 bad usage. A capture without its trailer (its recording never ended) is\n"
                     "incomplete: dump, view and export process its complete records, say so on\n"
                     "standard error and exit with 1. Except for info, which still summarises the\n"
                     "complete records, any other damage gives no output: only the problem on\n"
                     "standard error.\n";

// Keeps only references to the three streams, which belong to the caller and must be open and
// outlive the object. Nothing is carried over from one command to another.
class CCapTool {
public:
    CCapTool(QIODevice& in, QIODevice& out, QIODevice& err) : m_in(in), m_out(out), m_err(err) {}
    int Run(const QStringList& args);

private:
    int Usage(const QString& strProblem);
    int Fail(const QString& strFile, const QString& strProblem);
    // How much damage Load lets pass. Fatal, used by verify, accepts none; IncompleteTolerated,
    // used by dump, export, view and stats, accepts a missing trailer; Tolerated, used by info,
    // accepts any damage in a capture that could be read. A capture the reader refuses fails with
    // all three.
    enum class Damage { Fatal, Tolerated, IncompleteTolerated };
    bool Load(const QString& strFile, CaptureContents& contents, Damage damage);
    // The exit of a command that processed the records of contents.
    int Processed(const QString& strFile, const CaptureContents& contents);
    int Info(const QString& strFile);
    int Dump(const QString& strFile, const QStringList& options);
    int Export(const QString& strFile, const QStringList& options);
    int Verify(const QString& strFile);
    int View(const QString& strFile, const QStringList& options);
    int Stats(const QString& strFile, const QStringList& options);
    void Print(const QByteArray& text) { m_out.write(text); }

    QIODevice& m_in;
    QIODevice& m_out;
    QIODevice& m_err;
};

// "-" stands for standard input.
bool IsStandardInput(const QString& strFile)
{
    return strFile == QLatin1String("-");
}

// Returns the exit status for bad usage, so that a caller can report and leave in one statement:
// return Usage(...).
int CCapTool::Usage(const QString& strProblem)
{
    m_err.write(("tavimoor-cap: " + strProblem + "\nTry 'tavimoor-cap --help'.\n").toLocal8Bit());
    return kExitUsage;
}

// Reports a problem with one file and returns the status for a bad file, so it can be returned
// directly like Usage. It also serves for the output file of export and for problems found after
// output was written.
int CCapTool::Fail(const QString& strFile, const QString& strProblem)
{
    const QString strShown = IsStandardInput(strFile) ? QStringLiteral("standard input")
                                                      : QDir::toNativeSeparators(strFile);
    m_err.write(("tavimoor-cap: " + strShown + ": " + strProblem + "\n").toLocal8Bit());
    return kExitBadFile;
}

// A capture whose recording was cut off (no trailer) holds records worth
// reading; any other damage makes its records untrustworthy.
bool IsIncomplete(const CaptureContents& contents)
{
    // The missing trailer is what counts. A capture that has a trailer which disagrees with its
    // records is not incomplete but damaged, and only info goes on with it.
    return !contents.IsWellFormed() && !contents.bHasTrailer;
}

// When this returns false the problem has already been printed, so callers just return
// kExitBadFile and add no message. True means that contents may be used, though it can still be
// damaged to the degree the caller accepted: the exit status has to be settled at the end.
bool CCapTool::Load(const QString& strFile, CaptureContents& contents, Damage damage)
{
    QString strRefusal;
    const bool bRead = IsStandardInput(strFile)
                           ? ReadCaptureStream(m_in, QStringLiteral("standard input"), contents, &strRefusal)
                           : ReadCaptureFile(strFile, contents, &strRefusal);
    // Two different failures are told apart: a source the reader refuses, with the reason in
    // strRefusal, and one that was read but is not well formed, with the reason in
    // contents.strProblem. Only the second can be tolerated.
    if (!bRead) {
        Fail(strFile, strRefusal);
        return false;
    }
    const bool bTolerated = damage == Damage::Tolerated
                            || (damage == Damage::IncompleteTolerated && IsIncomplete(contents));
    if (!contents.IsWellFormed() && !bTolerated) {
        Fail(strFile, contents.strProblem);
        return false;
    }
    return true;
}

// Called after the output is out. For a capture of 12 records without a trailer, dump prints its
// 12 lines, then this adds the message with that count on the error stream and the command ends
// with the status for a bad file.
int CCapTool::Processed(const QString& strFile, const CaptureContents& contents)
{
    if (contents.IsWellFormed())
        return kExitOk;
    return Fail(strFile, QStringLiteral("incomplete capture: %1 Only its %2 complete records were processed.")
                             .arg(contents.strProblem)
                             .arg(contents.nRecords));
}

// The counts come ready from contents; the pass over the records is needed only for the time
// stamps and speeds. The whole summary is collected in one text and printed at the end, so a
// failure on the way leaves no partial output.
int CCapTool::Info(const QString& strFile)
{
    CaptureContents contents;
    if (!Load(strFile, contents, Damage::Tolerated))
        return kExitBadFile;
    // A set, so that a speed used by many records is listed once, in ascending order of its code.
    std::set<std::uint8_t> speeds;
    std::uint32_t dwFirst = 0;
    std::uint32_t dwLast = 0;
    CCaptureRecordCursor cursor(contents);
    CaptureRecord record;
    // The first stamp is taken once, the last is overwritten until the records run out. Without
    // records both stay 0, and the stamp lines are left out below so that these zeros are not
    // shown as times.
    for (bool bFirst = true; cursor.Next(record); bFirst = false) {
        if (bFirst)
            dwFirst = record.head.timeStamp;
        dwLast = record.head.timeStamp;
        speeds.insert(record.head.speedCode);
    }
    // Asked after the loop, because the records are walked after Load has returned. If the
    // contents were cut short in the meantime, the loop has not seen them all and the summary is
    // dropped unprinted.
    if (contents.IsCutShortSinceRead())
        return Fail(strFile, QString::fromLatin1(kCutShortWhileReadText));
    QByteArray text;
    text += "records: " + QByteArray::number(contents.nRecords) + " (Tx " + QByteArray::number(contents.nTxRecords)
            + ", Rx " + QByteArray::number(contents.nRecords - contents.nTxRecords) + ")\n";
    text += "data bytes: Tx " + QByteArray::number(contents.nTxData) + ", Rx " + QByteArray::number(contents.nRxData)
            + "\n";
    if (contents.nRecords > 0) {
        text += "first time stamp: " + QByteArray::number(dwFirst) + " ms\n";
        text += "last time stamp: " + QByteArray::number(dwLast) + " ms\n";
        // The device's clock is a 32-bit millisecond counter that wraps, and the unsigned
        // subtraction wraps with it: from 4294967000 to 500 gives 796 ms, not a negative span.
        text += "span: " + QByteArray::number(std::uint32_t(dwLast - dwFirst)) + " ms\n";
    }
    QByteArrayList speedTexts;
    // A code without a known bit rate is still listed, marked as unknown, so that no speed found
    // in the records is silently left out.
    for (std::uint8_t code : speeds)
        speedTexts += BitRateForSpeedCode(code) ? SpeedText(code) + " bit/s (code " + QByteArray::number(code) + ")"
                                                : SpeedText(code) + " (unknown)";
    text += "speeds: " + (speedTexts.isEmpty() ? QByteArray("none") : speedTexts.join(", ")) + "\n";
    // Three outcomes are kept apart: a trailer that matches the value computed from the records,
    // one that does not, for which both numbers are shown, and none at all.
    if (contents.bHasTrailer)
        text += "trailer: " + QByteArray::number(contents.dwTrailer)
                + (contents.dwTrailer == contents.ExpectedTrailer()
                       ? QByteArray(" (agrees)")
                       : " (does not agree: the records hold " + QByteArray::number(contents.ExpectedTrailer()) + ")")
                + "\n";
    else
        text += "trailer: missing\n";
    Print(text);
    // The summary is already printed at this point; the damage still decides the exit status. The
    // problem is passed on as the reader worded it, since info accepts more than the missing
    // trailer that Processed speaks of.
    if (!contents.IsWellFormed())
        return Fail(strFile, contents.strProblem);
    return kExitOk;
}

int CCapTool::Dump(const QString& strFile, const QStringList& options)
{
    // Both columns are on by default and each option switches the other one off. Giving both
    // options leaves neither, which is how the contradiction is noticed after the loop; repeating
    // the same option changes nothing.
    bool bHex = true;
    bool bText = true;
    for (const QString& option : options) {
        if (option == QLatin1String("--hex"))
            bText = false;
        else if (option == QLatin1String("--text"))
            bHex = false;
        else
            return Usage("dump: unknown option " + option);
    }
    if (!bHex && !bText)
        return Usage(QStringLiteral("dump: --hex and --text exclude each other"));
    CaptureContents contents;
    if (!Load(strFile, contents, Damage::IncompleteTolerated))
        return kExitBadFile;
    // Each line is written as its record is visited, so memory use does not grow with the dump. It
    // also means that lines may already be out when the check below finds the contents cut short;
    // the message and exit status then tell that the dump is not whole.
    ForEachCaptureRecord(contents, [&](const CaptureRecord& record) { Print(CaptureDumpLine(record, bHex, bText)); });
    if (contents.IsCutShortSinceRead())
        return Fail(strFile, QString::fromLatin1(kCutShortWhileReadText));
    return Processed(strFile, contents);
}

int CCapTool::Export(const QString& strFile, const QStringList& options)
{
    // The options are taken by position, with --pcapng first and --start third. The size is tested
    // before any at(), so the indexes 0 to 3 used below are in range.
    if ((options.size() != 2 && options.size() != 4) || options.at(0) != QLatin1String("--pcapng"))
        return Usage(QStringLiteral("export: expected --pcapng OUT [--start ISO-8601]"));
    // Stays empty when no wall-clock time is known; the packets then carry the device's own
    // milliseconds. A --start on the command line wins, and the markers are not read in that case.
    std::optional<QDateTime> start;
    if (options.size() == 4) {
        if (options.at(2) != QLatin1String("--start"))
            return Usage("export: unknown option " + options.at(2));
        start = ParseIsoMoment(options.at(3));
        // An unusable moment is bad usage and ends the command here, before an output file is
        // written.
        if (!start)
            return Usage("export: --start takes a moment with its zone, such as 2004-01-03T09:05:00Z, not "
                         + options.at(3));
    } else if (!IsStandardInput(strFile)) {
        start = ReadCaptureMarkers(strFile).start;
    }
    CaptureContents contents;
    if (!Load(strFile, contents, Damage::IncompleteTolerated))
        return kExitBadFile;
    const QString strOut = options.at(1);
    QString strError;
    // Writing also reads the records, so a failure can come from either side. If the capture was
    // cut short meanwhile, the message names the capture, otherwise the output file.
    if (!WritePcapngFile(contents, strOut, &strError, start))
        return Fail(contents.IsCutShortSinceRead() ? strFile : strOut, strError);
    // An incomplete capture has still been exported at this point: the file with its complete
    // records exists although the exit status reports a failure.
    return Processed(strFile, contents);
}

int CCapTool::Verify(const QString& strFile)
{
    CaptureContents contents;
    // Fatal makes even a missing trailer a failure, so success here means a well-formed capture
    // and there is nothing left for Processed to report. Success prints nothing.
    if (!Load(strFile, contents, Damage::Fatal))
        return kExitBadFile;
    return kExitOk;
}

int CCapTool::View(const QString& strFile, const QStringList& options)
{
    int nWidth = kDefaultViewWidth;
    bool bHex = false;
    // Counts by index because --width takes the argument after it: with "--width 80 --hex" the 80
    // is consumed by ++i and the loop goes on at --hex. A --width at the very end has no value and
    // falls through to the unknown option message.
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (options.at(i) == QLatin1String("--hex")) {
            bHex = true;
        } else if (options.at(i) == QLatin1String("--width") && i + 1 < options.size()) {
            bool bOk = false;
            nWidth = options.at(++i).toInt(&bOk);
            // Text that is not a number leaves bOk false. The range keeps the row length positive
            // and bounded before it reaches TimelineText.
            if (!bOk || nWidth < 1 || nWidth > kMaxViewWidth)
                return Usage("view: --width takes a number from 1 to " + QString::number(kMaxViewWidth));
        } else {
            return Usage("view: unknown option " + options.at(i));
        }
    }
    CaptureContents contents;
    if (!Load(strFile, contents, Damage::IncompleteTolerated))
        return kExitBadFile;
    // The whole capture is replayed into the model before anything is printed, so a replay that
    // fails leaves only its message and no partial timeline.
    CTimelineModel model;
    QString strError;
    if (!ReplayCapture(contents, model, &strError))
        return Fail(strFile, strError);
    Print(TimelineText(model, nWidth, bHex));
    return Processed(strFile, contents);
}

int CCapTool::Stats(const QString& strFile, const QStringList& options)
{
    bool bJson = false;
    for (const QString& option : options) {
        if (option == QLatin1String("--json"))
            bJson = true;
        else
            return Usage("stats: unknown option " + option);
    }
    CaptureContents contents;
    if (!Load(strFile, contents, Damage::IncompleteTolerated))
        return kExitBadFile;
    // Computed completely before the check and the output, so figures from a capture cut short on
    // the way are never printed, in either format.
    const ScopeStats stats = CaptureFileStats(contents);
    if (contents.IsCutShortSinceRead())
        return Fail(strFile, QString::fromLatin1(kCutShortWhileReadText));
    Print(bJson ? StatsJson(stats) : StatsText(stats));
    return Processed(strFile, contents);
}

// Expects the arguments without the program name. The order of the checks matters: help works
// without a file, and the file is asked for before the command is recognised, so an unknown
// command given alone is answered with "a capture file is needed".
int CCapTool::Run(const QStringList& args)
{
    if (args.isEmpty())
        return Usage(QStringLiteral("a command is needed"));
    const QString strCommand = args.at(0);
    if (strCommand == QLatin1String("--help") || strCommand == QLatin1String("-h")
        || strCommand == QLatin1String("help")) {
        Print(kHelp);
        return kExitOk;
    }
    if (args.size() < 2)
        return Usage(strCommand + ": a capture file is needed");
    const QString strFile = args.at(1);
    const QStringList options = args.mid(2);
    // These two take no options, which is checked here for both; the other commands go through
    // their own option lists.
    if (strCommand == QLatin1String("info") || strCommand == QLatin1String("verify")) {
        if (!options.isEmpty())
            return Usage(strCommand + ": unexpected " + options.at(0));
        return strCommand == QLatin1String("info") ? Info(strFile) : Verify(strFile);
    }
    if (strCommand == QLatin1String("dump"))
        return Dump(strFile, options);
    if (strCommand == QLatin1String("export"))
        return Export(strFile, options);
    if (strCommand == QLatin1String("view"))
        return View(strFile, options);
    if (strCommand == QLatin1String("stats"))
        return Stats(strFile, options);
    return Usage("unknown command " + strCommand);
}
} // namespace

// The streams are parameters, so a caller can pass in-memory devices in place of the standard
// ones. The tool object exists for this one call, and its result is meant as the exit status of
// the process.
int RunCapTool(const QStringList& args, QIODevice& in, QIODevice& out, QIODevice& err)
{
    return CCapTool(in, out, err).Run(args);
}
