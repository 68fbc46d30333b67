#include "fmod/plan/identical_destination.h"

#include "fmod/plan/plan_paths.h"
#include "fmod/project_files/metadata_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tolvaric::fmod {
namespace fs = std::filesystem;

namespace {

std::expected<std::string, std::string> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::string(std::strerror(errno)));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(std::string(std::strerror(errno)));
  return bytes;
}

}  // namespace

std::expected<bool, std::string> check_identical_destination(const IdenticalCheckContext& context,
                                                             const PlanOperation& operation) {
  if (auto cancelled = check_cancelled(*context.cancel); !cancelled) {
    return std::unexpected(cancelled.error());
  }
  if (!operation.destinationExists) return false;
  auto source = resolve_project_path(context.donorRoot, operation.sourceRelativePath);
  if (!source) return std::unexpected(source.error());
  auto destination = resolve_project_path(context.targetRoot, operation.destinationRelativePath);
  if (!destination) return std::unexpected(destination.error());

  if (operation.operationKind != "event_xml") {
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

std::expected<IdenticalDropResult, std::string> drop_identical_destinations(
    const IdenticalCheckContext& context, std::vector<PlanOperation> operations,
    const PoolProgress& progress) {
  auto results =
      parallel_map(operations, COPY_POOL_WORKERS, progress, [&](const PlanOperation& operation) {
        return check_identical_destination(context, operation);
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
