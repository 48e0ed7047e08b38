// model_words.h: the philox words the stationary models draw from.
//
// A draw takes one Philox4x32-10 output under the seed's key for the counter
//   c0 = cell mod 2^32, c1 = floor(cell / 2^32) mod 2^32, c2 = draw, c3 = tag
// (a cell before the window is negative and taken modulo 2^64); the tag
// names the model and its level, above every dyadic generation, so no
// model's word is the dyadic model's. m1 = (r1 * 2^32 + r0) >> 11 and
// m2 = (r3 * 2^32 + r2) >> 11 are 53-bit whole numbers, u_i = m_i * 2^-53.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cascade/poisson_inversion.h"
#include "deviates/philox.h"

namespace cascade {

/// The renewal model's level j (1 .. step_number) and the cone's band b (0 .. step_number - 1).
constexpr std::uint32_t renewal_tag(int level) { return 65536u + static_cast<std::uint32_t>(level); }
constexpr std::uint32_t cone_tag(int band) { return 131072u + static_cast<std::uint32_t>(band); }

struct model_word {
  std::uint64_t m1, m2;
  double u1() const { return static_cast<double>(m1) * 0x1p-53; }
  double u2() const { return static_cast<double>(m2) * 0x1p-53; }
};

inline model_word draw_model_word(const std::array<std::uint32_t, 2>& key, std::uint32_t tag, std::int64_t cell,
                                  std::uint32_t draw) {
  const auto c = static_cast<std::uint64_t>(cell);
  const auto r = deviates::philox4x32_10(
      {static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(c >> 32), draw, tag}, key);
  return {((std::uint64_t{r[1]} << 32) | r[0]) >> 11, ((std::uint64_t{r[3]} << 32) | r[2]) >> 11};
}

/// A cell's number of points: the count of u1 of its word 0.
inline std::uint32_t draw_cell_count(const std::array<std::uint32_t, 2>& key, std::uint32_t tag, std::int64_t cell,
                                     const poisson_inversion& points) {
  return points.count(draw_model_word(key, tag, cell, 0).u1());
}

/// The numbers of points of cells first_cell .. first_cell + cells - 1, as
/// draw_cell_count's, eight words at a time, into counts; uniforms and
/// unused are room for `cells` values each.
inline void draw_cell_counts(std::uint64_t seed, std::uint32_t tag, std::int64_t first_cell, std::size_t cells,
                             const poisson_inversion& points, double* uniforms, double* unused,
                             std::uint32_t* counts) {
  deviates::philox_uniform_pairs(seed, tag, 0, static_cast<std::uint64_t>(first_cell), cells, uniforms, unused);
  for (std::size_t c = 0; c < cells; ++c) counts[c] = points.count(uniforms[c]);
}

}  // namespace cascade
