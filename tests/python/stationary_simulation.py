"""The stationary models' log-weights simulated from their definitions alone,
event by event in continuous time with numpy's own generator: no word, draw or
line of the program. What the program makes must agree with these in
distribution; each model also has its covariance of log w in closed form here.

n = step_number, L = 2^n, sigma^2 = lam^2 / n: the spread of one factor, as
one step of the dyadic cascade draws it."""

import math

import numpy as np


# One factor's log, by law: n draws of `log_factors(rng, sigma2, beta, size)`. The logpoisson law's beta
# is its parameter; the others take none.
def lognormal_log_factors(rng, sigma2, beta, size):
    return math.sqrt(sigma2) * rng.standard_normal(size) - sigma2


def binomial_log_factors(rng, sigma2, beta, size):
    sigma = math.sqrt(sigma2)
    centre = -0.5 * math.log(math.cosh(2.0 * sigma))  # E[W^2] = 1
    return centre + np.where(rng.random(size) < 0.5, sigma, -sigma)


def logpoisson_shape(sigma2, beta):
    """(mu, c, log beta): K ~ Poisson(mu) gives log W = c + K log beta, Var log W = sigma^2, E[W^2] = 1."""
    log_beta = math.log(beta)
    mu = sigma2 / (log_beta * log_beta)
    return mu, 0.5 * mu * (1.0 - beta * beta), log_beta


def logpoisson_log_factors(rng, sigma2, beta, size):
    mu, centre, log_beta = logpoisson_shape(sigma2, beta)
    return centre + rng.poisson(mu, size) * log_beta


LOG_FACTORS = {"lognormal": lognormal_log_factors, "binomial": binomial_log_factors,
               "logpoisson": logpoisson_log_factors}


def mean_log_factor(law, sigma2, beta):
    """E[log W] of one factor."""
    if law == "lognormal":
        return -sigma2
    if law == "binomial":
        return -0.5 * math.log(math.cosh(2.0 * math.sqrt(sigma2)))
    mu, centre, log_beta = logpoisson_shape(sigma2, beta)
    return centre + mu * log_beta


def renewal_log_weights(rng, law, sigma2, beta, step_number, count, series):
    """(series, count) log w of the renewal model: level j = 1 .. n holds one factor, renewed with a
    fresh one of the law at the points of a Poisson process of rate 2^-j, a point acting on the
    samples at or after it. Level j is memoryless, so its factor in force at sample 0 is a fresh draw;
    the points that change it within the window lie in (0, count - 1]."""
    log_w = np.zeros((series, count))
    rows = np.arange(series)
    for level in range(1, step_number + 1):
        points = rng.poisson(2.0**-level * (count - 1), series)
        owner = np.repeat(rows, points)
        times = rng.uniform(0.0, count - 1, owner.size)
        first_sample = np.ceil(times).astype(np.int64)
        changes = np.bincount(owner * count + first_sample, minlength=series * count).reshape(series, count)
        in_force = np.cumsum(changes, axis=1)  # 0: the factor from before the window
        first_factor = np.concatenate(([0], np.cumsum(points + 1)[:-1]))
        factors = LOG_FACTORS[law](rng, sigma2, beta, int(points.sum()) + series)
        log_w += factors[first_factor[:, None] + in_force]
    return log_w


def cone_log_weights(rng, law, sigma2, beta, step_number, count, series):
    """(series, count) log w of the cone model: points (t, s) of a Poisson process of intensity
    (mu / ln 2) dt ds / s^2 on scales 1 <= s < L, each multiplying w by beta on the samples k with
    |k - t| <= s / 2; log w(k) = n c + K(k) log beta, K(k) the points covering k. Only centres within
    L / 2 of the window can cover a sample of it."""
    scale_limit = float(1 << step_number)
    mu, centre, log_beta = logpoisson_shape(sigma2, beta)
    first, last = -scale_limit / 2, count - 1 + scale_limit / 2
    rate = mu / math.log(2.0) * (1.0 - 1.0 / scale_limit)  # per unit of time, over every scale
    points = rng.poisson(rate * (last - first), series)
    owner = np.repeat(np.arange(series), points)
    times = rng.uniform(first, last, owner.size)
    # Density proportional to 1/s^2 on [1, L), by inversion.
    scales = 1.0 / (1.0 - rng.random(owner.size) * (1.0 - 1.0 / scale_limit))
    low = np.clip(np.ceil(times - scales / 2), 0, count).astype(np.int64)
    high = np.clip(np.floor(times + scales / 2) + 1, 0, count).astype(np.int64)
    width = count + 1
    steps = (np.bincount(owner * width + low, minlength=series * width)
             - np.bincount(owner * width + high, minlength=series * width))
    covering = np.cumsum(steps.reshape(series, width), axis=1)[:, :count]
    return step_number * centre + covering * log_beta


# Each model's simulation and the laws it is defined for.
SIMULATIONS = {"renewal": (renewal_log_weights, ("lognormal", "binomial", "logpoisson")),
               "cone": (cone_log_weights, ("logpoisson",))}


def defined(model, law):
    return model in SIMULATIONS and law in SIMULATIONS[model][1]


def simulate(model, law, rng, lam, step_number, count, series, beta):
    """(series, count) log w of `model` under `law` from the numpy generator `rng`."""
    simulation, _ = SIMULATIONS[model]
    return simulation(rng, law, lam * lam / step_number, beta, step_number, count, series)


def log_weight_covariance(model, lam, step_number, lag):
    """Cov(log w_k, log w_(k+lag)) for lag >= 1: renewal sigma^2 sum_j exp(-lag / 2^j) (a level keeps its
    factor when no point falls between); cone c2 (ln(L / lag) + lag / L - 1) up to L and 0 beyond,
    c2 = sigma^2 / ln 2 (the mean number of points covering both samples, times (log beta)^2)."""
    sigma2 = lam * lam / step_number
    if model == "renewal":
        return sigma2 * sum(math.exp(-lag / 2.0**level) for level in range(1, step_number + 1))
    scale_limit = float(1 << step_number)
    if lag >= scale_limit:
        return 0.0
    return sigma2 / math.log(2.0) * (math.log(scale_limit / lag) + lag / scale_limit - 1.0)
