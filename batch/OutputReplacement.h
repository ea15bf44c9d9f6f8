// The batch's PDF put in place of its target with undo: drawn beside it, renamed over it only once recorded.
#pragma once

#include <QFileInfo>
#include <QString>

#include <memory>

namespace Platform {
class FileLock;
}

namespace Batch {

// The partial file beside the target that the pages are drawn into. Until
// Keep, it goes away with the object (and with a signal, until HandOver):
// a batch that fails leaves the target as it was.
class OutputReplacement
{
public:
    // Checks the target, a link followed (no device, pipe or folder), and
    // makes the partial file. Throws BatchFailure (the output failed).
    explicit OutputReplacement(const QString& target);
    ~OutputReplacement();
    OutputReplacement(const OutputReplacement&) = delete;
    OutputReplacement& operator=(const OutputReplacement&) = delete;

    const QString& Partial() const { return partial_; }
    // The file the PDF goes to, the target's link followed, absolute.
    const QString& Destination() const { return destination_; }

    // A failure of the drawing into the partial file, told: Qt does not say
    // why a file stopped growing, and a full disk is the usual reason.
    // Full: the drawing found the disk with no room left.
    [[noreturn]] void DrawingFailed(const QString& why, bool full = false) const;

    // After each drawing: the file checked whole, given the permissions of
    // the file it replaces (or those of a new file), on the disk and held
    // so that nobody else puts it in place while the batch runs. Throws
    // BatchFailure.
    void Finish();

    // The book has a note of it: no signal removes it from now on.
    void HandOver();
    // The book took it: it stays, whatever happens next.
    void Keep();

    // The rename over the target and the folder on the disk. Throws
    // BatchFailure, saying where the PDF waits.
    void PutInPlace();

private:
    QString target_;
    QFileInfo info_;
    QString destination_;
    QString partial_;
    bool kept_ = false;
    std::unique_ptr<Platform::FileLock> hold_;
};

} // namespace Batch
