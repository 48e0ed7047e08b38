// renewal: W(t) = f_1(t) * ... * f_n(t), level j's factor renewed with a
// fresh factor of the law at the points of a Poisson process of rate 2^-j a
// sample. Stationary, with Cov(log W(t), log W(t + tau)) =
// sigma^2 sum_j exp(-tau / 2^j).
//
// To the bit (model_words.h for the words): level j's cell c holds the
// times [c 2^j, (c + 1) 2^j). Its word 0 gives its number of points K_c, a
// Poisson count of mean 1.0 from u1 (poisson_inversion.h). Point i < K_c
// takes word 1 + i: it lies at time c 2^j + m1 2^(j - 53) and acts on the
// samples k with m1 <= (k - c 2^j) 2^(53 - j); its factor is the law's W of
// u2, or for the lognormal law exp(sigma * z - s2) with z = v1 * fac of the
// polar method on the words 65536 (a + 1) + i, a = 0, 1, .... f_j(k) is the
// factor of the latest point acting on k (the greatest (c, m1, i)), and
// w_k = f_1(k) * (f_2(k) * (... * f_n(k))), each product rounded.
#include <algorithm>
#include <cmath>
#include <vector>

#include "cascade/factor_draws.h"
#include "cascade/model_descriptor.h"
#include "cascade/model_words.h"
#include "cascade/poisson_inversion.h"
#include "cascade/stationary_source.h"
#include "deviates/polar_gaussian.h"
#include "exact_math/portable_math.h"

namespace cascade::models {

namespace {

struct renewal_point {
  std::int64_t cell;
  std::uint64_t m1;
  std::uint32_t index;
  std::int64_t first_sample;  ///< the first sample it acts on
  double u2;
};

struct renewal_scratch final : model_scratch {
  explicit renewal_scratch(std::int64_t largest) {
    const auto room = static_cast<std::size_t>(largest / 2 + 8);
    counts.resize(room);
    unused.resize(room);
    points.reserve(room * 2);
  }
  std::vector<double> counts, unused;
  std::vector<renewal_point> points;
};

class renewal_weights final : public stationary_weights {
 public:
  explicit renewal_weights(const source_request& request)
      : key_(deviates::philox_key(request.seed)), seed_(request.seed), steps_(request.shape.step_number),
        sigma_(request.shape.sigma), s2_(sigma_ * sigma_), factors_(request.law, request.shape.sigma),
        points_per_cell_(1.0) {}

  std::unique_ptr<model_scratch> make_scratch(std::int64_t largest) const override {
    return std::make_unique<renewal_scratch>(largest);
  }

  void fill(std::int64_t begin, std::int64_t end, double* weights, model_scratch& room) const override {
    auto& scratch = static_cast<renewal_scratch&>(room);
    for (int level = steps_; level >= 1; --level) fill_level(level, begin, end, weights, scratch);
  }

 private:
  std::uint32_t count_of(std::uint32_t tag, std::int64_t cell) const {
    return points_per_cell_.count(draw_model_word(key_, tag, cell, 0).u1());
  }

  /// Cell `cell`'s points after `points`' end, in the order of (m1, index).
  void add_points(int level, std::int64_t cell, std::uint32_t count, std::vector<renewal_point>& points) const {
    const std::uint32_t tag = renewal_tag(level);
    const int shift = 53 - level;
    const std::size_t first = points.size();
    for (std::uint32_t i = 0; i < count; ++i) {
      const model_word word = draw_model_word(key_, tag, cell, 1 + i);
      const auto offset = static_cast<std::int64_t>((word.m1 + (std::uint64_t{1} << shift) - 1) >> shift);
      points.push_back({cell, word.m1, i, (cell << level) + offset, word.u2()});
    }
    std::sort(points.begin() + static_cast<std::ptrdiff_t>(first), points.end(),
              [](const renewal_point& a, const renewal_point& b) {
                return a.m1 != b.m1 ? a.m1 < b.m1 : a.index < b.index;
              });
  }

