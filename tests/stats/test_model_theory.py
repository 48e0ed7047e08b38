"""Each stationary model's theory against its definition written again (stationary_models): the
chance or mean number of things two samples share by sums and quadrature over the definition's
cells, the laws' moments by quadrature and sums (test_law_theory), and numpy ensembles that
follow the definition's words; and the table of models' theories."""
import math
import unittest

import numpy as np
from scipy import stats as scipy_stats

import tool_runs  # noqa: F401  (puts the package on the path)
import cascade
import stationary_models
from cascade.stats import theory, _model_theory
from cascade.stats._models import takes
from test_law_theory import factor_expectation, normal_absolute_moment

LAM, STEPS, N0 = 1.2, 4, 8
LAGS = [1, 2, 3, 7, 15]
ORDERS = [(1.0, 1.0), (2.0, 2.0), (1.0, 3.0), (0.5, 2.0)]
# Chance that any check of a test fails for a correct theory: the tolerances share it.
FALSE_ALARM = 1e-3


def stationary_pairs():
    """(model, law) of every stationary model of the core under every law it takes, and a beta of logpoisson."""
    return [(model, law) for model in cascade.models() if not _model_theory.of(model).DYADIC_BOXES
            for law in [*cascade.laws(), "logpoisson:0.4"] if takes(model, law)]


def beta_of(law):
    return float(law.partition(":")[2] or 2.0 / 3.0)


def expected_pairs(model, law, lam, steps, lags, orders):
    """(Cov(log w_t, log w_(t+lag)) per lag, {(p, q): E[w_t^p w_(t+lag)^q] per lag}) from the definition."""
    sigma = lam / math.sqrt(steps)
    if model == "renewal":
        moment = lambda q: factor_expectation(law, sigma, lambda x: math.exp(q * x))  # noqa: E731
        mean = factor_expectation(law, sigma, lambda x: x)
        variance = factor_expectation(law, sigma, lambda x: (x - mean) ** 2)
        keeps = np.array([[stationary_models.renewal_keeps(j, lag) for j in range(1, steps + 1)] for lag in lags])
        covariance = variance * keeps.sum(axis=1)
        joint = {(p, q): np.prod(keeps * moment(p + q) + (1.0 - keeps) * moment(p) * moment(q), axis=1)
                 for p, q in orders}
        return covariance, joint
    if model == "cone":
        beta = beta_of(law)
        rate = sigma * sigma / math.log(beta) ** 2
        measures = np.array([stationary_models.cone_measures(steps, lag, rate) for lag in lags])
        both, alone = measures[:, 0], measures[:, 1]
        # Each point multiplies by beta: E[prod beta^(p [covers k] + q [covers k + lag])] over a Poisson process.
        offset = steps * 0.5 * rate * (1.0 - beta * beta)
        joint = {(p, q): np.exp((p + q) * offset + both * (beta ** (p + q) - 1.0)
                                + alone * (beta ** p - 1.0) + alone * (beta ** q - 1.0)) for p, q in orders}
        return math.log(beta) ** 2 * both, joint
    raise AssertionError(f"model {model} has no definition written out in stationary_models")


class TableTest(unittest.TestCase):
    def test_every_model_of_the_core_has_a_theory(self):
        for model in cascade.models():
            with self.subTest(model):
                self.assertEqual(_model_theory.of(model).NAME, model)

    def test_a_model_without_a_theory_is_refused_in_one_line(self):
        with self.assertRaises(ValueError) as caught:
            _model_theory.of("lattice")
        self.assertEqual(str(caught.exception),
                         f"model lattice has no theory in cascade.stats (it knows {', '.join(_model_theory.names())})")


