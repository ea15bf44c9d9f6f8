// Tells the start-up benchmark when the window was first painted.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <ctime>

// Tells peak_rss when the window was first painted: the monotonic clock in
// nanoseconds, written to the file named by RECIBO_BENCH_PAINTED, so that
// start-up is timed to its first paint and not to the end of the process.
inline void MarkFirstPaint()
{
    const QByteArray path = qgetenv("RECIBO_BENCH_PAINTED");
    if (path.isEmpty())
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (FILE* out = std::fopen(path.constData(), "w")) {
        std::fprintf(out, "%lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
        std::fclose(out);
    }
}
