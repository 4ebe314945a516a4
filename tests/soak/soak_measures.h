// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the soak tests measure about their own process: resident memory,
// open file descriptors, CPU time, and the length of a run.

#include <QString>
#include <vector>

// Seconds of the main phase of a soak case: NMS_SOAK_SECONDS when set to a
// positive number, else the short form's given default.
int SoakSeconds(int nShortDefault);

long ResidentKiB();
int OpenFdCount();
// CPU time (user + system) of the calling thread.
double ThreadCpuSeconds();

// Runs the event loop for the given time, idling in the loop (not polling),
// so the thread's CPU time is what the events cost.
void RunEventsFor(int ms);

// Resident memory samples of a run and what they show after a warm-up.
class CResidentTrend {
public:
    void Sample();
    // Growth from the last warm-up sample to the highest later one, in
    // percent; the first quarter of the samples (at least one) is warm-up.
    double GrowthAfterWarmUpPercent() const;
    // Least-squares slope of the samples after the warm-up, KiB per sample.
    double SlopeKiBPerSample() const;
    long WarmKiB() const;
    long LastKiB() const;
    long MaxKiB() const;
    int Count() const { return int(m_samples.size()); }
    // "rss_kib warm=... last=... max=... growth_pct=... slope_kib_per_sample=... samples=..."
    QString Line() const;

private:
    int WarmEnd() const;
    std::vector<long> m_samples;
};

// One line of figures on stdout, prefixed so a log can be searched for it.
void PrintFigures(const QString& strCase, const QString& strFigures);
