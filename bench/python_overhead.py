"""The Python module's overhead over a bare in-process render at 1080p.

Times Effect.render on the plate and values of bench/rgba_render_bench.cpp
(a new array per frame, and into a reused `out`), runs that Google Benchmark
for Instance::Render of the front-end API, and prints the overhead of each.
Target: under 5 %. The two alternate for a few rounds and the best median of
each counts, so that other load on a shared machine weighs on both alike.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_overhead.py build/release/bin/rgba_render_bench

SKYFORK_BENCH_CPU=N pins both to one processor (taskset).
"""

import json
import os
import statistics
import subprocess
import sys
import time

import numpy as np

import skyfork

REPEATS = int(os.environ.get("SKYFORK_BENCH_REPEATS", "60"))
ROUNDS = int(os.environ.get("SKYFORK_BENCH_ROUNDS", "3"))


def plate(width=1920, height=1080):
    y, x = np.mgrid[0:height, 0:width]
    rgba = np.empty((height, width, 4), np.uint8)
    rgba[..., 0] = x & 255
    rgba[..., 1] = y & 255
    rgba[..., 2] = (x ^ y) & 255
    rgba[..., 3] = 255
    return rgba


def median_ms(render):
    for _ in range(5):
        render()
    times = []
    for _ in range(REPEATS):
        start = time.perf_counter()
        render()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def bare_ms(bench):
    done = subprocess.run([bench, "--benchmark_format=json", "--benchmark_repetitions=5",
                           "--benchmark_report_aggregates_only=true"], check=True, capture_output=True,
                          text=True)
    medians = {}
    for row in json.loads(done.stdout)["benchmarks"]:
        if row.get("aggregate_name") == "median":
            medians[row["run_name"].split("/")[0]] = row["real_time"]
    return medians


def main(bench):
    if cpu := os.environ.get("SKYFORK_BENCH_CPU"):
        os.sched_setaffinity(0, {int(cpu)})
    layer = plate()
    out = np.empty_like(layer)
    looks = {"BM_RgbaRenderDefaults1080p": skyfork.Effect(),
             "BM_RgbaRenderStrike1080p": skyfork.Effect(lightning_type="Strike", composite_on_original=True)}
    module = {name: {"new array": float("inf"), "into out": float("inf")} for name in looks}
    bare = {}
    for _ in range(ROUNDS):
        for name, ms in bare_ms(bench).items():
            bare[name] = min(ms, bare.get(name, float("inf")))
        for name, effect in looks.items():
            forms = {"new array": lambda: effect.render(layer), "into out": lambda: effect.render(layer, out=out)}
            for form, render in forms.items():
                module[name][form] = min(module[name][form], median_ms(render))
    worst = float("-inf")
    for name, forms in module.items():
        for form, ms in forms.items():
            overhead = (ms / bare[name] - 1) * 100
            worst = max(worst, overhead)
            print(f"{name:28s} {form:9s}  module {ms:7.2f} ms  bare {bare[name]:7.2f} ms  overhead {overhead:+5.1f} %")
    print(f"worst overhead {worst:+.1f} % (target under 5 %)")
    return 0 if worst < 5 else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
