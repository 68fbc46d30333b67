/*
 * Looks for the moment at which most sampled files were written, trying two shapes in turn.
 * densest_second looks for a tight cluster, and only if that holds too small a share does
 * longest_run sort the times and accept a wider one. Both measure their share against all samples,
 * and the minimum sample count checked up front keeps those divisions away from zero.
 */
#include "fmod/analyze/date_baseline.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <unordered_map>
#include <vector>

namespace tolvaric::fmod {

namespace {

std::int64_t second_of(double ms) {
  // Floor rather than truncation, so -1 ms falls in second -1 and not in second 0.
  const double s = std::floor(ms / 1000.0);
  // NaN and out-of-range values must be dealt with before the cast, which is undefined for them.
  if (std::isnan(s)) return 0;
  // 2^63 is exactly representable; anything at or beyond it saturates.
  if (s >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (s < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(s);
}

// A base moment written within three neighbouring seconds: the usual case of a copied or freshly
// checked-out project.
std::optional<DateBaseline> densest_second(std::span<const double> samples) {
  std::unordered_map<std::int64_t, std::uint64_t> counts;
  // The map's iteration order is unspecified, so this list keeps the order in which seconds were
  // first met.
  std::vector<std::int64_t> order;
  counts.reserve(samples.size());
  for (double t : samples) {
    const std::int64_t s = second_of(t);
    auto [it, inserted] = counts.try_emplace(s, 0);
    if (inserted) order.push_back(s);
    ++it->second;
  }
  auto count_at = [&](std::int64_t s) -> std::uint64_t {
    auto it = counts.find(s);
    return it == counts.end() ? 0 : it->second;
  };
  std::int64_t best = 0;
  std::uint64_t bestWeight = 0;
  bool any = false;
  for (std::int64_t s : order) {
    std::uint64_t weight = count_at(s);
    // The limit checks keep s - 1 and s + 1 from overflowing at the saturated ends.
    if (s != std::numeric_limits<std::int64_t>::min()) weight += count_at(s - 1);
    if (s != std::numeric_limits<std::int64_t>::max()) weight += count_at(s + 1);
    // Strictly greater, so the earlier-met second wins a tie. With counts 10, 300 and 50 in
    // seconds 100 to 102, second 101 wins with 360; out of 500 samples that is a share of 0.72.
    if (!any || weight > bestWeight) {
      best = s;
      bestWeight = weight;
      any = true;
    }
  }
  const auto n = static_cast<double>(samples.size());
  const double share = static_cast<double>(bestWeight) / n;
  if (share < BASELINE_MIN_SHARE) return std::nullopt;
  return DateBaseline{static_cast<double>(best) * 1000.0, share, samples.size(), 0.0};
}

// A base moment spread over minutes (a slow copy), without any gap of more than a minute.
std::optional<DateBaseline> longest_run(std::span<const double> samples) {
  std::vector<double> sorted(samples.begin(), samples.end());
  // strong_order ranks NaN as well; a plain `<` would break the ordering std::sort requires.
  std::sort(sorted.begin(), sorted.end(),
            [](double a, double b) { return std::strong_order(a, b) < 0; });
  std::size_t bestStart = 0;
  std::size_t bestLength = 0;
  std::size_t start = 0;
  for (std::size_t i = 1; i <= sorted.size(); ++i) {
    // The end position closes the last run, and testing it first avoids reading past the end.
    if (i == sorted.size() || sorted[i] - sorted[i - 1] > BASELINE_GAP_MS) {
      if (i - start > bestLength) {
        bestStart = start;
        bestLength = i - start;
      }
      start = i;
    }
  }
  const double share = static_cast<double>(bestLength) / static_cast<double>(sorted.size());
  if (share < BASELINE_MIN_SHARE) return std::nullopt;
  const double first = sorted[bestStart];
  const double last = sorted[bestStart + bestLength - 1];
  // Small gaps can still chain into a long run: 500 files written 10 seconds apart span 4,990,000
  // ms and are turned down.
  if (last - first > BASELINE_MAX_SPAN_MS) return std::nullopt;
  return DateBaseline{first, share, sorted.size(), last - first};
}

}  // namespace

std::optional<DateBaseline> compute_date_baseline(std::span<const double> samples) {
  if (samples.size() < BASELINE_MIN_SAMPLES) return std::nullopt;
  if (auto baseline = densest_second(samples)) return baseline;
  return longest_run(samples);
}

}  // namespace tolvaric::fmod
