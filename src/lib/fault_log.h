#pragma once
// Internal faults caught at a boundary of the program (an engine job, a command body, a task of
// the FMOD Studio commands, the start-up) are never swallowed: each leaves one line on standard
// error, where the program's other diagnostics go and where a desktop session's journal collects
// them. The reply the user gets stays as it was. Only the fault's own text goes into the line,
// never the content of a file.

#include <exception>
#include <string>
#include <string_view>

namespace tolvaric {

// The text of a caught fault: what() of a standard exception, else "unknown error".
std::string fault_description(const std::exception_ptr& fault);

// The line written for a fault: "<UTC time> [tolvaric] internal fault in <where>: <what>", the
// fault's text cut to a few hundred characters and kept on one line.
std::string internal_fault_line(std::string_view where, std::string_view what);

// Writes internal_fault_line(...) and a line break to standard error in one write.
void log_internal_fault(std::string_view where, std::string_view what);
void log_internal_fault(std::string_view where, const std::exception_ptr& fault);

}  // namespace tolvaric
