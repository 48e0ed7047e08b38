// cone: the compound Poisson cone with the log-Poisson law. Points (t', s)
// of a Poisson process of intensity (mu / ln 2) dt' ds / s^2 on
// 1 <= s < L = 2^n each multiply W by beta on the samples k with
// |k - t'| <= s / 2, so log W(k) = n c + K(k) log(beta), K(k) Poisson with
// mean n mu (a dyadic logpoisson product's law), and
// Cov(log W(k), log W(k + tau)) = c2 (ln(L / tau) + tau / L - 1) for
// 1 <= tau <= L: every scale between 1 and L, none favoured.
//
// To the bit (model_words.h for the words): with the law's lb = log(beta),
// mu = s2 / (lb * lb), c = 0.5 * mu * (1.0 - beta * beta), C = n * c and
// nu = mu / (2.0 * log(2.0)), band b = 0 .. n - 1 holds the scales
// [2^b, 2^(b+1)) and its cell c the times [c 2^b, (c + 1) 2^b). Word 0 gives
// the cell's number of points, a Poisson count of mean nu from u1. Point i
// takes word 1 + i: a = u1 * 2^b, h = 2^(b-1) / (1.0 - 0.5 * u2); it covers
// k = c 2^b + o for the whole o from ceil(a - h) to floor(a + h).
// w_k = exp(C + K(k) * lb).
#include <cmath>
#include <vector>

#include "cascade/model_descriptor.h"
#include "cascade/model_words.h"
#include "cascade/poisson_inversion.h"
#include "cascade/stationary_source.h"
#include "exact_math/portable_math.h"

namespace cascade::models {

namespace {

using exact_math::portable_exp;
using exact_math::portable_log;

struct cone_scratch final : model_scratch {
  explicit cone_scratch(std::int64_t largest)
      : covered(static_cast<std::size_t>(largest + 1)), uniforms(static_cast<std::size_t>(largest + 8)),
        unused(static_cast<std::size_t>(largest + 8)), counts(static_cast<std::size_t>(largest + 8)) {}
  std::vector<std::int64_t> covered;  ///< the change of K at each sample of the piece
  std::vector<double> uniforms, unused;
  std::vector<std::uint32_t> counts;  ///< each cell's number of points
};

struct cone_constants {
  double lb, mu, c, total, points_per_cell;
};

cone_constants constants_of(double beta, double sigma, int steps) {
  const double lb = portable_log(beta);
  const double s2 = sigma * sigma;
  const double mu = s2 / (lb * lb);
  const double c = 0.5 * mu * (1.0 - beta * beta);
  return {lb, mu, c, static_cast<double>(steps) * c, mu / (2.0 * portable_log(2.0))};
}

class cone_weights final : public stationary_weights {
 public:
  explicit cone_weights(const source_request& request)
      : key_(deviates::philox_key(request.seed)), seed_(request.seed), steps_(request.shape.step_number),
        constants_(constants_of(request.law.parameter, request.shape.sigma, steps_)),
        points_per_cell_(constants_.points_per_cell) {
    // Enough for any K but the rarest; a larger one is computed on the spot, alike.
    for (int k = 0; k < 256; ++k) factor_of_count_.push_back(factor(k));
  }

  std::unique_ptr<model_scratch> make_scratch(std::int64_t largest) const override {
    return std::make_unique<cone_scratch>(largest);
  }

  void fill(std::int64_t begin, std::int64_t end, double* weights, model_scratch& room) const override {
    auto& scratch = static_cast<cone_scratch&>(room);
    const auto length = static_cast<std::size_t>(end - begin);
    if (scratch.covered.size() < length + 1) scratch.covered.resize(length + 1);
    std::int64_t* const covered = scratch.covered.data();
    std::fill_n(covered, length + 1, 0);
    for (int band = 0; band < steps_; ++band) add_band(band, begin, end, covered, scratch);
    std::int64_t count = 0;
    for (std::size_t k = 0; k < length; ++k) {
      count += covered[k];
      weights[k] = static_cast<std::size_t>(count) < factor_of_count_.size()
                       ? factor_of_count_[static_cast<std::size_t>(count)]
                       : factor(count);
    }
  }

 private:
  double factor(std::int64_t count) const {
    return portable_exp(constants_.total + static_cast<double>(count) * constants_.lb);
  }

  /// Band b's points that cover some of [begin, end): those of the cells
  /// from two before begin's to one after end's (a point reaches less than
  /// 2^b beyond its cell, to rounding).
  void add_band(int band, std::int64_t begin, std::int64_t end, std::int64_t* covered, cone_scratch& scratch) const {
    const std::uint32_t tag = cone_tag(band);
    const std::int64_t first_cell = (begin >> band) - 2;
    const std::int64_t last_cell = ((end - 1) >> band) + 1;
    const auto cells = static_cast<std::size_t>(last_cell - first_cell + 1);
    if (scratch.counts.size() < cells) {
      scratch.uniforms.resize(cells);
      scratch.unused.resize(cells);
      scratch.counts.resize(cells);
    }
    draw_cell_counts(seed_, tag, first_cell, cells, points_per_cell_, scratch.uniforms.data(), scratch.unused.data(),
                     scratch.counts.data());
    const double width = std::ldexp(1.0, band);
    const double half = std::ldexp(1.0, band - 1);
    for (std::size_t c = 0; c < cells; ++c) {
      const std::uint32_t points = scratch.counts[c];
      const std::int64_t cell = first_cell + static_cast<std::int64_t>(c);
      for (std::uint32_t i = 0; i < points; ++i) {
        const model_word word = draw_model_word(key_, tag, cell, 1 + i);
        const double a = word.u1() * width;
        const double h = half / (1.0 - 0.5 * word.u2());
        const std::int64_t low = std::max((cell << band) + static_cast<std::int64_t>(std::ceil(a - h)), begin);
        const std::int64_t high = std::min((cell << band) + static_cast<std::int64_t>(std::floor(a + h)), end - 1);
        if (low > high) continue;
        covered[low - begin] += 1;
        covered[high - begin + 1] -= 1;
      }
    }
  }

  std::array<std::uint32_t, 2> key_;
  std::uint64_t seed_;
  int steps_;
  cone_constants constants_;
  poisson_inversion points_per_cell_;
  std::vector<double> factor_of_count_;
};

std::unique_ptr<series_source> cone_source(const source_request& request) {
  return std::make_unique<stationary_source>(request, std::make_unique<cone_weights>(request));
}

bool poisson_points(const law_descriptor& law) { return law.name == "logpoisson"; }

std::string_view cone_refusal(const law_descriptor& law) {
  if (law.draws_polar_pairs) {
    return "a log-normal cone would cost O(L) draws a sample or a transform of the whole series; the renewal "
           "model makes a stationary log-normal cascade";
  }
  return "a cone's factors must be infinitely divisible (a Poisson count of factors beta), and this law's are not";
}

}  // namespace

extern const model_descriptor cone;
constinit const model_descriptor cone{
    .name = "cone",
    .summary = "stationary over every scale from 1 to 2^step_number: a compound Poisson cone, logpoisson law only",
    .takes_stream = makes_stationary_pieces,
    .takes_law = poisson_points,
    .stream_reason = stationary_stream_reason,
    .law_reason = cone_refusal,
    .make_source = cone_source,
};

}  // namespace cascade::models
