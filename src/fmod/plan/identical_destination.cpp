#include "fmod/plan/identical_destination.h"

#include "fmod/project_files/metadata_files.h"
#include "fmod/project_files/project_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tolvaric::fmod {
namespace fs = std::filesystem;

namespace {

// The whole file in one buffer sized from fstat (a stream read byte by byte was most of this
// stage's time on a game-sized plan).
std::expected<std::string, std::string> read_bytes(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::string bytes;
  struct stat metadata {};
  if (::fstat(fd, &metadata) == 0 && S_ISREG(metadata.st_mode) && metadata.st_size > 0) {
    bytes.resize(static_cast<std::size_t>(metadata.st_size) + 1);
  }
  std::size_t size = 0;
  for (;;) {
    if (bytes.size() == size) bytes.resize(std::max<std::size_t>(size * 2, 1 << 16));
    const ssize_t got = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(std::string(std::strerror(error)));
    }
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(size);
  return bytes;
}

}  // namespace

namespace {

std::expected<bool, std::string> check_with(const IdenticalCheckContext& context,
                                            const ProjectPathResolver& donor_paths,
                                            const ProjectPathResolver& target_paths,
                                            const PlanOperation& operation) {
  if (auto cancelled = check_cancelled(*context.cancel); !cancelled) {
    return std::unexpected(cancelled.error());
  }
  if (!operation.destinationExists) return false;
  auto source = donor_paths.resolve(operation.sourceRelativePath);
  if (!source) return std::unexpected(source.error());
  auto destination = target_paths.resolve(operation.destinationRelativePath);
  if (!destination) return std::unexpected(destination.error());

  if (operation.operationKind != OperationKind::EventXml) {
    if (operation.sourceSize != operation.destinationSize) return false;
    auto source_bytes = read_bytes(*source);
    if (!source_bytes) return std::unexpected(source_bytes.error());
    auto destination_bytes = read_bytes(*destination);
    if (!destination_bytes) return std::unexpected(destination_bytes.error());
    return *source_bytes == *destination_bytes;
  }
  auto source_text = read_text_lossy(*source);
  if (!source_text) return std::unexpected(source_text.error());
  auto destination_text = read_text_lossy(*destination);
  if (!destination_text) return std::unexpected(destination_text.error());
  if (!operation.eventPaths.empty()) {
    if (auto event = context.target->events.find(operation.eventPaths.front());
        event != context.target->events.end()) {
      return transplant_event_xml(*source_text, *destination_text, event->second,
                                  *context.options) == *destination_text;
    }
  }
  return *source_text == *destination_text;
}

}  // namespace

std::expected<bool, std::string> check_identical_destination(const IdenticalCheckContext& context,
                                                             const PlanOperation& operation) {
  return check_with(context, ProjectPathResolver(context.donorRoot),
                    ProjectPathResolver(context.targetRoot), operation);
}

std::expected<IdenticalDropResult, std::string> drop_identical_destinations(
    const IdenticalCheckContext& context, std::vector<PlanOperation> operations,
    const PoolProgress& progress) {
  const ProjectPathResolver donor_paths(context.donorRoot);
  const ProjectPathResolver target_paths(context.targetRoot);
  auto results =
      parallel_map(operations, COPY_POOL_WORKERS, progress, [&](const PlanOperation& operation) {
        return check_with(context, donor_paths, target_paths, operation);
      });
  IdenticalDropResult out;
  for (const auto& result : results) {
    if (!result) return std::unexpected(result.error());
  }
  out.kept.reserve(operations.size());
  for (std::size_t i = 0; i < operations.size(); ++i) {
    if (*results[i]) {
      out.dropped += 1;
    } else {
      out.kept.push_back(std::move(operations[i]));
    }
  }
  return out;
}

}  // namespace tolvaric::fmod
