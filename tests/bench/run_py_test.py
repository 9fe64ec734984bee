"""bench/run.py's queueing figures from a real Google Benchmark run: every benchmark has its
time whether it ran once (no aggregates at all) or several times (the median, not the mean).

Fault: with --repetitions 1 the queueing table came out empty, since only "median" aggregates
were read and one repetition makes none.

    run_py_test.py BENCH_DIR BUILD_DIR   (BUILD_DIR/bench/vantrel-bench-queue is the stand-in)
"""
import argparse
import json
import os
import sys
import tempfile
import unittest

BENCH_DIR, BUILD_DIR = sys.argv[1], sys.argv[2]
sys.path.insert(0, BENCH_DIR)
import run  # noqa: E402  (bench/run.py)


class QueueMedians(unittest.TestCase):
    def queue(self, repetitions):
        args = argparse.Namespace(build=BUILD_DIR, repetitions=repetitions, min_time=0.01)
        with tempfile.TemporaryDirectory() as out:
            medians = run.run_queue(args, out)
            with open(os.path.join(out, "queue.json")) as file:
                data = json.load(file)
        return medians, data["benchmarks"]

    def test_every_benchmark_has_its_time(self):
        names = {"BM_floor_quad", "BM_draw_quad/stubbed:1", "BM_draw_quad/stubbed:0"}
        for repetitions in (1, 3):
            with self.subTest(repetitions=repetitions):
                medians, benchmarks = self.queue(repetitions)
                self.assertEqual(set(medians), names)
                for name in names:
                    self.assertGreater(medians[name], 0.0, name)
                if repetitions == 1:
                    runs = {b["run_name"]: b["cpu_time"] for b in benchmarks}
                    self.assertEqual(medians, runs)
                else:
                    wanted = {b["run_name"]: b["cpu_time"] for b in benchmarks
                              if b.get("aggregate_name") == "median"}
                    self.assertEqual(medians, wanted)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
