#pragma once
// File access of the apply: whole-file reads with the path in their messages, and writes that
// never leave a half-written file behind: every destination is written to a fresh temporary file
// beside it and renamed over it, so a crash or a kill mid-write leaves either the old file or the
// new one.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "fmod/mod/pool.h"

namespace tolvaric::fmod {

// path text + ": " + the system's text.
std::string format_path_error(const std::filesystem::path& path, std::string_view system_text);
std::string format_path_error(const std::filesystem::path& path, const std::error_code& error);

// The whole file as bytes, or the system's error text alone.
[[nodiscard]] std::expected<std::string, std::string> read_file_bytes(
    const std::filesystem::path& path);

// The whole file as text, ill-formed UTF-8 replaced; errors carry the path.
[[nodiscard]] std::expected<std::string, std::string> read_text_file(
    const std::filesystem::path& path);

// The size of a regular file (links and folders are not), none otherwise. Never follows a link.
std::optional<std::uint64_t> regular_file_size(const std::filesystem::path& path);

// Whether a file or folder of that name exists (a dangling link counts).
bool entry_exists(const std::filesystem::path& path);

// Writes the bytes to a temporary file beside the destination, then renames it over the
// destination. With `durable` the data reaches the disk before the rename. Errors carry the
// destination path; the temporary file never stays behind.
[[nodiscard]] std::expected<void, std::string> replace_file_with_bytes(
    const std::filesystem::path& destination, std::string_view bytes, bool durable);

// The same for a copy of source (data, permission bits, last-write time). Errors carry the
// destination path, or the source's when the source is what cannot be read.
[[nodiscard]] std::expected<void, std::string> replace_file_with_copy(
    const std::filesystem::path& source, const std::filesystem::path& destination, bool durable);

// The two halves of those replacements, for a caller that writes many files at once and must
// decide between them whether any destination is replaced at all: stage_* writes the new
// contents to a fresh temporary file beside the destination (flushed to the disk with `durable`)
// and names it; commit_staged renames it over the destination; discard_staged removes it. Until
// the commit the destination is untouched, and a crash leaves only a dot-named temporary file
// that a restore removes. Errors carry the destination path (stage_copy's the source's when the
// source cannot be read, stage_backup's always the backup's); a failed stage or commit leaves no
// temporary file behind. Many staged files are flushed far faster side by side (sync_file on
// run_waiting_on_disk) than one by one as each is written.
[[nodiscard]] std::expected<std::filesystem::path, std::string> stage_bytes(
    const std::filesystem::path& destination, std::string_view bytes, bool durable);
[[nodiscard]] std::expected<std::filesystem::path, std::string> stage_copy(
    const std::filesystem::path& source, const std::filesystem::path& destination, bool durable);
// Stages a backup of `original` to be committed at `backup`: a second name of the original file
// where the file system allows it (nothing is copied, and since every write of the apply replaces
// a file by a rename and never writes into it, the backup keeps the original's bytes once the
// original name holds a new file), else a copy. Not flushed: the caller flushes it (sync_file)
// before it commits.
[[nodiscard]] std::expected<std::filesystem::path, std::string> stage_backup(
    const std::filesystem::path& original, const std::filesystem::path& backup);

// Whether the two names are one file (the same inode); false when either is missing.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

[[nodiscard]] std::expected<void, std::string> commit_staged(
    const std::filesystem::path& staged, const std::filesystem::path& destination);
void discard_staged(const std::filesystem::path& staged);

// Flushes a folder's entries (a rename or a new name in it) to the disk. Errors carry its path.
[[nodiscard]] std::expected<void, std::string> sync_folder(const std::filesystem::path& folder);

// Flushes everything written to the file system that holds the folder (one syncfs, far cheaper
// than a flush per file for a whole project copy). Errors carry the folder's path.
[[nodiscard]] std::expected<void, std::string> sync_file_system(
    const std::filesystem::path& folder);

// Flushes a file's data to the disk. Errors carry `named_as`: the name the file stands for (a
// staged file's destination).
[[nodiscard]] std::expected<void, std::string> sync_file(const std::filesystem::path& file,
                                                         const std::filesystem::path& named_as);

// Worker count of run_waiting_on_disk (fmod/mod/pool.h) for the flushes of an apply: flushes
// that wait together share the file system's journal commits.
inline constexpr std::size_t FLUSH_WORKERS = 64;

// Whether two files hold the same bytes; a read failure names the file that failed.
[[nodiscard]] std::expected<bool, std::string> files_have_same_content(
    const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tolvaric::fmod
