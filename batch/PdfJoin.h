#pragma once

#include <string>
#include <vector>

namespace Batch {

// Writes the pages of the parts, in order, as one PDF file at target. The
// parts are PDF files as Qt's PDF engine writes them (a classic cross
// reference table, one node of pages); their objects are copied byte for
// byte, renumbered, one part at a time. Throws std::runtime_error saying
// which part is not in that form or that the target cannot be written.
void JoinPdf(const std::vector<std::string>& parts, const std::string& target);

} // namespace Batch
