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
  double factor;
};

/// Whether a lies before b in time: by cell, then place, then index.
bool earlier(const renewal_point& a, const renewal_point& b) {
  if (a.cell != b.cell) return a.cell < b.cell;
  return a.m1 != b.m1 ? a.m1 < b.m1 : a.index < b.index;
}

/// Runs of one value over a piece: run r holds [starts[r], starts[r + 1]),
/// the last up to the piece's end. The vectors keep their room between uses.
struct run_list {
  std::vector<std::int64_t> starts;
  std::vector<double> values;
  std::size_t size() const { return starts.size(); }
  void clear() {
    starts.clear();
    values.clear();
  }
  void push(std::int64_t start, double value) {
    starts.push_back(start);
    values.push_back(value);
  }
};

/// One thread's room for a level's points, grown only when a piece holds
/// more of them than any before.
struct renewal_scratch final : model_scratch {
  explicit renewal_scratch(std::int64_t largest) : run_of(static_cast<std::size_t>(largest)) {
    room_for(static_cast<std::size_t>(largest) + 64);
  }
  void room_for(std::size_t points) {
    if (places.size() >= points) return;
    count_uniforms.resize(points);
    unused.resize(points);
    cell_points.resize(points);
    places.resize(points);
    draws.resize(points);
    u1.resize(points);
    u2.resize(points);
    work.resize(2 * points);
    logs.resize(points);
    factors.resize(points);
    list.resize(points);
  }
  std::vector<double> count_uniforms, unused;
  std::vector<std::uint32_t> cell_points;
  std::vector<std::uint64_t> places;
  std::vector<std::uint32_t> draws;
  std::vector<double> u1, u2, work, logs, factors;
  std::vector<renewal_point> list;
  run_list level_runs, products, refined;
  std::vector<std::uint32_t> run_of;  ///< each sample's run of products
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

  // A sample's weight is f_1 * (f_2 * (... * f_n)), each product rounded:
  // made once a run where every level's factor is one, coarsest first, then
  // written out. A piece costs O(its points), not O(n * its length).
  void fill(std::int64_t begin, std::int64_t end, double* weights, model_scratch& room) const override {
    auto& scratch = static_cast<renewal_scratch&>(room);
    scratch.products = level_runs(steps_, begin, end, scratch);
    for (int level = steps_ - 1; level >= 1; --level) refine(level_runs(level, begin, end, scratch), end, scratch);
    // Each sample takes its run's product: the run is the last to start at
    // or before it, found without a branch (the runs are short).
    const auto length = static_cast<std::size_t>(end - begin);
    std::uint32_t* const run_of = scratch.run_of.data();
    std::fill_n(run_of, length, 0u);
    const run_list& products = scratch.products;
    for (std::size_t r = 0; r < products.size(); ++r) {
      run_of[products.starts[r] - begin] = static_cast<std::uint32_t>(r);
    }
    for (std::size_t k = 1; k < length; ++k) run_of[k] = std::max(run_of[k], run_of[k - 1]);
    for (std::size_t k = 0; k < length; ++k) weights[k] = products.values[run_of[k]];
  }

 private:
  /// The factors of the `count` points whose words are in scratch.u2 (and
  /// places and draws), into scratch.factors: the law's W of u2, or the
  /// lognormal's from its polar attempts, first all at once, then the few
  /// refused one by one.
  void draw_factors(std::uint32_t tag, std::size_t count, renewal_scratch& scratch) const {
    double* const factors = scratch.factors.data();
    if (!factors_.draws_polar_pairs()) {
      factors_.grow(scratch.u2.data(), scratch.u2.data(), count, nullptr, scratch.work.data());
      for (std::size_t k = 0; k < count; ++k) factors[k] = scratch.work[2 * k];
      return;
    }
    std::uint32_t* const attempts = scratch.draws.data();
    for (std::size_t k = 0; k < count; ++k) attempts[k] = 65536u + (attempts[k] - 1);  // attempt 0 of point draw - 1
    double* const v1 = scratch.work.data();
    double* const rsq = scratch.work.data() + count;
    deviates::philox_uniform_words(seed_, tag, scratch.places.data(), attempts, count, v1, rsq);
    for (std::size_t k = 0; k < count; ++k) {
      double first = 2.0 * v1[k] - 1.0;
      double second = 2.0 * rsq[k] - 1.0;
      double r = deviates::polar_rsq(first, second);
      for (std::uint32_t attempt = 1; !deviates::polar_accepts(r); ++attempt) {
        const model_word word = draw_model_word(key_, tag, static_cast<std::int64_t>(scratch.places[k]),
                                                attempts[k] + 65536u * attempt);
        first = 2.0 * word.u1() - 1.0;
        second = 2.0 * word.u2() - 1.0;
        r = deviates::polar_rsq(first, second);
      }
      v1[k] = first;
      rsq[k] = r;
    }
    exact_math::portable_log_array(rsq, scratch.logs.data(), count);
    for (std::size_t k = 0; k < count; ++k) {
      const double fac = std::sqrt(-2.0 * scratch.logs[k] / rsq[k]);
      const double z = v1[k] * fac;
      scratch.logs[k] = sigma_ * z - s2_;
    }
    exact_math::portable_exp_array(scratch.logs.data(), factors, count);
  }

