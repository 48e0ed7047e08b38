"""The dyadic model: each cell of L = 2^n values is a tree of n doubling steps.

Two positions i, j of a cell first differ in bit k - 1 (k = the bit length of
i XOR j; k = 0 for i = j): they share the n - k factors above their deepest
common ancestor, then the split step gives each a factor of its own, then
k - 1 independent factors each. Every factor has the law's marginal, so with
M(q) = E[W^q]

    E[w_i^a w_j^b] = M(a + b)^(n - k) * S(a, b) * (M(a) M(b))^(k - 1),   k >= 1
                   = M(a + b)^n,                                        k = 0,

S(a, b) = E[W_left^a W_right^b] of two siblings, as their law gives it
(Law.sibling_moment): M(a) M(b) for laws whose siblings draw alone, and for
the microcanonical law e^((a + b) c) cosh((a - b) sigma). The model is not
stationary: every quantity at a lag is an average over the pairs (windows)
at that lag, counting every start.
"""
import numpy as np

from ._factors import factor_moment, step_variance

NAME = "dyadic"
DYADIC_BOXES = True


def lag_covariance(lam, steps, count, lag, law):
    """Covariance of log w at `lag`, averaged over the count - lag pairs of a series of
    `count` values about the true mean.

    Steps m = 0 .. steps-1 (counted from the bottom) make the blocks of 2^m
    values; each cell of 2^steps values is one block of the top. A pair shares
    the factor of step m, of variance sigma^2, when both lie in one block of
    2^m: a fraction f(m) = max(0, 1 - lag/2^m) of the pairs, counting all N
    starting points, does (a block of B values holds B - lag pairs at that lag).

    Under the microcanonical law the two children of one parent have
    Cov(log W_left, log W_right) = -sigma^2, every other pair of factors being
    independent. Two distinct values of one cell lie in sibling blocks (the two
    halves of one block of 2^(m+1)) at exactly one m, the step that split them
    below their deepest common ancestor, and so gain -sigma^2 once. The pairs in
    sibling blocks of 2^m are those in one block of 2^(m+1) less those in one
    block of 2^m, f(m+1) - f(m); summed over m = 0 .. steps-1 that telescopes
    to f(steps) - f(0) = max(0, 1 - lag/2^steps) (f(0) = 0 at lag >= 1): the
    pairs that lie in one cell. So, with rho the correlation of the logs of
    siblings' factors (-1 for microcanonical, 0 for the other laws),

        C(lag) = sigma^2 N/(N - lag) [sum_(m=0..steps-1) max(0, 1 - lag/2^m) + rho max(0, 1 - lag/2^steps)].
    """
    shared_steps = sum(max(0.0, 1.0 - lag / 2.0 ** m) for m in range(steps))
    shared_steps += law.sibling_log_correlation * max(0.0, 1.0 - lag / 2.0 ** steps)
    return step_variance(lam, steps) * count / (count - lag) * shared_steps


def split_levels(first, second):
    """k = bit length of first XOR second (0 where they are equal), elementwise."""
    difference = np.bitwise_xor(np.asarray(first, dtype=np.int64), np.asarray(second, dtype=np.int64))
    levels = np.zeros(difference.shape, dtype=np.int64)
    remaining = difference.copy()
    while (remaining > 0).any():
        levels += remaining > 0
        remaining >>= 1
    return levels


def by_split_level(lam, steps, a, b, law):
    """E[w_i^a w_j^b] for k = 0 .. steps (index k), as a float array."""
    sigma2 = step_variance(lam, steps)
    moment = lambda q: float(factor_moment(law, q, sigma2))  # noqa: E731
    split = law.sibling_moment(a, b, sigma2)
    k = np.arange(1, steps + 1)
    below = moment(a + b) ** (steps - k) * split * (moment(a) * moment(b)) ** (k - 1)
    return np.concatenate([[moment(a + b) ** steps], below])


def level_shares(steps, lag):
    """(steps + 1,): the share of the 2^n - lag pairs at that lag within a cell whose split level is k."""
    positions = np.arange((1 << steps) - lag)
    levels = split_levels(positions, positions + lag)
    return np.bincount(levels, minlength=steps + 1) / float(positions.size)


def pair_moment(lam, steps, a, b, lags, law):
    by_level = by_split_level(lam, steps, a, b, law)
    return np.array([float(by_level @ level_shares(steps, int(lag))) for lag in np.atleast_1d(lags)])


def mean_window_pair_counts(steps, scale):
    """(steps + 1,): N_k, the ordered pairs of a window [t, t + scale) of a cell whose split
    level is k, averaged over the windows t = 0 .. 2^n - scale (one level at a time: O(2^n) memory).

    A window holds P_k(t) = sum over blocks of 2^k of (its overlap with the block)^2
    ordered pairs that lie in one block of 2^k, so N_k = P_k - P_(k-1) pairs split at
    level k (N_0 = scale)."""
    starts = np.arange((1 << steps) - scale + 1, dtype=np.int64)
    last = starts + scale - 1
    within = [float(scale)]  # P_0: each value with itself
    for k in range(1, steps + 1):
        block = 1 << k
        head = (block - (starts & (block - 1))).astype(float)
        tail = ((last & (block - 1)) + 1).astype(float)
        full = np.maximum((last >> k) - (starts >> k) - 1, 0) * float(block) ** 2
        spread = np.where((starts >> k) == (last >> k), float(scale) ** 2, head ** 2 + tail ** 2 + full)
        within.append(float(spread.mean()))
    return np.diff(np.array(within), prepend=0.0)


def window_pair_sum(lam, steps, scale, law):
    return float(mean_window_pair_counts(steps, scale) @ by_split_level(lam, steps, 2.0, 2.0, law))
