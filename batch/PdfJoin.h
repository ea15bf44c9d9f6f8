#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Batch {

// Writes the pages of the parts, in order, as one PDF file at target. The
// parts are PDF files as Qt's PDF engine writes them (a classic cross
// reference table, one node of pages); their objects are copied byte for
// byte, renumbered, one part at a time. Throws std::runtime_error saying
// which part is not in that form or that the target cannot be written.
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
