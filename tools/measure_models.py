#!/usr/bin/env python3
"""The estimators and the check under each model of the core (docs/models-coverage.md), over
philox seeds 1..S of each model's series (its law: the first of cascade.laws() the core takes
under it, and logpoisson beside the cone):

    coverage  how often the 95% intervals of estimate_lambda, lag_covariance at lags 1, 32
              and 1024, and structure_functions (S_4(8) of the walk, S_2(8) of |x|) hold the
              truth (lambda, or the model's exact theory), 64 × 2^10, lambda 0.5 and 1.5
    false     the share of correct series that the check under their own model fails
    power     the share of one model's series that the check under another model fails,
              64 × 2^10, lambda 1.5 (the model checked against named second)

Each table is one --table; seeds from --first-seed; --model keeps one model's lines (power:
the pairs both of whose models are kept)."""
import argparse

import measurement

import numpy as np  # noqa: E402  (measurement checks for it and puts the package on the path)

import cascade  # noqa: E402
from cascade.stats import _check, estimate_lambda, lag_covariance, simulate, structure_functions, theory  # noqa: E402
from cascade.stats._models import takes  # noqa: E402

LAMBDAS = (0.5, 1.5)
COVERAGE_SHAPE = (10, 64)
FALSE_SHAPES = [(10, 64), (16, 1)]
POWER_LAMBDA = 1.5
LAGS = (1, 32, 1024)
SCALE = 8
COLUMNS = ["λ", *(f"C({lag})" for lag in LAGS), f"S_4({SCALE}) walk", f"S_2({SCALE}) |x|"]
BATCH_VALUES = 1 << 22


def model_laws(models=None):
    """(model, law) of every model (of `models`) under its first law, and the cone's logpoisson beside
    the dyadic's."""
    pairs = [(model, next(law for law in cascade.laws() if takes(model, law))) for model in cascade.models()]
    pairs += [("dyadic", "logpoisson")] if ("dyadic", "logpoisson") not in pairs else []
    return [pair for pair in pairs if models is None or pair[0] in models]


def series(lam, steps, n0, seed, law, model):
    return simulate.simulate(lam, steps, n0, seed, law, model)


def coverage_row(model, law, lam, seeds):
    steps, n0 = COVERAGE_SHAPE
    exact = theory(lam, steps, n0, lags=list(LAGS), law=law, model=model)
    truths = np.concatenate([[lam], exact.lag_covariance, exact.structure_function([4.0], [SCALE], "walk")[0],
                             exact.structure_function([2.0], [SCALE], "abs")[0]])
    held = np.zeros(truths.size)
    for seed in seeds:
        x = series(lam, steps, n0, seed, law, model)
        fit = estimate_lambda(x, steps, n0, law=law, model=model)
        parts = [lag_covariance(x, steps, n0, list(LAGS), lam=lam, law=law, model=model),
                 structure_functions(x, steps, n0, [4.0], [SCALE], of="walk", lam=lam, law=law, model=model),
                 structure_functions(x, steps, n0, [2.0], [SCALE], of="abs", lam=lam, law=law, model=model)]
        low = np.concatenate([[fit.low]] + [np.ravel(part.low) for part in parts])
        high = np.concatenate([[fit.high]] + [np.ravel(part.high) for part in parts])
        held += (low <= truths) & (truths <= high)
    return [measurement.share(int(count), len(seeds)) for count in held]


def failures(lam, steps, n0, made, judged, seeds):
    """How many series of (model, law) `made` the check under `judged` fails."""
    judge = _check.judge(lam, steps, n0, law=judged[1], model=judged[0])
    return measurement.failing(judge, lambda seed: series(lam, steps, n0, seed, made[1], made[0]), seeds,
                               n0 << steps, BATCH_VALUES)


def coverage_lines(seeds, models):
    for model, law in model_laws(models):
        for lam in LAMBDAS:
            yield [model, law, f"{lam:g}"] + coverage_row(model, law, lam, seeds)


def false_lines(seeds, models):
    for model, law in model_laws(models):
        for steps, n0 in FALSE_SHAPES:
            yield [model, law, measurement.shape_name(steps, n0)] + [
                measurement.share(failures(lam, steps, n0, (model, law), (model, law), seeds), len(seeds))
                for lam in LAMBDAS]


def power_lines(seeds, models):
    steps, n0 = COVERAGE_SHAPE
    pairs = model_laws(models)
    for made in pairs:
        for judged in pairs:
            if made != judged and made[1] == judged[1] and "dyadic" in (made[0], judged[0]):
                failed = failures(POWER_LAMBDA, steps, n0, made, judged, seeds)
                yield [f"{made[0]} ({made[1]})", judged[0], measurement.share(failed, len(seeds))]


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__, allow_abbrev=False,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--table", choices=("coverage", "false", "power"), required=True)
    parser.add_argument("--seeds", type=int, default=200, help="series per line (default: %(default)s)")
    parser.add_argument("--first-seed", type=int, default=1, help="the first seed (default: %(default)s)")
    parser.add_argument("--model", dest="models", action="append", default=None,
                        help="only this model's lines (may repeat; default: every model)")
    options = parser.parse_args()
    seeds = range(options.first_seed, options.first_seed + options.seeds)
    if options.table == "coverage":
        measurement.print_table(["model", "law", "λ", "estimate_lambda"] + COLUMNS[1:], coverage_lines(seeds, options.models))
    elif options.table == "false":
        measurement.print_table(["model", "law", "shape"] + [f"λ = {lam:g}" for lam in LAMBDAS], false_lines(seeds, options.models))
    else:
        measurement.print_table(["series of", "checked as",
                                 f"fails, {measurement.shape_name(*COVERAGE_SHAPE)}, λ {POWER_LAMBDA:g}"],
                                power_lines(seeds, options.models))
