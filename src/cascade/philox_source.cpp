#include "cascade/philox_source.h"

static_assert(cascade::block_values <= cascade::counter_block_values, "a window block is one counter block");

namespace cascade {

philox_source::philox_source(const source_request& request)
    : block_source(request), factors_(request.law, request.shape.sigma) {}

void philox_source::ready_workers(std::size_t workers, std::int64_t largest) {
  // Made once, for the team the run uses (the windows of one run share it).
  while (workspaces_.size() < workers) workspaces_.emplace_back(largest);
}

void philox_source::make_block(std::int64_t begin, std::int64_t end, double* values, double* weights,
                               unsigned worker) {
  counter_block(request().shape, request().seed, begin, end, values, weights, workspaces_[worker], &factors_);
}

}  // namespace cascade
