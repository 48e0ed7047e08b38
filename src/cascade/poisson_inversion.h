// poisson_inversion.h: Poisson counts drawn by inversion of a uniform, to
// the bit: p_0 = exp(-mean), F_0 = p_0, then p_k = p_(k-1) * mean / k and
// F_k = F_(k-1) + p_k as long as F grows (F_k != F_(k-1) in double); the
// count of u is the least k with u < F_k, or the last k at which F grew
// when there is none. exp is the portable one, so the table is the same on
// every machine. The logpoisson law and the stationary models draw with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cascade {

/// The count of a uniform u in [0, 1) by a table F_0 .. F_last. F grows, so
/// the least k with u < F_k is the number of F_k at or below u; the first
/// four are counted without a branch (most counts of a small mean are below
/// four), the rest one by one.
inline std::uint32_t poisson_count(const std::vector<double>& cumulative, double u) {
  const double* const f = cumulative.data();
  const auto last = static_cast<std::uint32_t>(cumulative.size() - 1);
  std::uint32_t k = 0;
  if (last >= 4) {
    k = static_cast<std::uint32_t>(u >= f[0]) + static_cast<std::uint32_t>(u >= f[1]) +
        static_cast<std::uint32_t>(u >= f[2]) + static_cast<std::uint32_t>(u >= f[3]);
    if (k < 4) return k;
  }
  while (k < last && u >= f[k]) ++k;
  return k;
}

class poisson_inversion {
 public:
  explicit poisson_inversion(double mean);

  /// The count of a uniform u in [0, 1).
  std::uint32_t count(double u) const { return poisson_count(cumulative_, u); }

  /// F_0 .. F_last.
  const std::vector<double>& cumulative() const { return cumulative_; }

 private:
  std::vector<double> cumulative_;
};

}  // namespace cascade
