"""The moments of one factor of a law at a step's variance, shared by the models' theories."""
import numpy as np


def step_variance(lam, steps):
    return lam * lam / steps


def factor_moment(law, q, sigma2):
    """M(q) = E[W^q] of one factor (q a number or an array)."""
    return np.exp(law.log_moment(np.asarray(q, dtype=float), sigma2))


def window_sum(pair_moments, scale):
    """sum over the ordered pairs of a window of `scale` values of a stationary pair moment P(|i - j|),
    from P at the lags 0 .. scale - 1: scale P(0) + 2 sum_(lag >= 1) (scale - lag) P(lag)."""
    lags = np.arange(scale)
    multiplicity = np.where(lags == 0, float(scale), 2.0 * (scale - lags))
    return float(multiplicity @ np.asarray(pair_moments, dtype=float))
