/*
 * Runs update checks from a periodic thread, from focus threads or from a direct caller, and lets
 * one of them at a time through to the network. A check builds an updater, asks for an offer,
 * downloads it and parks the package as pending until an install takes it. Each step changes the
 * shared status under its lock and then sends a copy to the page. Status, pending package, last
 * check time, running flag and threads have a mutex each, and stopping_ ends the work for good.
 */
#include "updates/update_state.h"

#include "support/unicode.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

namespace tolvaric::updates {

Json update_status_json(const UpdateStatus& status) {
  Json json = Json::object();
  if (status.availableVersion) json["availableVersion"] = *status.availableVersion;
  if (status.error) json["error"] = *status.error;
  if (status.progressPercent) json["progressPercent"] = *status.progressPercent;
  if (status.releaseNotes) json["releaseNotes"] = *status.releaseNotes;
  json["state"] = status.state;
  json["supported"] = status.supported;
  return json;
}

// Invalid UTF-8 is repaired first, because the loop trusts lead bytes for its step width and must
// not cut a character in half.
std::string cut_update_error(std::string_view text) {
  const std::string valid = is_valid_utf8(text) ? std::string(text) : decode_utf8_lossy(text);
  std::size_t characters = 0;
  std::size_t at = 0;
  while (at < valid.size() && characters < UPDATE_ERROR_MAX_CHARS) {
    const auto lead = static_cast<unsigned char>(valid[at]);
    // The lead byte tells the length: 0x41 steps 1 byte, 0xC3 steps 2, 0xE2 steps 3 and 0xF0 steps
    // 4.
    at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    ++characters;
  }
  return valid.substr(0, at);
}

DownloadProgress::DownloadProgress(std::chrono::steady_clock::time_point started)
    : last_progress_at_(started) {}

std::optional<double> DownloadProgress::on_chunk(std::uint64_t length,
                                                 std::optional<std::uint64_t> total,
                                                 std::chrono::steady_clock::time_point now) {
  // Counted before the early returns, so chunks that report nothing still enter the next percent.
  downloaded_bytes_ += length;
  if (!total || *total == 0) return std::nullopt;
  if (now - last_progress_at_ < UPDATE_PROGRESS_INTERVAL) return std::nullopt;
  last_progress_at_ = now;
  const double percent =
      static_cast<double>(downloaded_bytes_) / static_cast<double>(*total) * 100.0;
  // With 300 of 1200 bytes this gives 25.0; the cap holds when more bytes arrive than were
  // announced.
  return std::min(percent, 100.0);
}

Updates::Updates(UpdateHost& host, UpdaterFactory factory, ErrorLog log)
    : host_(host), factory_(std::move(factory)), log_(std::move(log)) {
  if (!log_) {
    log_ = [](std::string_view line) {
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
    };
  }
}

Updates::~Updates() {
  stop();
}

void Updates::start_periodic_task() {
  std::lock_guard lock(threads_lock_);
  // stopping_ is read under the lock that stop() needs to collect the threads: a thread is either
  // collected there or not started at all.
  if (periodic_.joinable() || stopping_) return;
  periodic_ = std::jthread([this](const std::stop_token& stop) {
    if (!host_.sleep_for(UPDATE_FIRST_CHECK_DELAY, stop)) return;
    while (!stop.stop_requested()) {
      check_and_download_update();
      if (!host_.sleep_for(UPDATE_CHECK_INTERVAL, stop)) return;
    }
  });
}

// stopping_ is set first, so a running request can give up before the joins wait for it. It is not
// reset, so no check runs after this. It must not be called from one of the threads it joins.
void Updates::stop() {
  stopping_ = true;
  std::jthread periodic;
  std::vector<FocusCheck> focus_checks;
  {
    std::lock_guard lock(threads_lock_);
    // Moved out so that the joins happen without threads_lock_ held, and other callers are not
    // blocked for as long as a request takes to end.
    periodic = std::move(periodic_);
    focus_checks = std::move(focus_checks_);
  }
  // The jthreads are asked to stop and joined as they go out of scope here.
}

void Updates::recheck_updates_on_focus() {
  std::optional<std::chrono::steady_clock::time_point> last;
  {
    std::lock_guard lock(last_check_lock_);
    last = last_check_;
  }
  // Before the first check there is no age to compare, and the focus starts nothing.
  if (!last) return;
  if (host_.monotonic_now() - *last < UPDATE_FOCUS_RECHECK_AGE) return;
  start_check_thread();
}

void Updates::start_check_thread() {
  std::lock_guard lock(threads_lock_);
  if (stopping_) return;
  // Erasing joins the thread, so only those that have set done, their last act, are taken and the
  // wait is short. The thread shares ownership of the flag, which stays valid when the vector
  // moves its elements.
  std::erase_if(focus_checks_, [](const FocusCheck& check) { return check.done->load(); });
  auto done = std::make_shared<std::atomic<bool>>(false);
  focus_checks_.push_back(FocusCheck{done, std::jthread([this, done] {
                                       check_and_download_update();
                                       *done = true;
                                     })});
}

void Updates::check_and_download_update() {
  // After shutdown began nothing is checked: a late focus check must not start a request.
  if (stopping_) return;
  {
    // The state test and the claim of checking_ happen under both locks, so two threads cannot
    // both pass. Take status_lock_ before checking_lock_ wherever both are needed. A ready package
    // is kept rather than replaced by a later offer.
    std::lock_guard status(status_lock_);
    if (status_.state == "ready" || status_.state == "downloading") return;
    std::lock_guard checking(checking_lock_);
    if (checking_) return;
    checking_ = true;
  }
  {
    std::lock_guard lock(last_check_lock_);
    // Recorded at the start, so a failed check also holds off focus checks for
    // UPDATE_FOCUS_RECHECK_AGE.
    last_check_ = host_.monotonic_now();
  }
  // Releases the claim on every way out, exceptions included; otherwise all later checks would be
  // skipped.
  struct ClearChecking {
    Updates& self;
    ~ClearChecking() {
      std::lock_guard lock(self.checking_lock_);
      self.checking_ = false;
    }
  } clear_checking{*this};

  // Tells the handler below which failure to report.
  bool downloading = false;
  try {
    auto updater = factory_();
    if (!updater) {
      set_update_unsupported();
      return;
    }
    auto checked = updater->check(&stopping_);
    // After a stop the result is dropped, so a request that was cut short does not show up as an
    // error.
    if (stopping_) return;
    if (!checked) {
      log_line("[tolvaric] update check failed: ", checked.error());
      set_update_check_failed(checked.error());
      return;
    }
    // The outer layer holds success or failure, the inner one an offer or none; none means there
    // is nothing to download.
    if (!checked->has_value()) {
      set_update_idle();
      return;
    }
    UpdateOffer offer = std::move(**checked);
    std::optional<std::string> notes;
    if (offer.notes) {
      const std::string valid =
          is_valid_utf8(*offer.notes) ? *offer.notes : decode_utf8_lossy(*offer.notes);
      const std::string_view trimmed = trim_white_space(valid);
      // Notes of white space alone count as absent.
      if (!trimmed.empty()) notes = std::string(trimmed);
    }
    set_update_downloading(offer.version, notes);
    downloading = true;
    DownloadProgress progress(host_.monotonic_now());
    auto package = updater->download(
        offer,
        [&](std::span<const std::uint8_t> chunk, std::optional<std::uint64_t> total) {
          if (const auto percent = progress.on_chunk(chunk.size(), total, host_.monotonic_now()))
            set_update_progress(*percent);
        },
        {}, &stopping_);
    if (stopping_) return;
    if (!package) {
      log_line("[tolvaric] update download failed: ", package.error());
      set_update_download_failed(package.error());
      return;
    }
    {
      // Stored before the state turns ready, so a page that answers "ready" with an install finds
      // the package.
      std::lock_guard lock(pending_lock_);
      pending_ = PendingUpdate{std::move(offer), std::move(*package)};
    }
    set_update_ready();
  } catch (const std::exception& e) {
    // An internal fault (memory, a library that cannot start) ends this check like any failure.
    if (downloading) {
      log_line("[tolvaric] update download failed: ", e.what());
      set_update_download_failed(e.what());
    } else {
      log_line("[tolvaric] update check failed: ", e.what());
      set_update_check_failed(e.what());
    }
  }
}

// The package is taken out under the lock, so of two concurrent calls only one installs it. A
// failed install does not put it back; the state becomes "error", which lets a later check
// download again.
bool Updates::install_pending_update() {
  std::optional<PendingUpdate> taken;
  {
    std::lock_guard lock(pending_lock_);
    taken.swap(pending_);
  }
  if (!taken) return false;
  std::string error;
  try {
    auto updater = factory_();
    if (!updater) {
      error = updater.error();
    } else if (auto installed = updater->install(std::move(taken->package)); installed) {
      return true;
    } else {
      error = installed.error();
    }
  } catch (const std::exception& e) {
    error = e.what();
  }
  log_line("[tolvaric] update install failed: ", error);
  change_status([&](UpdateStatus& status) {
    status.state = "error";
    status.error = cut_update_error(error);
  });
  return false;
}

UpdateStatus Updates::update_status_snapshot() {
  std::lock_guard lock(status_lock_);
  return status_;
}

std::optional<std::chrono::steady_clock::time_point> Updates::last_check() {
  std::lock_guard lock(last_check_lock_);
  return last_check_;
}

std::optional<std::string> Updates::pending_version() {
  std::lock_guard lock(pending_lock_);
  if (!pending_) return std::nullopt;
  return pending_->offer.version;
}

// The copy is sent after the lock is released, so a host that reads the status while sending does
// not deadlock.
template <typename Change>
void Updates::change_status(Change change) {
  UpdateStatus copy;
  {
    std::lock_guard lock(status_lock_);
    change(status_);
    copy = status_;
  }
  emit_status(copy);
}

void Updates::emit_status(const UpdateStatus& status) {
  // A page that is gone or not listening loses the event; the status itself has changed.
  (void)host_.emit_to_all(UPDATE_STATUS_EVENT, to_compact_json(update_status_json(status)));
}

void Updates::log_line(std::string_view prefix, std::string_view error) {
  std::string line(prefix);
  line += error;
  line += '\n';
  log_(line);
}

void Updates::set_update_progress(double percent) {
  change_status([&](UpdateStatus& s) { s.progressPercent = percent; });
}

// Leaves state as it was. The next check asks the factory again, and its outcome can set supported
// back to true.
void Updates::set_update_unsupported() {
  change_status([](UpdateStatus& s) { s.supported = false; });
}

void Updates::set_update_check_failed(std::string_view error) {
  change_status([&](UpdateStatus& s) {
    s.supported = true;
    s.state = "error";
    s.error = cut_update_error(error);
  });
}

void Updates::set_update_downloading(const std::string& version, std::optional<std::string> notes) {
  change_status([&](UpdateStatus& s) {
    s.supported = true;
    s.state = "downloading";
    s.availableVersion = version;
    s.releaseNotes = std::move(notes);
    // Starts the page at 0, as the first measured percent comes at least UPDATE_PROGRESS_INTERVAL
    // later.
    s.progressPercent = 0.0;
    s.error.reset();
  });
}

void Updates::set_update_ready() {
  change_status([](UpdateStatus& s) {
    s.state = "ready";
    // Set here because a download without an announced length reports no percent, and the last
    // report may fall short of 100.
    s.progressPercent = 100.0;
  });
}

// Version, notes and percent stay, so the page can still tell which download failed and how far it
// got.
void Updates::set_update_download_failed(std::string_view error) {
  change_status([&](UpdateStatus& s) {
    s.state = "error";
    s.error = cut_update_error(error);
  });
}

// Clears the error that an earlier failed check or download left behind.
void Updates::set_update_idle() {
  change_status([](UpdateStatus& s) {
    s.supported = true;
    s.state = "idle";
    s.error.reset();
  });
}

}  // namespace tolvaric::updates
