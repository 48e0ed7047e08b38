/*
 * Makes a source's values one block at a time, with the blocks of a window spread over a thread
 * team. The constructor builds the task that makes one block, start records the window and hook
 * and then launches the team, and finish waits for the team, then appends the per-block moments in
 * block order.
 */
#include "cascade/block_source.h"

#include <algorithm>

namespace cascade {

namespace {

// With a range, only its values count; without one, the whole shape's value count does.
std::int64_t range_size(const source_request& request) {
  return request.range ? request.range->second - request.range->first : request.shape.value_count();
}

}  // namespace

block_source::block_source(const source_request& request)
    : series_source(range_size(request), request.weights), request_(request),
      begin_(request.range ? request.range->first : 0) {
  task_ = [this](std::size_t index, unsigned worker) {
    const std::int64_t offset = static_cast<std::int64_t>(index) * block_values;
    // The last block may be short: with block_values 4 and a window of 10, block 2 has offset 8
    // and count 2.
    const std::int64_t count = std::min(block_values, window_->count - offset);
    double* const values = window_->values + offset;
    double* const weights = window_->weights != nullptr ? window_->weights + offset : nullptr;
    const std::int64_t first = begin_ + window_->first + offset;
    make_block(first, first + count, values, weights, worker);
    // Each block writes only its own slot, so threads never share a moments entry.
    if (request_.summarize) block_moments_[index] = moments::of(values, count);
    if (*hook_) (*hook_)({index, window_->first + offset, count, values, weights, worker});
  };
}

void block_source::start(series_window& window, thread_team& team, const block_hook& hook) {
  ready_workers(team.helpers() + std::size_t{1}, std::min(block_values, size()));
  // The moments vector only grows, so a smaller window reuses the room already there.
  if (block_moments_.size() < window.blocks()) block_moments_.resize(window.blocks());
  window_ = &window;
  hook_ = &hook;
  team.start(window.blocks(), task_);
}

void block_source::finish(series_window& window, thread_team& team) {
  team.finish();
  if (request_.summarize) {
    // Appending in index order keeps the summary independent of which thread made which block.
    for (std::size_t index = 0; index < window.blocks(); ++index) made_.append(block_moments_[index]);
  }
}

}  // namespace cascade
