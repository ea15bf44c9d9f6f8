// The processes of this program that draw a batch's slices: started afresh, fed and heard without waiting.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <memory>

namespace Batch {

// The processes of this program that draw the slices of one batch, each
// started afresh from the program's own file, their standard input written
// and their standard output read without waiting on any one of them. Each
// is added to what a signal that ends the batch stops.
class SliceProcesses
{
public:
    SliceProcesses();
    // Any still running is killed and waited for: a failure leaves no
    // process drawing for nothing.
    ~SliceProcesses();
    SliceProcesses(const SliceProcesses&) = delete;
    SliceProcesses& operator=(const SliceProcesses&) = delete;

    // Starts one more with the arguments: its number, from 0 on, or -1 when
    // no process can be had.
    int Start(const QStringList& arguments);

    // Of bytes, writes what process which takes now: how many (0 when it
    // takes nothing now), -1 once it has gone (its status says why).
    qsizetype Write(int which, const char* bytes, qsizetype size);
    // Its input ends: no more rows.
    void CloseInput(int which);

    // What process which has said since: how many bytes, 0 when it has said
    // nothing new, -1 once its output has ended.
    qsizetype Read(int which, char* buffer, qsizetype size);

    // Once its output has ended: waits for its end; true when it exited
    // with status 0.
    bool Succeeded(int which);

    // Waits until a process whose input or output is open can be written
    // to or read from, or milliseconds have passed.
    void Wait(int milliseconds);

    // In a slice's process, first of all: it ends with the batch, however
    // the batch ends, and its standard streams carry bytes as they are.
    static void BecomeSlice();
    // What a slice's process tells the batch on standard output; false when
    // the batch is gone.
    static bool TellBatch(const QByteArray& bytes);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Batch
