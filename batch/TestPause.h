// Where the tests of a killed batch stop it: the moments of the kill-safe order.
#pragma once

namespace Batch {

// With RECIBO_TEST_PAUSE_AT naming the moment ("drawing", "joining",
// "drawn", "committed", "renamed"), the batch makes the file of that name in
// RECIBO_TEST_PAUSE_DIR and waits there until NAME.go appears. Without it,
// nothing.
void PauseForTest(const char* moment);

} // namespace Batch