class StationaryTheoryTest(unittest.TestCase):
    def test_covariance_and_joint_moments_from_the_definition(self):
        far_lags = LAGS + [16, 40]  # at and beyond L = 2^STEPS: only the covariance reaches there
        for model, law in stationary_pairs():
            with self.subTest(model=model, law=law):
                exact = theory(LAM, STEPS, N0, lags=far_lags, law=law, model=model)
                covariance, joint = expected_pairs(model, law, LAM, STEPS, far_lags, ORDERS)
                np.testing.assert_allclose(exact.lag_covariance, covariance, rtol=1e-9, atol=1e-12)
                np.testing.assert_allclose(exact.log_weight_lag_covariance, covariance, rtol=1e-9, atol=1e-12)
                for (p, q), values in joint.items():
                    np.testing.assert_allclose(exact.joint_moment(p, q, LAGS), values[:len(LAGS)], rtol=1e-8)

    def test_one_point_law_is_the_dyadic_models(self):
        for model, law in stationary_pairs():
            with self.subTest(model=model, law=law):
                exact = theory(LAM, STEPS, N0, law=law, model=model)
                dyadic = theory(LAM, STEPS, N0, law=law)
                for name in ("mean_log_weight", "variance_log_weight", "mean_log_magnitude", "kappa3", "kappa4"):
                    self.assertAlmostEqual(getattr(exact, name), getattr(dyadic, name), places=12)
                np.testing.assert_allclose(exact.joint_moment(1.5, 2.5, [0]), dyadic.moment_of_weight(4.0),
                                           rtol=1e-12)
                np.testing.assert_allclose(exact.scaling_limit([1.0, 3.0]), dyadic.scaling_limit([1.0, 3.0]))
                self.assertEqual(exact.tie, 0.0)

    def test_structure_functions_sum_the_pairs_of_a_window(self):
        scales = [1, 3, 8]
        for model, law in stationary_pairs():
            with self.subTest(model=model, law=law):
                exact = theory(LAM, STEPS, N0, law=law, model=model)
                pair = lambda p, q, lag: float(exact.joint_moment(p, q, [abs(lag)])[0])  # noqa: E731
                walk = [3.0 * sum(pair(2, 2, i - j) for i in range(scale) for j in range(scale)) for scale in scales]
                np.testing.assert_allclose(exact.structure_function([2.0, 4.0], scales, "walk"),
                                           [scales, walk], rtol=1e-12)
                # (a g - b g')^4 and (|a g| - |b g'|)^4, g and g' standard normals apart from the weights.
                gauss = [normal_absolute_moment(r) for r in range(5)]
                signed = [1.0, 0.0, 1.0, 0.0, 3.0]
                for of, moments in (("x", signed), ("abs", gauss)):
                    fourth = [sum(math.comb(4, r) * (-1) ** r * moments[4 - r] * moments[r] * pair(4 - r, r, scale)
                                  for r in range(5)) for scale in scales]
                    second = [moments[2] * (pair(2, 0, scale) + pair(0, 2, scale)) - 2 * moments[1] ** 2
                              * pair(1, 1, scale) for scale in scales]
                    np.testing.assert_allclose(exact.structure_function([2.0, 4.0], scales, of), [second, fourth],
                                               rtol=1e-9)

    def test_dyadic_boxes_only_for_the_dyadic_model(self):
        for model, law in stationary_pairs():
            with self.subTest(model=model, law=law):
                with self.assertRaises(ValueError) as caught:
                    theory(LAM, STEPS, N0, law=law, model=model).tau(1.0)
                self.assertIn(f"the {model} model has not", str(caught.exception))


class DefinitionEnsembleTest(unittest.TestCase):
    """The theory against series that numpy makes by the definition's words: 320 series of 1024
    values, each series' pair means about the true mean, their mean within its standard error."""
    lam, steps, count, series = 0.7, 4, 1024, 320
    lags = [1, 4, 15, 16, 40]

    def series_weights(self, model, law, rng):
        if model == "renewal":
            return stationary_models.renewal_weights(rng, self.lam, self.steps, self.count, law)
        return stationary_models.cone_weights(rng, self.lam, self.steps, self.count, beta_of(law))

    def test_covariance_and_pair_moments_of_the_definitions_series(self):
        pairs = stationary_pairs()
        checks = len(pairs) * 2 * len(self.lags)
        limit = scipy_stats.norm.ppf(1.0 - FALSE_ALARM / (2 * max(checks, 1)))
        for number, (model, law) in enumerate(pairs):
            with self.subTest(model=model, law=law):
                rng = np.random.default_rng(7100 + number)
                exact = theory(self.lam, self.steps, self.count >> self.steps, lags=self.lags, law=law, model=model)
                products, moments = [], []
                for _ in range(self.series):
                    w = self.series_weights(model, law, rng)
                    logs = np.log(w) - exact.mean_log_weight
                    products.append([np.mean(logs[:-lag] * logs[lag:]) for lag in self.lags])
                    moments.append([np.mean(w[:-lag] * w[lag:]) for lag in self.lags])
                within = [lag for lag in self.lags if lag < 1 << self.steps]
                for found, wanted in ((np.array(products), exact.lag_covariance),
                                      (np.array(moments)[:, :len(within)], exact.joint_moment(1, 1, within))):
                    error = found.std(axis=0, ddof=1) / math.sqrt(self.series)
                    z = (found.mean(axis=0) - wanted) / error
                    self.assertLess(np.abs(z).max(), limit, f"z = {np.round(z, 2)}")


if __name__ == "__main__":
    unittest.main()
