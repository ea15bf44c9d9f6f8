// Where the tests of a killed batch stop it: the moments of the kill-safe order.
#pragma once

namespace Batch {

// With RECIBO_TEST_PAUSE_AT naming the moment ("drawing", "joining",
// "drawn", "committed", "renamed"), the batch makes the file of that name in
// RECIBO_TEST_PAUSE_DIR and waits there until NAME.go appears. Without it,
// nothing. Only the test build has it: in the program users get, it is
// no code at all.
#ifdef RECIBO_TEST_PAUSE
void PauseForTest(const char* moment);
#else
inline void PauseForTest(const char*) {}
#endif

} // namespace Batch
