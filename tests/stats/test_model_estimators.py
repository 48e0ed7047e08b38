"""The estimators under each model of the core: each answers under its theory or refuses the
model in one line, and the stationary models' theory holds for the program's own ensembles
(the means of a few hundred series within their standard errors)."""
import math
import unittest

import numpy as np
from scipy import stats as scipy_stats

import tool_runs  # noqa: F401  (puts the package on the path)
import cascade
from cascade.stats import (check, compare_laws, estimate_lambda, lag_covariance, log_cumulants, scaling_exponents,
                           structure_functions, theory, _model_theory)
from cascade.stats._models import takes
from test_model_theory import FALSE_ALARM, stationary_pairs


def first_law(model):
    return next(law for law in cascade.laws() if takes(model, law))


# (estimator, call(x, steps, n0, lam, law, model)): what each estimator is asked of every model.
ESTIMATORS = [
    ("lag_covariance", lambda x, s, n0, lam, law, model: lag_covariance(x, s, n0, [1, 4], lam=lam, law=law,
                                                                        model=model)),
    ("structure_functions", lambda x, s, n0, lam, law, model: structure_functions(x, s, n0, [2.0, 4.0], [2, 8],
                                                                                  lam=lam, law=law, model=model)),
    ("scaling_exponents", lambda x, s, n0, lam, law, model: scaling_exponents(x, s, n0, [4.0], [2, 4, 8], lam=lam,
                                                                              law=law, model=model)),
    ("log_cumulants", lambda x, s, n0, lam, law, model: log_cumulants(x, s, n0, lam=lam, law=law, model=model)),
    ("compare_laws", lambda x, s, n0, lam, law, model: compare_laws(x, s, n0, lam=lam, model=model)),
    ("estimate_lambda", lambda x, s, n0, lam, law, model: estimate_lambda(x, s, n0, law=law, model=model)),
    ("check", lambda x, s, n0, lam, law, model: check(x, s, n0, lam=lam, law=law, model=model, cache=False)),
]
# What reads the dyadic boxes, and so refuses a model without them.
READS_BOXES = {"log_cumulants", "compare_laws"}


class EveryEstimatorTest(unittest.TestCase):
    lam, steps, n0 = 0.6, 6, 32

    def test_answers_under_the_models_theory_or_refuses_in_one_line(self):
        for model in cascade.models():
            law = first_law(model)
            x = cascade.generate(self.lam, self.steps, self.n0, seed=11, generator="philox", law=law, model=model)
            boxes = _model_theory.of(model).DYADIC_BOXES
            for name, call in ESTIMATORS:
                with self.subTest(model=model, estimator=name):
                    if name in READS_BOXES and not boxes:
                        with self.assertRaises(ValueError) as caught:
                            call(x, self.steps, self.n0, self.lam, law, model)
                        message = str(caught.exception)
                        self.assertTrue(message.startswith(f"{name} cannot read a series of the {model} model: "),
                                        message)
                        self.assertNotIn("\n", message)
                        continue
                    result = call(x, self.steps, self.n0, self.lam, law, model)
                    self.assertEqual(result.model, model)
                    if name == "lag_covariance":
                        wanted = theory(self.lam, self.steps, self.n0, lags=[1, 4], law=law, model=model)
                        np.testing.assert_array_equal(result.theory, wanted.lag_covariance)
                    if name == "structure_functions":
                        wanted = theory(self.lam, self.steps, self.n0, law=law, model=model)
                        np.testing.assert_array_equal(result.theory, wanted.structure_function([2.0, 4.0], [2, 8]))


class UnitsTest(unittest.TestCase):
    """A stationary model's neighbouring cells are not independent: the jackknife leaves out runs of
    them (four where at least 8 runs are left), the dyadic model's a cell at a time."""

    def direct_errors(self, x, length, lags, mean, size):
        """The delete-one jackknife of C(l) about `mean`, each run of `size` cells left out with the pairs
        that start in it, written out."""
        logs = np.log(np.abs(x)) - mean
        units = x.size // (length * size)
        left = []
        for unit in range(units):
            kept = np.ones(x.size, dtype=bool)
            kept[unit * length * size:(unit + 1) * length * size] = False
            left.append([np.mean((logs[:-lag] * logs[lag:])[kept[:-lag]]) for lag in lags])
        left = np.array(left)
        return np.sqrt((units - 1) / units * ((left - left.mean(axis=0)) ** 2).sum(axis=0))

    def test_lag_covariance_leaves_out_runs_of_a_stationary_models_cells(self):
        steps, lags = 5, [1, 7, 40]
        for model in cascade.models():
            law = first_law(model)
            stationary = not _model_theory.of(model).DYADIC_BOXES
            for n0, size in [(32, 4 if stationary else 1), (12, 1)]:
                with self.subTest(model=model, n0=n0):
                    x = cascade.generate(0.8, steps, n0, seed=5, generator="philox", law=law, model=model)
                    found = lag_covariance(x, steps, n0, lags, lam=0.8, law=law, model=model)
                    mean = theory(0.8, steps, n0, law=law, model=model).mean_log_magnitude
                    np.testing.assert_allclose(found.standard_error,
                                               self.direct_errors(x, 1 << steps, lags, mean, size), rtol=1e-9)
                    units = n0 // size
                    np.testing.assert_allclose(found.high - found.estimate,
                                               scipy_stats.t.ppf(0.975, units - 1) * found.standard_error)


