// philox_source.h: the dyadic model's values on the philox stream, each a
// function of (seed, shape, index) alone (counter_series.h), block by block.
#pragma once

#include <vector>

#include "cascade/block_source.h"
#include "cascade/counter_series.h"

namespace cascade {

class philox_source final : public block_source {
 public:
  explicit philox_source(const source_request& request);

 private:
  void ready_workers(std::size_t workers, std::int64_t largest) override;
  void make_block(std::int64_t begin, std::int64_t end, double* values, double* weights, unsigned worker) override;

  factor_step factors_;
  std::vector<counter_workspace> workspaces_;
};

}  // namespace cascade
