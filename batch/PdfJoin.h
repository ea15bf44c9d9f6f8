// The PDF files of a batch's slices joined into one, refusing whatever it does not fully understand.
#pragma once

#include "record/Exception.h"

#include <memory>
#include <string>
#include <vector>

namespace Batch {

// A part in a form the join does not take whole: a page tree of more than
// one level, object streams, a cross-reference stream or one in several
// sections, an entry that points elsewhere than its object, an update
// appended to the file, a stream whose length is not its /Length, ... Such
// a part is drawn again another way rather than joined into a file that
// would be wrong.
class EPdfNotJoinable : public Exception
{
public:
    using Exception::Exception;
};

// A join that could not be done: a part cut short or that cannot be read,
// or a target that cannot be written (DiskFull: for want of room).
class EPdfJoinFailed : public Exception
{
public:
    explicit EPdfJoinFailed(QString message, bool diskFull = false) : Exception(std::move(message)), diskFull_(diskFull)
    {}
    bool DiskFull() const noexcept { return diskFull_; }

private:
    bool diskFull_;
};

// Writes the pages of the parts, in order, as one PDF file at target. The
// parts are PDF files as Qt's PDF engine writes them (a classic cross
// reference table, one node of pages); their objects are copied byte for
// byte, renumbered, one part at a time. Throws EPdfNotJoinable for a part
// in any other form, EPdfJoinFailed for a part cut short or that cannot be
// read, or a target that cannot be written; each says which file.
void JoinPdf(const std::vector<std::string>& parts, const std::string& target);

// The same, a part at a time: each part is copied when added, so it can be
// removed at once and the next need not be written yet. Throws as JoinPdf.
class PdfJoin
{
public:
    explicit PdfJoin(const std::string& target);
    ~PdfJoin();
    PdfJoin(const PdfJoin&) = delete;
    PdfJoin& operator=(const PdfJoin&) = delete;

    void Add(const std::string& part);
    // Writes the list of pages and closes the file.
    void Finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Batch
