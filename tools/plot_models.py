#!/usr/bin/env python3
"""Draws docs/models.png: the three cascade models under one law, measured from
ensembles of the program's weights. Left, the lag-1 covariance of log w in each
position class k mod 16 (the dyadic grid's neighbours across a block's edge
share fewer factors; the stationary models have no grid); right, the
covariance of log w against the lag, with each model's theory. See --help.

Exit status: 0 the picture was written (its path is printed), 1 it was
written but its path could not be printed, 2 it was not written (one line on
standard error says why).
"""
import math
import os
import sys

import python_with_numpy

python_with_numpy.prepare("plot_models", "numpy", "scipy", "matplotlib")
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

import matplotlib  # noqa: E402  (checked above)

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import cascade  # noqa: E402
from cascade.stats import theory  # noqa: E402
import figure_tool  # noqa: E402

TOOL = "plot_models"
MODELS = tuple(cascade.models())
COLOURS = ("tab:blue", "tab:orange", "tab:green", "tab:red")
# The one law every model takes, so that the models differ in their model alone.
LAW = "logpoisson"
CLASSES = 16
SEED_LIMIT = 2**64 - 1  # a philox key; the ensemble takes the keys SEED .. SEED + SERIES - 1

PlotError = figure_tool.PlotError
number = figure_tool.number


def make_parser():
    parser = figure_tool.Parser(
        prog="plot_models.py", allow_abbrev=False, add_help=False,
        description=f"Draws, for each cascade model under the {LAW} law, the lag-1 covariance of log w in each "
                    f"position class k mod {CLASSES} and the covariance of log w against the lag with its theory, "
                    "measured from an ensemble of the program's weights (philox, one key a series).",
        epilog="exit status: 0 the picture was written (its path is printed), 1 it was written but its path "
               "could not be printed, 2 it was not written.")
    parser.add_argument("--help", action="store_true", help="show this help and exit")
    parser.add_argument("--seed", type=number("--seed", int, 0, SEED_LIMIT - 4096), default=1,
                        help="the first philox key of the ensemble (default: %(default)s)")
    parser.add_argument("--lambda", dest="lam", type=number("--lambda", float, 0.1, 2.0), default=0.8,
                        metavar="L", help="lambda of the runs, 0.1 to 2 (default: %(default)s)")
    parser.add_argument("--step-number", type=number("--step-number", int, 5, 16), default=10, metavar="N",
                        help="doubling steps of the runs, 5 to 16 (default: %(default)s)")
    parser.add_argument("--n0", type=number("--n0", int, 2, 64), default=4, metavar="N",
                        help="initial cells of the runs, 2 to 64 (default: %(default)s)")
    parser.add_argument("--series", type=number("--series", int, 2, 4096), default=400, metavar="K",
                        help="series in each model's ensemble, 2 to 4096 (default: %(default)s)")
    parser.add_argument("--output", default=os.path.join(ROOT, "docs", "models.png"), metavar="FILE",
                        help="the picture to write, in a folder that exists; its extension picks the format "
                             "(png, pdf, svg, ...) (default: docs/models.png in the source tree)")
    return parser


def check_options(options, figure):
    figure_tool.check_output(options.output, figure)


def log_weights(model, lam, steps, n0, seeds):
    """(len(seeds), N) log w of the program, one philox key a row."""
    rows = [cascade.generate(lam, steps, n0, seed=seed, generator="philox", law=LAW, model=model, weights=True,
                             threads=1)[1] for seed in seeds]
    return np.log(np.stack(rows))


def lag_products(log_w, lag):
    """(series, N - lag): the products of the log w `lag` apart, about the ensemble's mean."""
    centred = log_w - log_w.mean()
    return centred[:, :-lag] * centred[:, lag:]


def estimate(per_series):
    """The ensemble's mean of a per-series statistic and its standard error (the series are independent)."""
    return per_series.mean(axis=0), per_series.std(axis=0, ddof=1) / math.sqrt(len(per_series))


