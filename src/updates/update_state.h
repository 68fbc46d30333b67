#pragma once
// The program's update state: the schedule of checks, the skip rules, the status sent to the page
// as "updates:status", the download's progress and the pending update.

#include "support/json.h"
#include "updates/update_host.h"
#include "updates/updater.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tolvaric::updates {

inline constexpr std::chrono::seconds UPDATE_FIRST_CHECK_DELAY{8};
inline constexpr std::chrono::seconds UPDATE_CHECK_INTERVAL{1800};
inline constexpr std::chrono::seconds UPDATE_FOCUS_RECHECK_AGE{600};
inline constexpr std::chrono::milliseconds UPDATE_PROGRESS_INTERVAL{250};
inline constexpr std::size_t UPDATE_ERROR_MAX_CHARS = 240;

inline constexpr std::string_view UPDATE_STATUS_EVENT = "updates:status";

struct UpdateStatus {
  std::optional<std::string> availableVersion;
  std::optional<std::string> error;
  std::optional<double> progressPercent;
  std::optional<std::string> releaseNotes;
  std::string state = "idle";
  bool supported = true;
  bool operator==(const UpdateStatus&) const = default;
};

// The page's form: keys in field order, absent fields left out.
Json update_status_json(const UpdateStatus& status);

// The first UPDATE_ERROR_MAX_CHARS Unicode characters of an error text.
std::string cut_update_error(std::string_view text);

struct PendingUpdate {
  UpdateOffer offer;
  PackageFile package;
};

// The progress rule of one download: a percent at most every UPDATE_PROGRESS_INTERVAL, and only
// when the response announced a length other than 0.
class DownloadProgress {
 public:
  explicit DownloadProgress(std::chrono::steady_clock::time_point started);
  // Counts a chunk; answers the percent to report now, if any.
  std::optional<double> on_chunk(std::uint64_t length, std::optional<std::uint64_t> total,
                                 std::chrono::steady_clock::time_point now);

 private:
  std::uint64_t downloaded_bytes_ = 0;
  std::chrono::steady_clock::time_point last_progress_at_;
};

// Builds the updater for one check; fails when updating cannot work in this program.
using UpdaterFactory = std::function<std::expected<Updater, std::string>()>;
// Receives each standard-error line, line feed included.
using ErrorLog = std::function<void(std::string_view line)>;

// The factory of the real program: this build's settings, the running program and its version.
UpdaterFactory program_updater_factory();

class Updates {
 public:
  // `log` defaults to standard error.
  Updates(UpdateHost& host, UpdaterFactory factory, ErrorLog log = {});
  // Stops and joins every thread it started.
  ~Updates();
  Updates(const Updates&) = delete;
  Updates& operator=(const Updates&) = delete;

  // Checks UPDATE_FIRST_CHECK_DELAY after this call, then UPDATE_CHECK_INTERVAL after the end of
  // each check, until stop(). Starting it twice does nothing.
  void start_periodic_task();
  // Ends the schedule and any running check or download, and joins their threads.
  void stop();

  // The main window gained the focus: starts a check on a thread of its own when the last check
  // started at least UPDATE_FOCUS_RECHECK_AGE ago. Returns at once.
  void recheck_updates_on_focus();

  // One check and, when a newer version is offered, its download.
  void check_and_download_update();

  // Installs the pending update: with the real updater the process ends inside. False when
  // nothing was pending or the install failed.
  bool install_pending_update();

  UpdateStatus update_status_snapshot();
  std::optional<std::chrono::steady_clock::time_point> last_check();
  std::optional<std::string> pending_version();

 private:
  void set_update_progress(double percent);
  void set_update_unsupported();
  void set_update_check_failed(std::string_view error);
  void set_update_downloading(const std::string& version, std::optional<std::string> notes);
  void set_update_ready();
  void set_update_download_failed(std::string_view error);
  void set_update_idle();
  template <typename Change>
  void change_status(Change change);
  void emit_status(const UpdateStatus& status);
  void log_line(std::string_view prefix, std::string_view error);
  void start_check_thread();

  UpdateHost& host_;
  UpdaterFactory factory_;
  ErrorLog log_;

  std::mutex pending_lock_;
  std::optional<PendingUpdate> pending_;
  std::mutex status_lock_;
  UpdateStatus status_;
  std::mutex last_check_lock_;
  std::optional<std::chrono::steady_clock::time_point> last_check_;
  std::mutex checking_lock_;
  bool checking_ = false;

  // Set by stop(): a running request gives up, and no new thread starts.
  std::atomic<bool> stopping_{false};
  std::mutex threads_lock_;
  std::jthread periodic_;
  struct FocusCheck {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::vector<FocusCheck> focus_checks_;
};

}  // namespace tolvaric::updates
