// The batch's progress: a line on standard error that counts the pages, only on a terminal.
#pragma once

namespace Batch {

class Progress
{
public:
    // Shown for twenty pages or more; the line goes away with the object.
    explicit Progress(int total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // How many pages are done so far; the line changes with each percent.
    void Done(int pages);

private:
    int total_;
    bool shown_;
    int shownPercent_ = -1;
};

} // namespace Batch