def class_covariances(log_w):
    """The lag-1 covariance in each class k mod CLASSES, with standard errors."""
    products = lag_products(log_w, 1)
    whole = products.shape[1] // CLASSES * CLASSES
    return estimate(products[:, :whole].reshape(len(log_w), -1, CLASSES).mean(axis=1))


def lags_to(limit):
    """1, 2, 3, 4, 6, 8, 12, ... up to `limit`: two lags an octave."""
    lags = sorted({m << p for p in range(limit.bit_length()) for m in (2, 3)} | {1})
    return np.array([lag for lag in lags if lag <= limit])


def theory_covariance(model, lam, steps, n0, lags):
    """Each model's C(l) (cascade.stats.theory): the dyadic model's averaged over the positions of its
    N - l pairs, a stationary model's the same at every pair."""
    return theory(lam, steps, n0, lags=lags, law=LAW, model=model).log_weight_lag_covariance


def class_theory(model, lam, steps, n0, count):
    """The lag-1 covariance of each class k mod CLASSES over the pairs the measurement takes: the dyadic
    model's pair (k, k + 1) shares the factor of each step whose blocks of 2^m values (m = 1 .. n - 1)
    hold both; a stationary model's is C(1) in every class."""
    if model != MODELS[0]:
        return np.full(CLASSES, theory_covariance(model, lam, steps, n0, [1])[0])
    first = np.arange((count - 1) // CLASSES * CLASSES)
    shared = sum(((first >> m) == ((first + 1) >> m)).astype(float) for m in range(1, steps))
    return lam * lam / steps * shared.reshape(-1, CLASSES).mean(axis=0)


def draw(options, figure):
    lam, steps, n0 = options.lam, options.step_number, options.n0
    seeds = range(options.seed, options.seed + options.series)
    class_axis, lag_axis = figure.subplots(1, 2)
    lags = lags_to(1 << steps)
    smooth = np.unique(np.geomspace(1, 1 << steps, 200).round().astype(int))
    for model, colour in zip(MODELS, COLOURS):
        log_w = log_weights(model, lam, steps, n0, seeds)
        by_class, error = class_covariances(log_w)
        class_axis.errorbar(np.arange(CLASSES), by_class, yerr=error, fmt="o-", color=colour, markersize=4,
                            linewidth=1, capsize=2, label=f"{model}, measured")
        class_axis.plot(np.arange(CLASSES), class_theory(model, lam, steps, n0, log_w.shape[1]), "--", color=colour,
                        linewidth=1, label=f"{model}, theory")
        covariance, error = estimate(np.array([lag_products(log_w, lag).mean(axis=1) for lag in lags]).T)
        lag_axis.errorbar(np.log(lags), covariance, yerr=error, fmt="o", color=colour, markersize=4,
                          capsize=2, label=f"{model}, measured")
        lag_axis.plot(np.log(smooth), theory_covariance(model, lam, steps, n0, smooth), color=colour, linewidth=1,
                      label=f"{model}, theory")
    class_axis.set_xlabel(f"k mod {CLASSES}")
    class_axis.set_ylabel("Cov(log w_k, log w_(k+1))")
    class_axis.set_title("lag-1 covariance by position", fontsize=10)
    class_axis.legend(fontsize=8)
    lag_axis.set_xlabel("ln ℓ")
    lag_axis.set_ylabel("C(ℓ) = Cov(log w_k, log w_(k+ℓ))")
    lag_axis.set_title(f"covariance against the lag, up to L = 2^{steps}", fontsize=10)
    lag_axis.legend(fontsize=7)
    figure.suptitle(f"cascade.generate({lam:g}, {steps}, {n0}, seed, generator=\"philox\", law=\"{LAW}\", "
                    f"model=..., weights=True): {options.series} seeds a model", fontsize=10)


def main(words):
    plt.rcParams.update({"font.size": 10})
    figure = plt.figure(figsize=(11, 4.5), layout="constrained")
    return figure_tool.run(TOOL, words, make_parser, check_options, draw, figure, dpi=80)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
