"""Each cascade model's theory, by the name the core's table gives the model.

A model's module gives what differs between models; everything else (the
one-point law of w, the laws' cumulants) is the law's and shared. Each module has

    NAME                  the model's name in cascade.models()
    DYADIC_BOXES          whether the weights are products along a dyadic tree of boxes
                          (what log_cumulants and the check's drawn steps read)
    lag_covariance(lam, steps, count, lag, law)
                          Cov(log w_t, log w_(t+lag)) as the lag covariance averages it over
                          the count - lag pairs of a series of `count` values
    pair_moment(lam, steps, a, b, lags, law)
                          E[w_t^a w_(t+lag)^b] at each of `lags` (0 .. 2^steps - 1), averaged
                          over the pairs at that lag within one cell of 2^steps values
    window_pair_sum(lam, steps, scale, law)
                          sum over the ordered pairs (i, j) of a window of `scale` values of
                          E[w_i^2 w_j^2], averaged over the windows within one cell

Adding a model: a module with these, and its row in _MODELS.
"""
from . import cone, dyadic, renewal

_MODELS = {module.NAME: module for module in (dyadic, renewal, cone)}


def of(model):
    """The theory module of `model` (a name the core takes); ValueError for a model without one."""
    if model not in _MODELS:
        raise ValueError(f"model {model} has no theory in cascade.stats (it knows {', '.join(_MODELS)})")
    return _MODELS[model]


def names():
    return tuple(_MODELS)
