// block_source.h: a source whose values are made block by block, each block
// a function of (seed, shape, index) alone: a window's blocks are made by
// the team's threads in any order, and each block's moments are combined in
// order after the window, so nothing depends on the threads. The philox
// stream's sources are these; each says only how one block is made.
#pragma once

#include <cstdint>
#include <vector>

#include "cascade/series_source.h"

namespace cascade {

class block_source : public series_source {
 public:
  bool makes_into_window() const override { return true; }
  summary_place summary_at() const override { return summary_place::after_values; }
  void start(series_window& window, thread_team& team, const block_hook& hook) final;
  void finish(series_window& window, thread_team& team) final;

 protected:
  explicit block_source(const source_request& request);
  const source_request& request() const { return request_; }

 private:
  /// Room for `workers` threads to make blocks of up to `largest` values.
  virtual void ready_workers(std::size_t workers, std::int64_t largest) = 0;
  /// Values [begin, end) of the series into values (and weights unless null), on thread `worker`.
  virtual void make_block(std::int64_t begin, std::int64_t end, double* values, double* weights,
                          unsigned worker) = 0;

  source_request request_;
  std::int64_t begin_;  ///< the run's first value in the series
  std::vector<moments> block_moments_;
  const block_hook* hook_ = nullptr;
  series_window* window_ = nullptr;
  thread_team::task task_;
};

}  // namespace cascade