  /// Level j's runs of one factor over [begin, end).
  const run_list& level_runs(int level, std::int64_t begin, std::int64_t end, renewal_scratch& scratch) const {
    const std::uint32_t tag = renewal_tag(level);
    const std::int64_t first_cell = begin >> level;
    const std::int64_t last_cell = (end - 1) >> level;
    const auto cells = static_cast<std::size_t>(last_cell - first_cell + 1);
    scratch.room_for(cells);
    draw_cell_counts(seed_, tag, first_cell, cells, points_per_cell_, scratch.count_uniforms.data(),
                     scratch.unused.data(), scratch.cell_points.data());
    // The point acting on `begin` is the latest of its cell at or before it,
    // or the last of the nearest earlier cell that has one.
    std::int64_t before = first_cell - 1;
    std::uint32_t before_count = 0;
    while ((before_count = draw_cell_count(key_, tag, before, points_per_cell_)) == 0) --before;
    std::size_t count = before_count;
    for (std::size_t c = 0; c < cells; ++c) count += scratch.cell_points[c];
    scratch.room_for(count + 4);
    // Each cell's first four slots are written whatever its count (most
    // counts are below four), so that listing takes no branch a cell.
    std::size_t at = 0;
    const auto list_cell = [&](std::int64_t cell, std::uint32_t points) {
      for (std::uint32_t i = 0; i < 4; ++i) {
        scratch.places[at + i] = static_cast<std::uint64_t>(cell);
        scratch.draws[at + i] = 1 + i;
      }
      for (std::uint32_t i = 4; i < points; ++i) {
        scratch.places[at + i] = static_cast<std::uint64_t>(cell);
        scratch.draws[at + i] = 1 + i;
      }
      at += points;
    };
    list_cell(before, before_count);
    for (std::size_t c = 0; c < cells; ++c) {
      list_cell(first_cell + static_cast<std::int64_t>(c), scratch.cell_points[c]);
    }
    deviates::philox_uniform_words(seed_, tag, scratch.places.data(), scratch.draws.data(), count, scratch.u1.data(),
                                   scratch.u2.data());
    renewal_point* const points = scratch.list.data();
    const int shift = 53 - level;
    for (std::size_t k = 0; k < count; ++k) {
      const auto cell = static_cast<std::int64_t>(scratch.places[k]);
      const auto m1 = static_cast<std::uint64_t>(scratch.u1[k] * 0x1p53);
      const auto offset = static_cast<std::int64_t>((m1 + (std::uint64_t{1} << shift) - 1) >> shift);
      points[k] = {cell, m1, scratch.draws[k] - 1, (cell << level) + offset, 0.0};
    }
    draw_factors(tag, count, scratch);
    for (std::size_t k = 0; k < count; ++k) points[k].factor = scratch.factors[k];
    // In time order: the cells are, so only a cell's few points move.
    const auto sort_cell = [&](std::size_t first, std::size_t size) {
      for (std::size_t k = first + 1; k < first + size; ++k) {
        const renewal_point moved = points[k];
        std::size_t to = k;
        for (; to > first && earlier(moved, points[to - 1]); --to) points[to] = points[to - 1];
        points[to] = moved;
      }
    };
    sort_cell(0, before_count);
    for (std::size_t c = 0, first = before_count; c < cells; first += scratch.cell_points[c], ++c) {
      if (scratch.cell_points[c] > 1) sort_cell(first, scratch.cell_points[c]);
    }
    // The earlier cell's last point comes first; of points that start on
    // one sample, the latest.
    std::size_t acting = before_count - 1;
    while (acting + 1 < count && points[acting + 1].first_sample <= begin) ++acting;
    run_list& runs = scratch.level_runs;
    runs.clear();
    runs.push(begin, points[acting].factor);
    for (std::size_t next = acting + 1; next < count && points[next].first_sample < end; ++next) {
      if (points[next].first_sample == runs.starts.back()) {
        runs.values.back() = points[next].factor;
      } else {
        runs.push(points[next].first_sample, points[next].factor);
      }
    }
    return runs;
  }

  /// The products so far (runs of one product) times a finer level's
  /// factors, on the runs where both are one.
  static void refine(const run_list& level, std::int64_t end, renewal_scratch& scratch) {
    const run_list& products = scratch.products;
    run_list& refined = scratch.refined;
    refined.clear();
    std::size_t p = 0, l = 0;
    std::int64_t start = products.starts[0];
    for (;;) {
      refined.push(start, level.values[l] * products.values[p]);
      const std::int64_t next_product = p + 1 < products.size() ? products.starts[p + 1] : end;
      const std::int64_t next_level = l + 1 < level.size() ? level.starts[l + 1] : end;
      start = std::min(next_product, next_level);
      if (start == end) break;
      p += next_product == start;
      l += next_level == start;
    }
    std::swap(scratch.products, refined);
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
