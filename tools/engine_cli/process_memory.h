#pragma once
// The allocator settings of a one-command run of the engine program. A run is one process that
// builds a few hundred thousand strings and table nodes on many threads: on a virtual machine the
// page faults of its fresh memory, one per 4 KiB page, cost more processor time than much of the
// work itself. A session lives on between commands and keeps the allocator's defaults.

#include <optional>
#include <string>
#include <string_view>

namespace tolvaric::engine_cli {

// The C library's tunables (the GLIBC_TUNABLES text, empty when unset) with this program's own
// settings added after them, or nullopt when the text already names each of them: the user's own
// choice, or this program's own on its second start. The settings:
// - the allocator's transparent huge pages;
// - a cache of thread stacks large enough for the worker pool's threads. The pool starts its
//   threads for each call; with the default cache (40 MiB, five stacks of 8 MiB) most of them get
//   fresh stacks, each a new mapping, its page faults and, when unmapped, a flush of every
//   processor's address cache. A run makes a few hundred such calls.
std::optional<std::string> tunables_for_one_run(std::string_view current);

// The C library reads its tunables once, as the process starts: when they do not name this
// program's settings yet, the program starts itself again (same arguments, same descriptors)
// with them added. Returns when it does not, or when starting again fails; the run then goes on
// with the defaults.
void restart_with_tunables(char** argv);

// Keeps freed memory in the process for reuse instead of handing it back to the system, and grows
// the heaps in large steps.
void keep_freed_memory();

}  // namespace tolvaric::engine_cli
