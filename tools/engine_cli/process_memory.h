#pragma once
// The allocator settings of a one-command run of the engine program. A run is one process that
// builds a few hundred thousand strings and table nodes on many threads: on a virtual machine the
// page faults of its fresh memory, one per 4 KiB page, cost more processor time than much of the
// work itself. A session lives on between commands and keeps the allocator's defaults.

#include <optional>
#include <string>
#include <string_view>

namespace tolvaric::engine_cli {

// The allocator's tunables (the GLIBC_TUNABLES text, empty when unset) with its transparent huge
// pages asked for, or nullopt when the text already names that setting: the user's own choice,
// or this program's own on its second start.
std::optional<std::string> tunables_with_huge_pages(std::string_view current);

// The allocator reads its tunables once, as the process starts: when they do not name huge pages
// yet, the program starts itself again (same arguments, same descriptors) with them added. Returns
// when it does not, or when starting again fails; the run then goes on with the defaults.
void restart_with_huge_pages(char** argv);

// Keeps freed memory in the process for reuse instead of handing it back to the system, and grows
// the heaps in large steps.
void keep_freed_memory();

}  // namespace tolvaric::engine_cli
