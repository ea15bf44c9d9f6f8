// The allocator tuned for drawing pages: Windows' heap keeps freed blocks
// for reuse by itself.
#include "platform/Allocator.h"

namespace Platform {

void KeepPageBuffers() {}

void OneHeap() {}

} // namespace Platform
