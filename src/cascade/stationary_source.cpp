#include "cascade/stationary_source.h"

#include <algorithm>

#include "cascade/counter_series.h"

namespace cascade {

stationary_source::workspace::workspace(std::int64_t largest, const stationary_weights& weights)
    : cells(new double[static_cast<std::size_t>(largest + 2)]),
      first(new double[static_cast<std::size_t>(largest / 2 + 2)]),
      second(new double[static_cast<std::size_t>(largest / 2 + 2)]),
      scratch(weights.make_scratch(largest + 2)) {}

stationary_source::stationary_source(const source_request& request, std::unique_ptr<const stationary_weights> weights)
    : block_source(request), weights_(std::move(weights)) {}

void stationary_source::ready_workers(std::size_t workers, std::int64_t largest) {
  // Made once, for the team the run uses (the windows of one run share it).
  while (workspaces_.size() < workers) workspaces_.emplace_back(largest + 1, *weights_);
}

void stationary_source::make_block(std::int64_t begin, std::int64_t end, double* values, double* weights,
                                   unsigned worker) {
  workspace& room = workspaces_[worker];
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
  modulate_cells(request().seed, request().shape.step_number, first_cell / 2, pairs, room.first.get(),
                 room.second.get(), cells);
  std::copy_n(cells + skip, length, values);
}

}  // namespace cascade
