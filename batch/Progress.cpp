// The batch's progress: a line on standard error that counts the pages, only on a terminal.
#include "batch/Progress.h"

#include "platform/Console.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdio>

namespace Batch {

Progress::Progress(int total) : total_(total), shown_(Platform::IsTerminal(stderr) && total >= 20) {}

Progress::~Progress()
{
    if (shown_)
        std::fputs("\r\033[K", stderr);
}

void Progress::Done(int pages)
{
    const int percent = int(qint64(pages) * 100 / std::max(total_, 1));
    if (!shown_ || percent == shownPercent_)
        return;
    shownPercent_ = percent;
    std::fprintf(stderr, "\r%d de %d recibos...", pages, total_);
    std::fflush(stderr);
}

} // namespace Batch
