"""The cascade model the estimators and the theory are taken under (model=), refused as
cascade.generate refuses it: by the core's table of models, in its words."""


def checked_model(model, law=None):
    """`model` if the core's table names it (and takes `law` under it, a Law or a name, when
    given); the TypeError or ValueError of generate otherwise."""
    from cascade import _native  # the package's compiled module, loaded with the package

    if law is None and isinstance(model, str) and model in _native.models():
        return model  # the name alone: not every model takes the default law
    # The philox stream draws every law and model the core has.
    _native.check_run(0.0, 1, 1, 0, "philox", None if law is None else getattr(law, "text", law), model)
    return model


def takes(model, law):
    """Whether the core makes series of `model` under `law` (a Law or a name)."""
    try:
        checked_model(model, law)
    except ValueError:
        return False
    return True


def laws_of(model, names):
    """Those of the laws `names` that the core takes under `model`, in their order."""
    return [name for name in names if takes(model, name)]


def refuse_without_boxes(estimator, model, why):
    """The one-line ValueError of an estimator whose construction reads the dyadic model's boxes."""
    from . import _model_theory

    if not _model_theory.of(model).DYADIC_BOXES:
        raise ValueError(f"{estimator} cannot read a series of the {model} model: {why}")
