#!/usr/bin/python3
"""The scaling curve of docs/performance.md: render_bench's JSON (with
--benchmark_repetitions and the "min" statistic) in, a PNG of speed-up
against threads per frame out, one line per scene, the 0.7 x threads target
dashed. Debian's python3-matplotlib: run with /usr/bin/python3.

    scripts/plot-scaling.py build/bench/results/render_threads.json docs/performance-scaling.png
"""
import json
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: plot-scaling.py RENDER_BENCH.json OUT.png")
    with open(sys.argv[1]) as f:
        runs = json.load(f)["benchmarks"]
    times = {}  # scene -> {threads: ms}
    for run in runs:
        if run.get("aggregate_name") != "min":
            continue
        # BM_Render/Heavy2160p/threads:8/real_time_min
        parts = run["run_name"].split("/")
        scene, threads = parts[1], int(parts[2].split(":")[1])
        times.setdefault(scene, {})[threads] = run["real_time"]
    if not times:
        sys.exit("no 'min' aggregates in %s: run with --benchmark_repetitions" % sys.argv[1])
    fig, ax = plt.subplots(figsize=(6.4, 4.2), dpi=120)
    top = 1
    for scene in sorted(times):
        points = sorted(times[scene].items())
        one = times[scene].get(1)
        if one is None:
            continue
        xs = [t for t, _ in points]
        ax.plot(xs, [one / ms for _, ms in points], marker="o", label="%s (%.1f ms on 1)" % (scene, one))
        top = max(top, max(xs))
    ideal = list(range(1, top + 1))
    ax.plot(ideal, ideal, color="grey", linewidth=0.8, label="ideal")
    ax.plot(ideal, [0.7 * t for t in ideal], color="grey", linestyle="--", linewidth=0.8, label="0.7 x threads")
    ax.set_xlabel("threads per frame")
    ax.set_ylabel("speed-up over one thread")
    ax.set_xticks(ideal)
    ax.grid(alpha=0.3)
    ax.legend(fontsize="small")
    ax.set_title("One frame on several threads (render_bench, fastest run)")
    fig.tight_layout()
    fig.savefig(sys.argv[2])


if __name__ == "__main__":
    main()
