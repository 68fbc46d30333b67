/*
 * Reads two project inventories at the same time while reporting progress as if they ran one after
 * the other. The first read reports live; the second read's records are held until both have
 * ended, then replayed after the optional step between them.
 */
#include "fmod/analyze/inventory_pair.h"

#include "fmod/mod/pool.h"

#include <array>
#include <mutex>
#include <vector>

namespace tolvaric::fmod {

std::expected<InventoryPair, std::string> read_inventory_pair(
    const InventoryRead& first, const InventoryRead& second, const ProgressCallback& callback,
    const CancelFlag& cancel, const std::function<void()>& between) {
  std::mutex held_lock;
  std::vector<Progress> held;
  ProgressCallback hold;
  if (callback) {
    // Stays empty when the caller gave no callback, so the second read then gathers nothing.
    hold = [&](Progress record) {
      std::lock_guard lock(held_lock);
      held.push_back(std::move(record));
    };
  }
  const std::array<const InventoryRead*, 2> reads = {&first, &second};
  // Each read runs its own pool; two at once keep the processors busy through the parts of a
  // read that run on one thread.
  auto inventories = parallel_map(reads, 2, {}, [&](const InventoryRead* read) {
    return read_project_inventory(read->path, read->label, read == &first ? callback : hold,
                                  read->options, cancel);
  });
  // Both reads have ended here. A failure of the first wins, and neither between nor the held
  // records are delivered.
  if (!inventories[0]) return std::unexpected(std::move(inventories[0].error()));
  if (between) between();
  for (Progress& record : held)
    callback(std::move(record));
  // Checked after the replay, so progress made before the second read failed is still reported.
  if (!inventories[1]) return std::unexpected(std::move(inventories[1].error()));
  return InventoryPair{std::move(*inventories[0]), std::move(*inventories[1])};
}

std::expected<InventoryPair, std::string> read_target_and_donor(
    std::string_view target_path, std::string_view donor_path, const ProgressCallback& callback,
    const CancelFlag& cancel, const std::function<void()>& between) {
  return read_inventory_pair({target_path, "target", {}},
                             {donor_path, "donor", {.collectDates = true}}, callback, cancel,
                             between);
}

}  // namespace tolvaric::fmod