  double factor(int level, const renewal_point& point) const {
    if (!factors_.draws_polar_pairs()) {
      double drawn[2];
      factors_.grow(&point.u2, &point.u2, 1, nullptr, drawn);
      return drawn[0];
    }
    const std::uint32_t tag = renewal_tag(level);
    for (std::uint32_t attempt = 0;; ++attempt) {
      const model_word word = draw_model_word(key_, tag, point.cell, 65536u * (attempt + 1) + point.index);
      const double v1 = 2.0 * word.u1() - 1.0;
      const double v2 = 2.0 * word.u2() - 1.0;
      const double rsq = deviates::polar_rsq(v1, v2);
      if (!deviates::polar_accepts(rsq)) continue;
      const double fac = std::sqrt(-2.0 * exact_math::portable_log(rsq) / rsq);
      const double z = v1 * fac;
      return exact_math::portable_exp(sigma_ * z - s2_);
    }
  }

  void fill_level(int level, std::int64_t begin, std::int64_t end, double* weights, renewal_scratch& scratch) const {
    const std::uint32_t tag = renewal_tag(level);
    const std::int64_t first_cell = begin >> level;
    const std::int64_t last_cell = (end - 1) >> level;
    const auto cells = static_cast<std::size_t>(last_cell - first_cell + 1);
    if (scratch.counts.size() < cells) {
      scratch.counts.resize(cells);
      scratch.unused.resize(cells);
    }
    deviates::philox_uniform_pairs(seed_, tag, 0, static_cast<std::uint64_t>(first_cell), cells,
                                   scratch.counts.data(), scratch.unused.data());
    std::vector<renewal_point>& points = scratch.points;
    points.clear();
    // The point acting on `begin`: the latest of its cell at or before it, or
    // the last of the nearest earlier cell that has one.
    for (std::int64_t cell = first_cell - 1;; --cell) {
      const std::uint32_t count = count_of(tag, cell);
      if (count == 0) continue;
      add_points(level, cell, count, points);
      points.erase(points.begin(), points.end() - 1);
      break;
    }
    for (std::size_t c = 0; c < cells; ++c) {
      add_points(level, first_cell + static_cast<std::int64_t>(c), points_per_cell_.count(scratch.counts[c]), points);
    }
    // Runs of one factor over the piece, the coarsest level's written, the rest multiplied in.
    std::size_t acting = 0;
    while (acting + 1 < points.size() && points[acting + 1].first_sample <= begin) ++acting;
    std::int64_t from = begin;
    for (std::size_t next = acting + 1; from < end; ++next) {
      const std::int64_t to = next < points.size() ? std::min(points[next].first_sample, end) : end;
      if (to > from) {
        const double f = factor(level, points[next - 1]);
        double* const run = weights + (from - begin);
        const auto length = static_cast<std::size_t>(to - from);
        if (level == steps_) {
          std::fill_n(run, length, f);
        } else {
          for (std::size_t k = 0; k < length; ++k) run[k] = f * run[k];
        }
        from = to;
      }
    }
  }

  std::array<std::uint32_t, 2> key_;
  std::uint64_t seed_;
  int steps_;
  double sigma_, s2_;
  factor_step factors_;
  poisson_inversion points_per_cell_;
};

std::unique_ptr<series_source> renewal_source(const source_request& request) {
  return std::make_unique<stationary_source>(request, std::make_unique<renewal_weights>(request));
}

bool independent_factors(const law_descriptor& law) { return !law.ties_siblings; }

std::string_view renewal_refusal(const law_descriptor&) {
  return "its factors are tied in pairs of siblings, and a renewal has no siblings to tie";
}

}  // namespace

extern const model_descriptor renewal;
constinit const model_descriptor renewal{
    .name = "renewal",
    .summary = "stationary: level j's factor renewed at Poisson times of rate 2^-j",
    .takes_stream = makes_stationary_pieces,
    .takes_law = independent_factors,
    .stream_reason = stationary_stream_reason,
    .law_reason = renewal_refusal,
    .make_source = renewal_source,
};

}  // namespace cascade::models
