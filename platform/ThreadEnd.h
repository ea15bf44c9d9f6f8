// A thread's very end, past what its owner is told.
#pragma once

#include <QtGlobal>

#include <chrono>

namespace Platform {

// The calling thread, as the system names it.
qint64 CurrentThreadId();

// Waits, at most patience, until the thread named id is gone from the
// process: a QThread says it finished before its thread-local data is let
// go, and a process that exits meanwhile ends with that thread still
// tearing down. At once where the system does not tell.
void WaitUntilThreadGone(qint64 id, std::chrono::milliseconds patience);

} // namespace Platform
