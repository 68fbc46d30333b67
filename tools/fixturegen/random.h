#pragma once
// Seeded, platform-independent random numbers and FMOD-style GUID texts for generated projects.
// The standard library's distributions differ between implementations, so everything here is
// computed by hand: the same seed gives the same projects on every machine.

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvaric::fixturegen {

// splitmix64: small, fast and good enough for fixture data.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next();
  // Uniform in [0, bound); bound 0 gives 0.
  std::uint64_t below(std::uint64_t bound);
  // Uniform in [lo, hi], both included.
  std::int64_t between(std::int64_t lo, std::int64_t hi);
  // Uniform in [0, 1).
  double unit();
  bool chance(double probability) { return unit() < probability; }

 private:
  std::uint64_t state_;
};

// Mixes several values into one seed, so that a file's content depends only on what it is
// (project seed, object id, revision) and not on the order in which files are generated.
std::uint64_t mix_seed(std::uint64_t seed, std::string_view text);
std::uint64_t mix_seed(std::uint64_t seed, std::uint64_t value);

// A GUID text as FMOD Studio writes it: "{xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx}", lower-case hex.
std::string guid_text(Rng& rng);

// Hands out GUIDs from one seeded stream.
class GuidSource {
 public:
  explicit GuidSource(std::uint64_t seed) : rng_(mix_seed(seed, "guids")) {}
  std::string next() { return guid_text(rng_); }

 private:
  Rng rng_;
};

}  // namespace tolvaric::fixturegen
