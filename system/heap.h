// The heap of a program that allocates most of what it keeps at its start (pictures and their
// renderer copies, the renderer's own state): on transparent huge pages.
#pragma once

namespace sys {

// Call first thing in main, before other threads start. Medium and large blocks (up to 32 MB)
// come from the heap instead of a mapping each, the heap grows 64 MB at a time and keeps what it
// grew, and the region it grows now is advised for huge pages: one fault and one clear for each
// 2 MB instead of each 4 KB, the cost of which dominates a start where page faults are dear
// (virtual machines). False where it could not be done (not glibc, no heap to grow, no huge
// pages); the program runs as before then.
bool PrepareHeap();

}  // namespace sys
