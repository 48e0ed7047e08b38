"""The stationary models as the program makes them (cascade.generate, the
program's bits) agree in distribution with an independent simulation of their
definitions (stationary_simulation): the one-point law of log w, its
covariance at several lags, and the lag-1 covariance in every position class
k mod 16, flat as a stationary series' must be. Each comparison stands on the
spread of its statistic over independent series, at one false-failure rate."""

import functools
import math

import numpy as np
import pytest
from scipy import stats

import cascade
from stationary_simulation import SIMULATIONS, defined, log_weight_covariance, mean_log_factor, simulate

LAM, STEP_NUMBER, N0, SERIES = 0.8, 8, 4, 2000
COUNT = N0 << STEP_NUMBER
LAGS = (1, 3, 17, (1 << STEP_NUMBER) // 4)
CLASSES = 16
POSITIONS = (0, COUNT // 2, COUNT - 1)
# The chance that one check fails a right program: each check's comparisons share it (Bonferroni).
ALPHA = 1e-3
BETA = cascade.laws()["logpoisson"]["default"]
DYADIC = next(iter(cascade.models()))  # the grid's model, the default; every other one is stationary
STATIONARY_PAIRS = [(model, law) for model in cascade.models() if model != DYADIC for law in cascade.laws()]


def taken(model, law):
    try:
        cascade.generate(LAM, 1, 1, seed=1, generator="philox", model=model, law=law)
    except ValueError:
        return False
    return True


TAKEN_PAIRS = [pair for pair in STATIONARY_PAIRS if taken(*pair)]


@functools.cache
def program_log_weights(model, law):
    """(SERIES, COUNT) log w of the program, seeds 1 .. SERIES."""
    rows = [cascade.generate(LAM, STEP_NUMBER, N0, seed=seed, generator="philox", model=model, law=law,
                             weights=True, threads=1)[1] for seed in range(1, SERIES + 1)]
    return np.log(np.stack(rows))


@functools.cache
def simulated_log_weights(model, law):
    rng = np.random.default_rng(list(f"{model}/{law}".encode()))
    return simulate(model, law, rng, LAM, STEP_NUMBER, COUNT, SERIES, BETA)


def z_limit(comparisons):
    return stats.norm.isf(ALPHA / (2 * comparisons))


def standard_error(per_series):
    return per_series.std(ddof=1) / math.sqrt(len(per_series))


def difference_z(program, simulation):
    """The difference of two ensembles' means of a per-series statistic, in standard errors."""
    return (program.mean() - simulation.mean()) / math.hypot(standard_error(program), standard_error(simulation))


def squared_deviations(log_w):
    return ((log_w - log_w.mean()) ** 2).mean(axis=1)


def lag_covariances(log_w, lag):
    """Each series' mean of (log w_k - m)(log w_(k+lag) - m), m the ensemble's mean."""
    centred = log_w - log_w.mean()
    return (centred[:, :-lag] * centred[:, lag:]).mean(axis=1)


def class_lag1_covariances(log_w):
    """(series, CLASSES): each series' lag-1 products of the centred log w, averaged by k mod CLASSES."""
    centred = log_w - log_w.mean()
    products = centred[:, :-1] * centred[:, 1:]
    whole = products.shape[1] // CLASSES * CLASSES
    return products[:, :whole].reshape(len(log_w), -1, CLASSES).mean(axis=1)


def class_deviation_z(log_w):
    """Each class's lag-1 covariance less the mean over the classes, in standard errors over the series."""
    by_class = class_lag1_covariances(log_w)
    deviations = by_class - by_class.mean(axis=1, keepdims=True)
    return deviations.mean(axis=0) / (deviations.std(axis=0, ddof=1) / math.sqrt(len(log_w)))


def test_every_simulated_model_is_the_cores():
    assert set(SIMULATIONS) <= set(cascade.models())


@pytest.mark.parametrize("model, law", STATIONARY_PAIRS)
def test_the_core_takes_exactly_the_laws_each_model_is_defined_for(model, law):
    assert taken(model, law) == defined(model, law)


@pytest.mark.parametrize("model, law", TAKEN_PAIRS)
def test_one_point_law_is_the_simulations(model, law):
    program, simulation = program_log_weights(model, law), simulated_log_weights(model, law)
    # One sample a series at each of the window's two edges and its middle: independent draws, and the
    # edges as the middle (the window is a piece of a process on every integer). The discrete laws'
    # log w sit on a lattice that the two sums reach through different roundings: made one before comparing.
    for position in POSITIONS:
        test = stats.ks_2samp(np.round(program[:, position], 9), np.round(simulation[:, position], 9))
        assert test.pvalue >= ALPHA / len(POSITIONS), (position, test)
    for name, statistic in [("mean", lambda log_w: log_w.mean(axis=1)), ("variance", squared_deviations)]:
        z = difference_z(statistic(program), statistic(simulation))
        assert abs(z) < z_limit(2), f"{name} of log w: {z:.2f} standard errors from the simulation's"


@pytest.mark.parametrize("model, law", TAKEN_PAIRS)
def test_lag_covariance_is_the_simulations(model, law):
    program, simulation = program_log_weights(model, law), simulated_log_weights(model, law)
    z = [difference_z(lag_covariances(program, lag), lag_covariances(simulation, lag)) for lag in LAGS]
    assert np.all(np.abs(z) < z_limit(len(LAGS))), dict(zip(LAGS, np.round(z, 2)))


@pytest.mark.parametrize("model, law", TAKEN_PAIRS)
def test_lag_1_covariance_is_the_same_in_every_position_class(model, law):
    z = class_deviation_z(program_log_weights(model, law))
    assert np.all(np.abs(z) < z_limit(CLASSES)), np.round(z, 2)


def test_the_position_classes_tell_the_dyadic_grid():
    # The check above can fail: the dyadic cascade's neighbours across a block's edge share fewer factors.
    z = class_deviation_z(program_log_weights(DYADIC, "lognormal"))
    assert np.max(np.abs(z)) > 10 * z_limit(CLASSES), np.round(z, 2)


@pytest.mark.parametrize("model, law", [(model, law) for model, (_, laws) in SIMULATIONS.items() for law in laws])
def test_the_simulation_meets_the_closed_forms(model, law):
    # The reference itself: E log w = n E log W, Var log w = lam^2, and each model's covariance.
    log_w = simulated_log_weights(model, law)
    sigma2 = LAM * LAM / STEP_NUMBER
    expected = [(log_w.mean(axis=1), STEP_NUMBER * mean_log_factor(law, sigma2, BETA)),
                (squared_deviations(log_w), LAM * LAM)]
    expected += [(lag_covariances(log_w, lag), log_weight_covariance(model, LAM, STEP_NUMBER, lag)) for lag in LAGS]
    z = [(per_series.mean() - value) / standard_error(per_series) for per_series, value in expected]
    assert np.all(np.abs(z) < z_limit(len(z))), np.round(z, 2)
