// The allocator tuned for drawing pages.
#pragma once

namespace Platform {

// Each page's buffers in the PDF engine are taken and given back page
// after page: kept by the allocator rather than mapped afresh each time,
// where the allocator would.
void KeepPageBuffers();

// Every thread of the process takes from one heap: a thread doing another's
// work while it waits (the book's service for a batch) would otherwise keep
// a heap of its own, the book's page cache in it, beside the first's, which
// the setting above keeps whole.
void OneHeap();

} // namespace Platform
