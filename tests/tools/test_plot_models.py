"""tools/plot_models.py: what it measures, and its picture from small runs of every model."""
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

import tool_runs

sys.path.insert(0, tool_runs.TOOLS)
import plot_models  # noqa: E402

SMALL = ("--step-number", "5", "--n0", "2", "--series", "6")


def run_tool(*words):
    return subprocess.run([sys.executable, os.path.join(tool_runs.TOOLS, "plot_models.py"), *words],
                          capture_output=True, timeout=50)


class MeasurementTest(unittest.TestCase):
    def test_the_classes_of_a_known_pattern(self):
        # Rows of period 16 about a mean of 0: class k's lag-1 covariance is pattern[k] * pattern[k + 1].
        pattern = np.arange(16.0) - 7.5
        by_class, error = plot_models.class_covariances(np.tile(pattern, (3, 4)))
        np.testing.assert_allclose(by_class, pattern * np.roll(pattern, -1), atol=1e-12)
        np.testing.assert_allclose(error, 0.0, atol=1e-12)

    def test_two_lags_an_octave(self):
        self.assertEqual(plot_models.lags_to(16).tolist(), [1, 2, 3, 4, 6, 8, 12, 16])


class PlotModelsTest(unittest.TestCase):
    def test_draws_the_picture_and_says_where(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "models.png")
            tool_runs.assert_drew_png(self, run_tool(*SMALL, "--output", path), path)

    def test_what_cannot_be_drawn_is_one_line_and_status_2(self):
        with tempfile.TemporaryDirectory() as folder:
            cases = [(["--seed", "-1"], b"--seed must be a whole number from 0 to"),
                     (["--lambda", "nan"], b"--lambda must be a number from 0.1 to 2.0, got 'nan'"),
                     (["--step-number", "4"], b"--step-number must be a whole number from 5 to 16, got '4'"),
                     (["--series", "1"], b"--series must be a whole number from 2 to 4096, got '1'"),
                     (["--output", os.path.join(folder, "no", "models.png")], b"does not exist"),
                     (["--output", os.path.join(folder, "models.xyz")], b"unknown picture format 'xyz'")]
            for words, message in cases:
                with self.subTest(words=words):
                    tool_runs.assert_refused(self, run_tool(*SMALL, *words), message)
            self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    unittest.main()
