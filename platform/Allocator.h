// The allocator tuned for drawing pages.
#pragma once

namespace Platform {

// Each page's buffers in the PDF engine are taken and given back page
// after page: kept by the allocator rather than mapped afresh each time,
// where the allocator would.
void KeepPageBuffers();

} // namespace Platform
