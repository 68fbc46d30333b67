#include "fmod/project_files/io_ring.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <vector>

namespace tolvaric::fmod {

namespace {

// Room for the largest batch: up to four entries (open, read, read, close) for each name.
constexpr unsigned RING_ENTRIES = 256;
constexpr unsigned ENTRIES_PER_READ = 4;
static_assert(RING_READS_PER_CALL * ENTRIES_PER_READ <= RING_ENTRIES);

std::atomic<bool> rings_allowed{true};

template <class T>
T load_acquire(const T* at) {
  return __atomic_load_n(at, __ATOMIC_ACQUIRE);
}

template <class T>
void store_release(T* at, T value) {
  __atomic_store_n(at, value, __ATOMIC_RELEASE);
}

// One io_uring instance with its rings mapped, a table of direct file slots for the reads, and the
// buffers the kernel writes the results into. Used by one thread only.
class Ring {
 public:
  static Ring* make() {
    auto ring = std::make_unique<Ring>();
    if (!ring->set_up()) return nullptr;
    return ring.release();
  }

  Ring() = default;
  Ring(const Ring&) = delete;
  Ring& operator=(const Ring&) = delete;
  ~Ring() {
    if (sqes_ != MAP_FAILED) ::munmap(sqes_, sqes_length_);
    if (cq_map_ != MAP_FAILED && cq_map_ != sq_map_) ::munmap(cq_map_, cq_length_);
    if (sq_map_ != MAP_FAILED) ::munmap(sq_map_, sq_length_);
    if (fd_ >= 0) ::close(fd_);
  }

  // A ring that failed while the kernel may still have had its requests: its buffers must never
  // be reused or freed.
  bool broken() const { return broken_; }

  // The i-th entry of the next batch, cleared.
  io_uring_sqe* entry(unsigned i) {
    const unsigned index = (*sq_tail_ + i) & sq_mask_;
    sq_array_[index] = index;
    io_uring_sqe* sqe = &sqes_[index];
    *sqe = io_uring_sqe{};
    sqe->user_data = i;
    return sqe;
  }

  // Hands the first `count` entries to the kernel and waits for all of them; results_[i] is the
  // outcome of entry i. False when the kernel did not take them all (what it took has finished).
  bool run(unsigned count) {
    results_.assign(count, -ECANCELED);
    const unsigned tail = *sq_tail_;
    store_release(sq_tail_, tail + count);
    unsigned submitted = 0;
    while (submitted < count) {
      const long taken = ::syscall(__NR_io_uring_enter, fd_, count - submitted, count - submitted,
                                   IORING_ENTER_GETEVENTS, nullptr, 0);
      if (taken < 0 && errno == EINTR) continue;
      if (taken <= 0) break;
      submitted += static_cast<unsigned>(taken);
    }
    if (submitted < count) {
      // What the kernel did not take is taken back, so that no later batch submits it.
      store_release(sq_tail_, load_acquire(sq_head_));
    }
    unsigned seen = 0;
    while (seen < submitted) {
      unsigned head = *cq_head_;
      const unsigned ready = load_acquire(cq_tail_);
      for (; head != ready; ++head, ++seen) {
        const io_uring_cqe& done = cqes_[head & cq_mask_];
        if (done.user_data < count) results_[done.user_data] = done.res;
      }
      store_release(cq_head_, head);
      if (seen >= submitted) break;
      const long waited = ::syscall(__NR_io_uring_enter, fd_, 0, submitted - seen,
                                    IORING_ENTER_GETEVENTS, nullptr, 0);
      if (waited < 0 && errno != EINTR && errno != EAGAIN && errno != EBUSY) {
        broken_ = true;
        return false;
      }
    }
    return submitted == count;
  }

  int result(unsigned i) const { return results_[i]; }

  std::vector<NameReadResult> reads;
  std::unique_ptr<char[]> read_buffer;

