// stationary_source.h: the series of a stationary model on the philox
// stream. Each weight is a function of (seed, model, law, shape, index)
// alone, as each modulation deviate is (the dyadic model's, generation
// step_number), so a window's blocks are made by the team's threads in any
// order and any piece of the series alone, with the same bits.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cascade/block_source.h"

namespace cascade {

/// One thread's room for a model's draws; each model keeps its own.
struct model_scratch {
  virtual ~model_scratch() = default;
};

/// A stationary model's weights, any piece alone.
class stationary_weights {
 public:
  virtual ~stationary_weights() = default;
  /// Room for pieces of up to `largest` values.
  virtual std::unique_ptr<model_scratch> make_scratch(std::int64_t largest) const = 0;
  /// w_k for k in [begin, end) into weights[0, end - begin).
  virtual void fill(std::int64_t begin, std::int64_t end, double* weights, model_scratch& scratch) const = 0;
};

/// The streams a stationary model takes: those that make any piece alone.
inline bool makes_stationary_pieces(stream from) { return rules_of(from).makes_pieces; }
inline constexpr std::string_view stationary_stream_reason =
    "a stationary model draws any piece alone from the counter-based stream";

/// The values of weights w_k (a model's, of `request`), modulated as the
/// dyadic model's.
class stationary_source final : public block_source {
 public:
  stationary_source(const source_request& request, std::unique_ptr<const stationary_weights> weights);

 private:
  /// One thread's buffers: the weights of the block's whole pairs, and the pairs.
  struct workspace {
    explicit workspace(std::int64_t largest, const stationary_weights& weights);
    std::unique_ptr<double[]> cells, first, second;
    std::unique_ptr<model_scratch> scratch;
  };
  void ready_workers(std::size_t workers, std::int64_t largest) override;
  void make_block(std::int64_t begin, std::int64_t end, double* values, double* weights, unsigned worker) override;

  std::unique_ptr<const stationary_weights> weights_;
  std::vector<workspace> workspaces_;
};

}  // namespace cascade
