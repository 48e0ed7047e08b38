"""Exact S_q(l) of one cell's increments, averaged over every start t, for even whole q, under a model.

x = w g, g independent standard normals, E[W^2] = 1; the model's theory
(_model_theory) gives every joint moment of two weights at a lag, averaged over
the pairs at that lag within a cell (the same at every pair for a stationary model).

x and |x|: an increment is a g_i - b g_j with a = w_i, b = w_j (x) or |a| - |b|
(|x|), so for even q its q-th power expands by the binomial theorem into
    E[...] = sum_r C(q, r) (-1)^r m(q - r) m(r) E[w_i^(q - r) w_j^r],
m(r) = E|g|^r for |x| and E[g^r] (0 at odd r) for x. At q = 2: 2 for x,
2 - (4/pi) E[w_i w_j] for |x|.

walk: an increment over a window of l values is g times the root of the
window's energy, so E|dY|^q = E|g|^q E[(sum w^2)^(q/2)]. At q = 2 that is l
(x uncorrelated, E[x^2] = 1); at q = 4 it is 3 sum over ordered pairs (i, j)
of the window of E[w_i^2 w_j^2] (the i = j terms included: E[g^4] = 3), which
the model gives. Higher even q would need tuples of positions: left out.
"""
import math

import numpy as np

from . import _model_theory
from ._laws import parse_law
from ._theory import absolute_normal_moment

WALK_ORDERS = (2.0, 4.0)


def is_even_order(order):
    return order >= 2 and order == math.floor(order) and int(order) % 2 == 0


def exact_known(order, of):
    return order in WALK_ORDERS if of == "walk" else is_even_order(order)


def _normal_moment(r, of):
    if of == "x" and r % 2:
        return 0.0
    return float(absolute_normal_moment(r))


def _pairs_of_values(lam, step_number, order, lag, of, law, model):
    q = int(order)
    pair_moment = _model_theory.of(model).pair_moment
    return sum(math.comb(q, r) * (-1) ** r * _normal_moment(q - r, of) * _normal_moment(r, of)
               * float(pair_moment(lam, step_number, q - r, r, lag, law)[0]) for r in range(q + 1))


def _walk(lam, step_number, order, scale, law, model):
    if order == 2.0:
        return float(scale)
    return 3.0 * _model_theory.of(model).window_pair_sum(lam, step_number, scale, law)


def exact_structure_function(lam, step_number, order, scale, of, law, model="dyadic"):
    """S_q(scale) of `of` exactly, or nan where no exact value is known (see the module's docstring)."""
    if not exact_known(order, of):
        return math.nan
    law = parse_law(law)
    if of == "walk":
        return _walk(lam, step_number, order, scale, law, model)
    return _pairs_of_values(lam, step_number, order, scale, of, law, model)


def exact_table(lam, step_number, q, scales, of, law, model="dyadic"):
    """(len(q), len(scales)) of exact S_q(l), nan where unknown."""
    return np.array([[exact_structure_function(lam, step_number, float(order), int(scale), of, law, model)
                      for scale in scales] for order in q])
