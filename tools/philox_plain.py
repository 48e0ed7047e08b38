#!/usr/bin/env python3
"""The philox stream's series, written plainly from its definition.

A second, independent statement of the stream, in pure Python (no numpy,
no compiled module), for the known answers and for anyone reimplementing
it: Philox4x32-10 keyed by the seed, the polar method on its words, and the
cascade. Its exp and log are Python's math module's, that is the C
library's; where the C library is one on which the program's own exp and
log were proven bit-identical to it (`cascade --version --verbose` tells),
the two agree to the last bit.

    tools/philox_plain.py SEED LAMBDA STEP_NUMBER N0 [START STOP] [--weights] [--law NAME[:BETA]]
                          [--model dyadic|renewal|cone]

prints values START .. STOP - 1 (default: all) one a line as float.hex, or
the weights with --weights; the factors follow the law (lognormal unless
given; binomial, microcanonical or logpoisson[:BETA]) and the model (dyadic
unless given; the stationary renewal and cone models draw their weights
sample by sample from their definition, as slowly as that reads).
"""
import math
import sys

MASK = 0xFFFFFFFF
MULTIPLIERS = (0xD2511F53, 0xCD9E8D57)
KEY_STEPS = (0x9E3779B9, 0xBB67AE85)


def philox4x32_10(counter, key):
    """The four output words of Philox4x32-10 for four counter words and two key words."""
    c0, c1, c2, c3 = counter
    k0, k1 = key
    for round_number in range(10):
        if round_number > 0:
            k0 = (k0 + KEY_STEPS[0]) & MASK
            k1 = (k1 + KEY_STEPS[1]) & MASK
        product0 = MULTIPLIERS[0] * c0
        product1 = MULTIPLIERS[1] * c2
        c0, c1, c2, c3 = ((product1 >> 32) ^ c1 ^ k0, product1 & MASK, (product0 >> 32) ^ c3 ^ k1, product0 & MASK)
    return c0, c1, c2, c3


def polar_pair(seed, generation, pair):
    """(v1, v2) of the first accepted attempt of a pair of a generation."""
    key = (seed & MASK, seed >> 32)
    attempt = 0
    while True:
        r0, r1, r2, r3 = philox4x32_10((pair & MASK, pair >> 32, attempt, generation), key)
        v1 = 2.0 * (float(((r1 << 32) | r0) >> 11) * 2.0 ** -53) - 1.0
        v2 = 2.0 * (float(((r3 << 32) | r2) >> 11) * 2.0 ** -53) - 1.0
        rsq = v1 * v1 + v2 * v2
        if rsq < 1.0 and rsq != 0.0:
            return v1, v2
        attempt += 1


def deviates(seed, generation, pair):
    """The two deviates of a pair: for child (or value) 2p and 2p + 1."""
    v1, v2 = polar_pair(seed, generation, pair)
    rsq = v1 * v1 + v2 * v2
    fac = math.sqrt(-2.0 * math.log(rsq) / rsq)
    return v1 * fac, v2 * fac


# Every law but the lognormal draws its factors from this attempt word, one
# the polar pairs never reach.
LAW_ATTEMPT = 0xFFFFFFFF


def uniforms(seed, generation, pair):
    """(u1, u2) in [0, 1) of a pair's one draw for the laws beyond the lognormal."""
    r0, r1, r2, r3 = philox4x32_10((pair & MASK, pair >> 32, LAW_ATTEMPT, generation), (seed & MASK, seed >> 32))
    return float(((r1 << 32) | r0) >> 11) * 2.0 ** -53, float(((r3 << 32) | r2) >> 11) * 2.0 ** -53


def law_factor(law, beta, sigma, seed, generation, child):
    """W of one child under a law beyond the lognormal, as its definition draws it."""
    u1, u2 = uniforms(seed, generation, child >> 1)
    if law == "microcanonical":
        # The siblings' signs are opposite: the second child's e is the first's, negated.
        first_up = u1 < 0.5
        return law_of_uniform("binomial", beta, sigma, 0.0 if first_up == (child & 1 == 0) else 0.5)
    return law_of_uniform(law, beta, sigma, (u1, u2)[child & 1])


def dyadic_weight(seed, sigma, step_number, name, beta, index):
    """w of one value: its ancestors' factors, the first generation's first."""
    s2 = sigma * sigma
    weight = 1.0
    for generation in range(step_number):
        child = index >> (step_number - generation - 1)
        if name == "lognormal":
            z = deviates(seed, generation, child >> 1)[child & 1]
            weight = math.exp(sigma * z - s2) * weight
        else:
            weight = law_factor(name, beta, sigma, seed, generation, child) * weight
    return weight


def model_word(seed, tag, cell, draw):
    """(m1, m2) of a stationary model's word: the cell modulo 2^64 in c0 and c1."""
    c = cell % (1 << 64)
    r0, r1, r2, r3 = philox4x32_10((c & MASK, c >> 32, draw, tag), (seed & MASK, seed >> 32))
    return ((r1 << 32) | r0) >> 11, ((r3 << 32) | r2) >> 11


def poisson_count(mean, u):
    """The count of u by inversion, as the logpoisson law draws K."""
    p = math.exp(-mean)
    f = p
    k = 0
    while u >= f:
        grown_p = p * mean / (k + 1)
        if f + grown_p == f:
            break
        k += 1
        p = grown_p
        f = f + p
    return k


