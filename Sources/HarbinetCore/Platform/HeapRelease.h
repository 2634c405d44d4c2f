// How the process hands memory it no longer uses back to the system.
//
// A busy calendar makes large short-lived lists (a rebuild's rows, a month built beyond the
// index's window, a long print's pages). The C library keeps freed pages for the next
// allocation, so without these the resident memory would stay at the largest such list ever
// made.
#pragma once

namespace harbinet::heapRelease {

// Called once at start, before other threads exist: blocks of 4 MiB and more are mapped apart
// and unmapped as soon as they are freed. The C library's default raises that bound to the
// largest block freed so far (up to 32 MiB), after which a build's list of rows stays in the
// heap and `giveBack` cannot return it.
void mapLargeBlocksApart();

// Returns the free pages of every heap to the system: after a large list is freed.
void giveBack();

} // namespace harbinet::heapRelease