 private:
  bool set_up() {
    io_uring_params params{};
    params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
    fd_ = static_cast<int>(::syscall(__NR_io_uring_setup, RING_ENTRIES, &params));
    if (fd_ < 0 && errno == EINVAL) {
      // Kernels before 6.1 know neither setting.
      params = io_uring_params{};
      fd_ = static_cast<int>(::syscall(__NR_io_uring_setup, RING_ENTRIES, &params));
    }
    if (fd_ < 0) return false;
    sq_length_ = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    cq_length_ = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    const bool one_map = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
    if (one_map) sq_length_ = cq_length_ = std::max(sq_length_, cq_length_);
    sq_map_ = ::mmap(nullptr, sq_length_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_,
                     IORING_OFF_SQ_RING);
    if (sq_map_ == MAP_FAILED) return false;
    cq_map_ = one_map ? sq_map_
                      : ::mmap(nullptr, cq_length_, PROT_READ | PROT_WRITE,
                               MAP_SHARED | MAP_POPULATE, fd_, IORING_OFF_CQ_RING);
    if (cq_map_ == MAP_FAILED) return false;
    sqes_length_ = params.sq_entries * sizeof(io_uring_sqe);
    sqes_ = static_cast<io_uring_sqe*>(::mmap(nullptr, sqes_length_, PROT_READ | PROT_WRITE,
                                              MAP_SHARED | MAP_POPULATE, fd_, IORING_OFF_SQES));
    if (sqes_ == MAP_FAILED) return false;
    auto* sq = static_cast<char*>(sq_map_);
    auto* cq = static_cast<char*>(cq_map_);
    sq_head_ = reinterpret_cast<unsigned*>(sq + params.sq_off.head);
    sq_tail_ = reinterpret_cast<unsigned*>(sq + params.sq_off.tail);
    sq_mask_ = *reinterpret_cast<unsigned*>(sq + params.sq_off.ring_mask);
    sq_array_ = reinterpret_cast<unsigned*>(sq + params.sq_off.array);
    cq_head_ = reinterpret_cast<unsigned*>(cq + params.cq_off.head);
    cq_tail_ = reinterpret_cast<unsigned*>(cq + params.cq_off.tail);
    cq_mask_ = *reinterpret_cast<unsigned*>(cq + params.cq_off.ring_mask);
    cqes_ = reinterpret_cast<io_uring_cqe*>(cq + params.cq_off.cqes);
    if (params.sq_entries < RING_ENTRIES || params.cq_entries < RING_ENTRIES) return false;
    // The reads go on from the file's own position (offset -1).
    if ((params.features & IORING_FEAT_RW_CUR_POS) == 0) return false;
    // Empty direct file slots for the reads' opens: the files never enter the process's own
    // table (whose lock every thread's open and close would otherwise take).
    io_uring_rsrc_register slots{};
    slots.nr = RING_READS_PER_CALL;
    slots.flags = IORING_RSRC_REGISTER_SPARSE;
    return ::syscall(__NR_io_uring_register, fd_, IORING_REGISTER_FILES2, &slots, sizeof slots) ==
           0;
  }