def renewal_factor(seed, sigma, name, beta, level, cell, point, u2):
    """The factor of point `point` of a renewal level's cell."""
    if name != "lognormal":
        return law_of_uniform(name, beta, sigma, u2)
    attempt = 0
    while True:
        m1, m2 = model_word(seed, 65536 + level, cell, 65536 * (attempt + 1) + point)
        v1 = 2.0 * (float(m1) * 2.0 ** -53) - 1.0
        v2 = 2.0 * (float(m2) * 2.0 ** -53) - 1.0
        rsq = v1 * v1 + v2 * v2
        if rsq < 1.0 and rsq != 0.0:
            z = v1 * math.sqrt(-2.0 * math.log(rsq) / rsq)
            return math.exp(sigma * z - sigma * sigma)
        attempt += 1


def law_of_uniform(name, beta, sigma, u):
    """W of one uniform under the binomial or logpoisson law."""
    if name == "binomial":
        c = -0.5 * math.log(0.5 * (math.exp(2.0 * sigma) + math.exp(-2.0 * sigma)))
        return math.exp(c + sigma) if u < 0.5 else math.exp(c - sigma)
    lb = math.log(beta)
    mu = sigma * sigma / (lb * lb)
    c = 0.5 * mu * (1.0 - beta * beta)
    return math.exp(c + poisson_count(mu, u) * lb)


def renewal_weight(seed, sigma, step_number, name, beta, index):
    """w_k: each level's latest point at or before k, the coarsest level's factor first."""
    weight = None
    for level in range(step_number, 0, -1):
        cell = index >> level
        latest = None
        while latest is None:
            count = poisson_count(1.0, float(model_word(seed, 65536 + level, cell, 0)[0]) * 2.0 ** -53)
            for point in range(count):
                m1, m2 = model_word(seed, 65536 + level, cell, 1 + point)
                if m1 <= (index - (cell << level)) << (53 - level):
                    if latest is None or (m1, point) > latest[:2]:
                        latest = (m1, point, m2)
            if latest is None:
                cell -= 1
        f = renewal_factor(seed, sigma, name, beta, level, cell, latest[1], float(latest[2]) * 2.0 ** -53)
        weight = f if weight is None else f * weight
    return weight


def cone_weight(seed, sigma, step_number, beta, index):
    """w_k = exp(C + K lb), K the points of every band covering k."""
    lb = math.log(beta)
    mu = sigma * sigma / (lb * lb)
    c = 0.5 * mu * (1.0 - beta * beta)
    nu = mu / (2.0 * math.log(2.0))
    covering = 0
    for band in range(step_number):
        # A point reaches less than a cell beyond its own (h < 2^b): cells
        # further away are looked at too, so that nothing here leans on it.
        for cell in range((index >> band) - 4, (index >> band) + 4):
            count = poisson_count(nu, float(model_word(seed, 131072 + band, cell, 0)[0]) * 2.0 ** -53)
            for point in range(count):
                m1, m2 = model_word(seed, 131072 + band, cell, 1 + point)
                a = float(m1) * 2.0 ** -53 * 2.0 ** band
                h = 2.0 ** (band - 1) / (1.0 - 0.5 * (float(m2) * 2.0 ** -53))
                if math.ceil(a - h) <= index - (cell << band) <= math.floor(a + h):
                    covering += 1
    return math.exp(float(step_number) * c + float(covering) * lb)


def series(seed, lam, step_number, n0, start=None, stop=None, law="lognormal", model="dyadic"):
    """(values, weights) of [start, stop), each value made from its own draws."""
    count = n0 << step_number
    start = 0 if start is None else start
    stop = count if stop is None else stop
    sigma = math.sqrt(lam * lam / step_number)
    name, _, parameter = law.partition(":")
    beta = float(parameter) if parameter else 2.0 / 3.0
    values, weights = [], []
    for index in range(start, stop):
        if model == "renewal":
            weight = renewal_weight(seed, sigma, step_number, name, beta, index)
        elif model == "cone":
            weight = cone_weight(seed, sigma, step_number, beta, index)
        else:
            weight = dyadic_weight(seed, sigma, step_number, name, beta, index)
        weights.append(weight)
        values.append(deviates(seed, step_number, index >> 1)[index & 1] * weight)
    return values, weights


def main(words):
    weights_wanted = "--weights" in words
    words = [w for w in words if w != "--weights"]
    law, model = "lognormal", "dyadic"
    if "--law" in words and words.index("--law") + 1 < len(words):
        at = words.index("--law")
        law = words[at + 1]
        words = words[:at] + words[at + 2:]
    if "--model" in words and words.index("--model") + 1 < len(words):
        at = words.index("--model")
        model = words[at + 1]
        words = words[:at] + words[at + 2:]
    if len(words) not in (4, 6):
        sys.stderr.write(__doc__)
        return 2
    seed, lam, step_number, n0 = int(words[0]), float(words[1]), int(words[2]), int(words[3])
    bounds = (int(words[4]), int(words[5])) if len(words) == 6 else (None, None)
    values, weights = series(seed, lam, step_number, n0, *bounds, law=law, model=model)
    for value in weights if weights_wanted else values:
        print(value.hex())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
