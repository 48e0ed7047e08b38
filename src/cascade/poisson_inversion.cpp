/*
 * Builds F_0 .. F_last for one mean, appending each partial sum of the Poisson probabilities until
 * adding the next term no longer changes the double.
 */
#include "cascade/poisson_inversion.h"

#include "exact_math/portable_math.h"

namespace cascade {

poisson_inversion::poisson_inversion(double mean) {
  double p = exact_math::portable_exp(-mean);
  double f = p;
  cumulative_.push_back(f);
  for (std::uint32_t k = 1;; ++k) {
    p = p * mean / static_cast<double>(k);
    const double grown = f + p;
    if (grown == f) break;
    f = grown;
    cumulative_.push_back(f);
  }
}

}  // namespace cascade
