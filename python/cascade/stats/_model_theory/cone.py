"""The cone model (log-Poisson law only): points (t', s) of a Poisson process of intensity
(mu / ln 2) dt' ds / s^2 on 1 <= s < L = 2^n, each multiplying w by beta on the samples
within s/2 of t'; w_k = e^(n c) beta^K(k), K(k) the points covering k.

A point of scale s covers k when t' lies in an interval of length s about k, so
K(k) ~ Poisson(mu / ln 2 int_1^L ds / s) = Poisson(n mu): the one-point law is the
dyadic log-Poisson product of n factors. k and k + lag (1 <= lag <= L) are both
covered by a point of scale s > lag whose t' lies in an interval of length s - lag:
a Poisson number S of shared points of mean

    m(lag) = mu / ln 2 int_lag^L (s - lag) / s^2 ds = mu / ln 2 (ln(L / lag) + lag / L - 1),

n mu at lag 0 and 0 beyond L. With P, P' the points of each alone (Poisson of mean
n mu - m, independent of S and of each other), K = S + P and K' = S + P', so

    E[w_k^a w_(k+lag)^b] = e^((a + b) n c) e^(m (beta^(a+b) - 1)) e^((n mu - m) (beta^a - 1)) e^((n mu - m) (beta^b - 1)),
    Cov(log w_k, log w_(k+lag)) = (ln beta)^2 m(lag) = sigma^2 / ln 2 (ln(L / lag) + lag / L - 1).
"""
import math

import numpy as np

from ._factors import step_variance, window_sum

NAME = "cone"
DYADIC_BOXES = False


def _refuse_other_laws(law):
    if law.name != "logpoisson":
        raise ValueError(f"the cone model's theory is the logpoisson law's, got {law.text}")


def shared_mean(steps, lags, rate):
    """m(lag): the mean number of points covering both ends of each lag (rate = mu)."""
    lags = np.atleast_1d(np.asarray(lags, dtype=float))
    length = 2.0 ** steps
    with np.errstate(divide="ignore"):
        inside = rate / math.log(2.0) * (np.log(length / lags) + lags / length - 1.0)
    return np.where(lags == 0, steps * rate, np.where(lags >= length, 0.0, inside))


def lag_covariance(lam, steps, count, lag, law):
    _refuse_other_laws(law)
    sigma2 = step_variance(lam, steps)
    return math.log(law.beta) ** 2 * float(shared_mean(steps, lag, law.rate(sigma2))[0])


def pair_moment(lam, steps, a, b, lags, law):
    _refuse_other_laws(law)
    sigma2 = step_variance(lam, steps)
    rate, beta = law.rate(sigma2), law.beta
    shared = shared_mean(steps, lags, rate)
    alone = steps * rate - shared
    return np.exp((a + b) * steps * law.offset(sigma2) + shared * np.expm1((a + b) * math.log(beta))
                  + alone * (np.expm1(a * math.log(beta)) + np.expm1(b * math.log(beta))))


def window_pair_sum(lam, steps, scale, law):
    return window_sum(pair_moment(lam, steps, 2.0, 2.0, np.arange(scale), law), scale)
