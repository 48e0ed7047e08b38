"""The stationary models written again from their definition, apart from cascade.stats and the
program: what the tests hold the models' theory to.

For each model, the chance or mean number of things two samples share, by sums
and quadrature over the definition's cells, counts and point shapes; and
numpy series that follow the definition's words (Poisson counts per cell,
points placed and shaped as written), whose law, not whose exact draws, must
match the program's.
"""
import math

import numpy as np
from scipy import integrate, stats as scipy_stats

# Past this many empty cells (each empty with chance e^-1 at least) no sample lacks a point.
LOOKBACK_CELLS = 40


def poisson_weights(mean, most):
    return scipy_stats.poisson.pmf(np.arange(most + 1), mean)


def renewal_keeps(level, lag, start=0.37):
    """The chance that level `level` has no point in (t, t + lag]: over the cells of width 2^level
    that the interval meets, each with a Poisson(1) count of uniform points, the chance that none of
    its K points falls in its overlap: sum_K P(K) (1 - overlap / width)^K. (t: any start.)"""
    width = 2.0 ** level
    chance, t = 1.0, start
    end = start + lag
    weights = poisson_weights(1.0, 60)
    while t < end:
        cell_end = (math.floor(t / width) + 1) * width
        overlap = min(cell_end, end) - t
        chance *= float(weights @ (1.0 - overlap / width) ** np.arange(weights.size))
        t = cell_end
    return chance


def cone_measures(steps, lag, rate):
    """(mean number of points covering both k and k + lag, mean number covering k alone), summed
    over the bands b = 0 .. steps - 1: a point of band b has its centre uniform over its cell of
    2^b (nu = rate / (2 ln 2) points a cell) and half-width h = 2^(b-1) / (1 - u/2), u uniform; it
    covers both when its centre lies within h of each, a stretch of max(0, 2h - lag) of centres,
    and k alone on min(2h, lag)."""
    nu = rate / (2.0 * math.log(2.0))
    both = alone = 0.0
    for band in range(steps):
        half = lambda u, b=band: 2.0 ** (b - 1) / (1.0 - 0.5 * u)  # noqa: E731
        both += nu / 2.0 ** band * integrate.quad(lambda u: max(0.0, 2.0 * half(u) - lag), 0.0, 1.0,
                                                  epsabs=1e-13, limit=200)[0]
        alone += nu / 2.0 ** band * integrate.quad(lambda u: min(2.0 * half(u), float(lag)), 0.0, 1.0,
                                                   epsabs=1e-13, limit=200)[0]
    return both, alone


def law_factors(rng, law, sigma, size):
    """Factors W of one step of a law (lognormal, binomial, logpoisson[:beta]), by its definition."""
    if law == "lognormal":
        return np.exp(sigma * rng.standard_normal(size) - sigma * sigma)
    if law == "binomial":
        offset = -0.5 * math.log(math.cosh(2.0 * sigma))
        return np.exp(offset + sigma * np.where(rng.random(size) < 0.5, 1.0, -1.0))
    beta = float(law.partition(":")[2] or 2.0 / 3.0)
    rate = sigma * sigma / math.log(beta) ** 2
    return np.exp(0.5 * rate * (1.0 - beta * beta) + rng.poisson(rate, size) * math.log(beta))


def renewal_weights(rng, lam, steps, count, law):
    """w_0 .. w_(count-1) of the renewal model: level j's factor is the latest point's at or before k."""
    sigma = lam / math.sqrt(steps)
    weights = np.ones(count)
    samples = np.arange(count)
    for level in range(1, steps + 1):
        width = 2 ** level
        cells = np.arange(-LOOKBACK_CELLS, count // width + 1)
        points = rng.poisson(1.0, cells.size)
        times = np.repeat(cells * width, points) + rng.random(points.sum()) * width
        times.sort()
        factors = law_factors(rng, law, sigma, times.size)
        latest = np.searchsorted(times, samples, side="right") - 1
        weights *= factors[latest]
    return weights


def cone_weights(rng, lam, steps, count, beta):
    """w_0 .. w_(count-1) of the cone model: beta to the number of points covering each sample."""
    sigma2 = lam * lam / steps
    log_beta = math.log(beta)
    rate = sigma2 / log_beta ** 2
    nu = rate / (2.0 * math.log(2.0))
    covering = np.zeros(count + 1)
    for band in range(steps):
        width = 2 ** band
        cells = np.arange(-2, count // width + 2)
        points = rng.poisson(nu, cells.size)
        starts = np.repeat(cells * width, points)
        offsets = rng.random(starts.size) * width
        half = 2.0 ** (band - 1) / (1.0 - 0.5 * rng.random(starts.size))
        first = np.clip(starts + np.ceil(offsets - half), 0, count).astype(int)
        last = np.clip(starts + np.floor(offsets + half) + 1, 0, count).astype(int)
        np.add.at(covering, first, 1.0)
        np.add.at(covering, last, -1.0)
    return np.exp(steps * 0.5 * rate * (1.0 - beta * beta) + np.cumsum(covering)[:-1] * log_beta)