class EnsembleCheckTest(unittest.TestCase):
    def test_a_stationary_ensemble_is_checked_against_independent_runs(self):
        # Two realizations are two runs of the process: the reference's series are made alike.
        for model, law in stationary_pairs()[:1] + [pair for pair in stationary_pairs() if pair[0] == "cone"][:1]:
            with self.subTest(model=model, law=law):
                rows = cascade.generate_ensemble(0.6, 6, 16, [3, 4], generator="philox", law=law, model=model)
                result = check(rows, 6, 16, lam=0.6, law=law, model=model, cache=False)
                self.assertEqual((result.realizations, result.model), (2, model))
                self.assertTrue(result.theory_agrees, (result.theory_deviation, result.theory_threshold))


class ProgramEnsembleTest(unittest.TestCase):
    """Each stationary model's theory against the program's series: per series the mean over
    its pairs (windows) of each statistic, and their mean over 256 series within its standard
    error, the tolerance for all checks together set by FALSE_ALARM. The logs at a lambda
    where their covariance is large; the moments of x at one where their tails stay light
    enough for a standard error to be had from a few hundred series."""
    steps, n0, series = 8, 8, 256
    log_lambda, moment_lambda = 1.2, 0.5
    lags = [1, 5, 255, 256, 400]
    scales = [2, 8]

    def products(self, x, exact):
        """Per series: log|x| products about the true mean at each lag."""
        logs = np.log(np.abs(x)) - exact.mean_log_magnitude
        return [np.mean(logs[:-lag] * logs[lag:]) for lag in self.lags]

    def moments(self, x):
        """Per series: E[x^2], the walk's S_4, S_4 of x and S_2 of |x| at each scale (over every
        window of the series: stationary, every one alike)."""
        walk = np.concatenate([[0.0], np.cumsum(x)])
        row = [np.mean(x * x)]
        row += [np.mean((walk[scale:] - walk[:-scale]) ** 4) for scale in self.scales]
        row += [np.mean((x[scale:] - x[:-scale]) ** 4) for scale in self.scales]
        row += [np.mean((np.abs(x[scale:]) - np.abs(x[:-scale])) ** 2) for scale in self.scales]
        return row

    def wanted_moments(self, exact):
        return np.concatenate([[exact.mean_square], exact.structure_function([4.0], self.scales, "walk")[0],
                               exact.structure_function([4.0], self.scales, "x")[0],
                               exact.structure_function([2.0], self.scales, "abs")[0]])

    def ensemble(self, lam, law, model, first_seed):
        return cascade.generate_ensemble(lam, self.steps, self.n0, range(first_seed, first_seed + self.series),
                                         generator="philox", law=law, model=model)

    def test_the_programs_ensembles_follow_the_theory(self):
        pairs = stationary_pairs()
        checks = len(pairs) * (len(self.lags) + 1 + 3 * len(self.scales))
        limit = scipy_stats.norm.ppf(1.0 - FALSE_ALARM / (2 * max(checks, 1)))
        for number, (model, law) in enumerate(pairs):
            with self.subTest(model=model, law=law):
                logs = theory(self.log_lambda, self.steps, self.n0, lags=self.lags, law=law, model=model)
                moments = theory(self.moment_lambda, self.steps, self.n0, law=law, model=model)
                seeds = 10_000 * number + 1
                for found, wanted in (
                        ([self.products(x, logs) for x in self.ensemble(self.log_lambda, law, model, seeds)],
                         logs.lag_covariance),
                        ([self.moments(x) for x in self.ensemble(self.moment_lambda, law, model, seeds + 5000)],
                         self.wanted_moments(moments))):
                    found = np.array(found)
                    error = found.std(axis=0, ddof=1) / math.sqrt(self.series)
                    z = (found.mean(axis=0) - wanted) / error
                    self.assertLess(np.abs(z).max(), limit, f"z = {np.round(z, 2)}")


if __name__ == "__main__":
    unittest.main()
