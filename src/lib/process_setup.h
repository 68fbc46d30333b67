#pragma once
// How every program that runs the engine sets up its process before the first command: the
// desktop program, the engine's command-line tool and the benchmarks that stand for them call it
// first thing in main, so that what is measured is what users run.

namespace tolvaric {

// The allocator's settings of a run of the engine. A run builds a few hundred thousand strings and
// table nodes on many threads and frees most of them when the next run replaces them; with the C
// library's defaults every freed block of 128 KiB or more (and the free top of every heap) goes
// back to the system, and the next block of that size is fresh pages, each a page fault that is
// zeroed again, and each hand-back a flush of every processor's address cache. The settings keep
// freed memory in the process for reuse and grow the heaps in large steps. In-process: nothing is
// read from the environment and the program is never started again. The programs link another
// allocator unless the build says otherwise (TOLVARIC_MALLOC); that one runs with its own defaults,
// and these settings then serve only a build with the C library's.
void configure_process();

}  // namespace tolvaric