  int fd_ = -1;
  void* sq_map_ = MAP_FAILED;
  void* cq_map_ = MAP_FAILED;
  io_uring_sqe* sqes_ = static_cast<io_uring_sqe*>(MAP_FAILED);
  std::size_t sq_length_ = 0;
  std::size_t cq_length_ = 0;
  std::size_t sqes_length_ = 0;
  unsigned* sq_head_ = nullptr;
  unsigned* sq_tail_ = nullptr;
  unsigned sq_mask_ = 0;
  unsigned* sq_array_ = nullptr;
  unsigned* cq_head_ = nullptr;
  unsigned* cq_tail_ = nullptr;
  unsigned cq_mask_ = 0;
  io_uring_cqe* cqes_ = nullptr;
  std::vector<int> results_;
  bool broken_ = false;
};

// The thread's ring. A broken ring is left as it is, never freed: the kernel may still write into
// its buffers.
struct ThreadRing {
  bool tried = false;
  Ring* ring = nullptr;
  ThreadRing() = default;
  ThreadRing(const ThreadRing&) = delete;
  ThreadRing& operator=(const ThreadRing&) = delete;
  ~ThreadRing() {
    if (ring != nullptr && !ring->broken()) delete ring;
  }
};

thread_local ThreadRing own_ring;

Ring* this_thread_ring() {
  if (!rings_allowed.load(std::memory_order_relaxed)) return nullptr;
  if (!own_ring.tried) {
    own_ring.tried = true;
    own_ring.ring = Ring::make();
  }
  if (own_ring.ring == nullptr || own_ring.ring->broken()) return nullptr;
  return own_ring.ring;
}

}  // namespace

std::optional<std::span<const NameReadResult>> read_names_at(std::span<const NameRead> names) {
  if (names.size() > RING_READS_PER_CALL) return std::nullopt;
  std::size_t total = 0;
  for (const NameRead& name : names)
    total += name.length;
  if (total > RING_READ_BYTES_PER_CALL) return std::nullopt;
  Ring* ring = this_thread_ring();
  if (ring == nullptr) return std::nullopt;
  if (!ring->read_buffer) {
    ring->read_buffer =
        std::make_unique_for_overwrite<char[]>(RING_READ_BYTES_PER_CALL + RING_READS_PER_CALL);
  }
  const auto count = static_cast<unsigned>(names.size());
  // Where each name's requests start among the batch's entries: open, read, a second read for
  // toEnd, close.
  std::vector<unsigned> first(count + 1, 0);
  for (unsigned i = 0; i < count; ++i)
    first[i + 1] = first[i] + (names[i].toEnd ? 4 : 3);
  std::size_t at = 0;
  auto read_entry = [&](unsigned entry, unsigned slot, char* into, std::uint32_t length) {
    io_uring_sqe* read = ring->entry(entry);
    read->opcode = IORING_OP_READ;
    read->fd = static_cast<int>(slot);
    read->flags = IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    read->addr = reinterpret_cast<std::uintptr_t>(into);
    read->len = length;
    // From the file's position, so that a second read goes on where the first stopped.
    read->off = static_cast<std::uint64_t>(-1);
    // Never waits: the ring would otherwise wait for a pipe's writer (O_NONBLOCK alone does not
    // stop it) or for the disk, where a plain read of the callers' own path answers at once or
    // reads on. What is not there now comes back as EAGAIN or as a shorter read, which the
    // callers leave to that path.
    read->rw_flags = RWF_NOWAIT;
  };
  // The byte a second read may put somewhere, past the first reads' room (in the ring's own
  // buffer, which outlives a ring the kernel may still write to): only whether it found the end
  // matters.
  char* const spare = ring->read_buffer.get() + RING_READ_BYTES_PER_CALL;
  for (unsigned i = 0; i < count; ++i) {
    // open -> read (-> read) -> close of slot i. The reads are cancelled when the open fails; the
    // close runs whatever the reads gave (a read shorter than asked, the rule here, would end a
    // plain link).
    unsigned entry = first[i];
    io_uring_sqe* open = ring->entry(entry++);
    open->opcode = IORING_OP_OPENAT;
    open->fd = names[i].dirfd;
    open->addr = reinterpret_cast<std::uintptr_t>(names[i].name);
    open->open_flags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW;
    open->file_index = i + 1;
    open->flags = IOSQE_IO_LINK;
    read_entry(entry++, i, ring->read_buffer.get() + at, names[i].length);
    if (names[i].toEnd) read_entry(entry++, i, spare + i, 1);
    io_uring_sqe* close = ring->entry(entry);
    close->opcode = IORING_OP_CLOSE;
    close->file_index = i + 1;
    at += names[i].length;
  }
  if (!ring->run(first[count])) return std::nullopt;
  ring->reads.assign(count, NameReadResult{});
  at = 0;
  for (unsigned i = 0; i < count; ++i) {
    NameReadResult& read = ring->reads[i];
    const int opened = ring->result(first[i]);
    if (opened < 0) {
      read.openError = -opened;
    } else {
      read.bytes = ring->result(first[i] + 1);
      if (read.bytes > 0) {
        read.data =
            std::string_view(ring->read_buffer.get() + at, static_cast<std::size_t>(read.bytes));
      }
      if (names[i].toEnd) read.moreBytes = ring->result(first[i] + 2);
    }
    at += names[i].length;
  }
  return std::span<const NameReadResult>(ring->reads);
}

void allow_io_rings(bool allowed) {
  rings_allowed.store(allowed, std::memory_order_relaxed);
}

bool io_ring_available() {
  return this_thread_ring() != nullptr;
}

}  // namespace tolvaric::fmod
