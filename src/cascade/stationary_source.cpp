#include "cascade/stationary_source.h"

#include <algorithm>

#include "cascade/series_kernels.h"
#include "deviates/philox.h"

namespace cascade {

namespace {

std::int64_t range_size(const source_request& request) {
  return request.range ? request.range->second - request.range->first : request.shape.value_count();
}

}  // namespace

stationary_source::workspace::workspace(std::int64_t largest, const stationary_weights& weights)
    : cells(new double[static_cast<std::size_t>(largest + 2)]),
      first(new double[static_cast<std::size_t>(largest / 2 + 2)]),
      second(new double[static_cast<std::size_t>(largest / 2 + 2)]),
      scratch(weights.make_scratch(largest + 2)) {}

stationary_source::stationary_source(const source_request& request, std::unique_ptr<const stationary_weights> weights)
    : series_source(range_size(request), request.weights), request_(request), weights_(std::move(weights)),
      begin_(request.range ? request.range->first : 0) {
  task_ = [this](std::size_t index, unsigned worker) {
    const std::int64_t offset = static_cast<std::int64_t>(index) * block_values;
    const std::int64_t count = std::min(block_values, window_->count - offset);
    double* const values = window_->values + offset;
    double* const weights = window_->weights != nullptr ? window_->weights + offset : nullptr;
    const std::int64_t first = begin_ + window_->first + offset;
    make_block(first, first + count, values, weights, workspaces_[worker]);
    if (request_.summarize) block_moments_[index] = moments::of(values, count);
    if (*hook_) (*hook_)({index, window_->first + offset, count, values, weights, worker});
  };
}

void stationary_source::make_block(std::int64_t begin, std::int64_t end, double* values, double* weights,
                                   workspace& room) const {
  // The modulation's pairs are whole: the weights of the even cells around
  // [begin, end) are made (N is even, so the last one exists).
  const std::int64_t first_cell = begin & ~std::int64_t{1};
  const std::int64_t end_cell = (end + 1) & ~std::int64_t{1};
  const auto pairs = static_cast<std::size_t>((end_cell - first_cell) / 2);
  const auto skip = static_cast<std::size_t>(begin - first_cell);
  const auto length = static_cast<std::size_t>(end - begin);
  double* const cells = room.cells.get();
  weights_->fill(first_cell, end_cell, cells, *room.scratch);
  if (weights != nullptr) std::copy_n(cells + skip, length, weights);
  deviates::philox_polar_pairs(request_.seed, static_cast<std::uint32_t>(request_.shape.step_number),
                               static_cast<std::uint64_t>(first_cell / 2), pairs, room.first.get(),
                               room.second.get());
  portable_math_series_kernels().modulate(room.second.get(), room.first.get(), pairs, cells);
  std::copy_n(cells + skip, length, values);
}

void stationary_source::start(series_window& window, thread_team& team, const block_hook& hook) {
  // Made once, for the team the run uses (the windows of one run share it).
  while (workspaces_.size() < team.helpers() + std::size_t{1}) {
    workspaces_.emplace_back(std::min(block_values, size()) + 1, *weights_);
  }
  if (block_moments_.size() < window.blocks()) block_moments_.resize(window.blocks());
  window_ = &window;
  hook_ = &hook;
  team.start(window.blocks(), task_);
}

void stationary_source::finish(series_window& window, thread_team& team) {
  team.finish();
  if (request_.summarize) {
    for (std::size_t index = 0; index < window.blocks(); ++index) made_.append(block_moments_[index]);
  }
}

}  // namespace cascade
