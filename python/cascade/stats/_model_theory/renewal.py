"""The renewal model: w(t) = f_1(t) ... f_n(t), level j's factor renewed at the points of a
Poisson process of rate 2^-j per sample, each time with a fresh factor of the law.

The levels are independent, and level j keeps one factor between t and t + lag
when no point falls in between: probability r_j = e^(-lag / 2^j). Then the two
share the factor (E[f^(a + b)] = M(a + b)); else they hold two independent
ones (M(a) M(b)). So, stationary (the same at every t),

    E[w_t^a w_(t+lag)^b] = prod_(j=1..n) [r_j M(a + b) + (1 - r_j) M(a) M(b)],
    Cov(log w_t, log w_(t+lag)) = sigma^2 sum_(j=1..n) r_j,

and at lag 0 the one-point law, n independent factors, as the dyadic model's.
"""
import numpy as np

from ._factors import factor_moment, step_variance, window_sum

NAME = "renewal"
DYADIC_BOXES = False


def kept_shares(steps, lags):
    """(lags, steps): r_j = e^(-lag / 2^j), the chance that level j keeps its factor over each lag."""
    lags = np.atleast_1d(np.asarray(lags, dtype=float))
    return np.exp(-lags[:, None] / 2.0 ** np.arange(1, steps + 1))


def lag_covariance(lam, steps, count, lag, law):
    return step_variance(lam, steps) * float(kept_shares(steps, lag).sum())


def pair_moment(lam, steps, a, b, lags, law):
    sigma2 = step_variance(lam, steps)
    shared, apart = factor_moment(law, a + b, sigma2), factor_moment(law, a, sigma2) * factor_moment(law, b, sigma2)
    kept = kept_shares(steps, lags)
    return np.prod(kept * shared + (1.0 - kept) * apart, axis=-1)


def window_pair_sum(lam, steps, scale, law):
    return window_sum(pair_moment(lam, steps, 2.0, 2.0, np.arange(scale), law), scale)
