#pragma once
// Verifying a migrated copy inside FMOD Studio: finds the tool the copy asks for, writes the check
// script into a fresh private folder, runs the tool on the copy's project file, gathers what it
// prints and reads the report back. One check at a time per process; the running one can be
// cancelled, which kills its whole process group.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fmod/studio_check/studio_report.h"
#include "support/message_catalogue.h"

namespace tolvaric::fmod {

inline constexpr std::string_view CHECK_TEMP_PREFIX = "kwelb-fmod-check-";
inline constexpr std::string_view CHECK_SCRIPT_NAME = "check.js";
inline constexpr std::size_t STUDIO_READ_CHUNK = 16384;
inline constexpr std::size_t STUDIO_OUTPUT_LIMIT = 262144;
inline constexpr std::chrono::milliseconds STUDIO_POLL_INTERVAL{200};

inline constexpr std::string_view STUDIO_CHECK_BUSY = messages::STUDIO_CHECK_BUSY;
inline constexpr std::string_view STUDIO_NO_PROJECT_FILE = messages::STUDIO_NO_PROJECT_FILE;

// The tool's standard output and standard error joined in arrival order, at most
// STUDIO_OUTPUT_LIMIT bytes (the latest ones), shared by the run and its reader threads.
struct StudioOutput {
  std::mutex lock;
  std::string bytes;
};

// Verifies the copy in project_dir for the given event ids (GUIDs in braces). Blocks for the whole
// check, however long FMOD Studio takes.
[[nodiscard]] std::expected<StudioCheck, std::string> run_studio_check(
    const std::filesystem::path& project_dir, const std::vector<std::string>& event_ids);

// Whether a check process is running now.
bool studio_check_running();

// Marks the running check cancelled and kills its process group; false when none runs.
bool cancel_studio_check();

// A reader thread's body: drains the pipe into the output until its end or a read failure, then
// closes the pipe.
void read_child_pipe(int fd, const std::shared_ptr<StudioOutput>& output);

// The system's temporary folder: TMPDIR, TMP, TEMP or TEMPDIR when set, else "/tmp".
std::filesystem::path system_temp_folder();

namespace testing_hooks {
// Makes the start of the standard-output (1) or standard-error (2) reader thread fail as if the
// system had no resources left; 0 restores normal starts.
void fail_reader_thread_start(int which);
}  // namespace testing_hooks

}  // namespace tolvaric::fmod
