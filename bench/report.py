#!/usr/bin/env python3
"""Runs the benchmarks and prints each figure against its floor and its goal, measured in one run.

Usage: python3 bench/report.py [BUILD_DIR] [--runs N]

1. tvlbench: median of each stage and its ratio to RawInflate of the same log (the file read and
   inflated in-process).
2. The list against Qt's floor (a bare view over prepared strings) and against the stock ways.
3. The fleet path: tvldump over 1,000 copies of the 4096-entry log in one call, TSV and JSON, per
   log against the in-process RawInflate; and the README's xargs recipe on all cores.
4. Start-up of the viewer against a bare Qt window, to first paint and to idle, medians of
   alternated starts; peak memory.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GOALS = {"LoadLog": 1.10, "DescribeAll": 0.25}
FLEET_LOGS = 1000


def run_timed(cmd, env=None, stdout=subprocess.DEVNULL):
    """Wall time in seconds and peak RSS in KiB of one run."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=stdout, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{cmd[0]} failed with {status}")
    return elapsed, usage.ru_maxrss


def alternate(commands, runs, warmup=3):
    """Runs the (cmd, env) pairs in turn, runs times; medians of time and peak RSS of each."""
    for _ in range(warmup):
        for cmd, env in commands:
            run_timed(cmd, env)
    times = [[] for _ in commands]
    rss = [[] for _ in commands]
    for _ in range(runs):
        for i, (cmd, env) in enumerate(commands):
            t, m = run_timed(cmd, env)
            times[i].append(t)
            rss[i].append(m)
    return [statistics.median(t) for t in times], [statistics.median(m) for m in rss]


def verdict(value, goal):
    return f"goal <= {goal:.2f}: {'met' if value <= goal else 'not met'}"


def main():
    args = sys.argv[1:]
    runs = 30
    if "--runs" in args:
        i = args.index("--runs")
        runs = int(args[i + 1])
        del args[i:i + 2]
    build = args[0] if args else "build"
    bench = os.path.join(build, "bench")
    tvldump = os.path.join(build, "dump", "tvldump")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp())

    out = subprocess.run([os.path.join(bench, "tvlbench"), "--benchmark_format=json",
                          "--benchmark_repetitions=9", "--benchmark_report_aggregates_only=true",
                          "--benchmark_min_time=0.2"],
                         check=True, capture_output=True, text=True, env=env).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            stage, n = b["run_name"].split("/")
            medians[(stage, int(n))] = b["real_time"]  # microseconds
    raw = medians[("RawInflate", 4096)]
    print("1. Stages (microseconds) and ratio to RawInflate of the same log")
    print(f"{'stage':<12} {'entries':>7} {'median':>10} {'ratio':>7}")
    for stage in ["RawInflate", "LoadLog", "DescribeAll", "FillList", "Repaint", "OpenToPaint"]:
        for n in (0, 1, 512, 4096):
            m = medians[(stage, n)]
            ratio = m / medians[("RawInflate", n)]
            goal = f"  {verdict(ratio, GOALS[stage])}" if stage in GOALS and n == 4096 else ""
            print(f"{stage:<12} {n:>7} {m:>10.1f} {ratio:>7.2f}{goal}")

    fill = medians[("FillList", 4096)]
    floor = {v: medians[(v, 4096)] for v in ("FloorTreeView", "FloorTableView")}
    stock = {v: medians[(v, 4096)] for v in ("StockTreeWidget", "StockTableWidget", "StockItemModel")}
    fastest = min(stock, key=stock.get)
    print()
    print("2. The list, 4096 rows, fill (or reset) and first paint (microseconds)")
    for name, value in list(floor.items()) + list(stock.items()):
        print(f"{name:<17} {value:>8.1f}")
    print(f"{'FillList':<17} {fill:>8.1f}")
    print(f"FillList / Qt's floor (QTreeView, the same view class): {fill / floor['FloorTreeView']:.2f}  "
          f"{verdict(fill / floor['FloorTreeView'], 0.6)}")
    print(f"FillList / fastest stock way ({fastest}): {fill / stock[fastest]:.2f}  "
          f"{verdict(fill / stock[fastest], 0.35)}")
    print(f"the paint alone (Repaint): {medians[('Repaint', 4096)]:.1f}; the rebuild without it: "
          f"{fill - medians[('Repaint', 4096)]:.1f}")

    with tempfile.TemporaryDirectory() as tmp:
        logs = os.path.join(tmp, "logs")
        os.mkdir(logs)
        first = os.path.join(logs, "log0000.TVL")
        subprocess.run([os.path.join(bench, "tvl_make_bench_log"), "4096", first], check=True)
        files = [first]
        for i in range(1, FLEET_LOGS):
            files.append(os.path.join(logs, f"log{i:04}.TVL"))
            shutil.copyfile(first, files[-1])
        print()
        print(f"3. The fleet path: tvldump over {FLEET_LOGS} copies of the 4096-entry log in one call")
        fleet_runs = max(3, runs // 6)
        for fmt in ("tsv", "json"):
            (t,), _ = alternate([([tvldump, f"--format={fmt}"] + files, env)], fleet_runs, warmup=1)
            per = t / FLEET_LOGS * 1e6
            print(f"--format={fmt}: {per / 1000:.2f} ms per log, ratio to RawInflate {per / raw:.2f}  "
                  f"{verdict(per / raw, 1.25)}")
        recipe = (f"find {logs} -name '*.TVL' -print0 | xargs -0 -P{os.cpu_count()} -n 256 "
                  f"{tvldump} --format=json > /dev/null")
        one = (f"find {logs} -name '*.TVL' -print0 | xargs -0 -P1 -n 256 {tvldump} --format=json > /dev/null")
        (tp, t1), _ = alternate([(["bash", "-c", recipe], env), (["bash", "-c", one], env)], fleet_runs, warmup=1)
        print(f"xargs -P{os.cpu_count()} -n 256 (the README's recipe): {FLEET_LOGS / tp:.0f} logs per second, "
              f"speed-up {t1 / tp:.2f} over one process ({FLEET_LOGS / t1:.0f} logs per second)")

        print()
        print(f"4. Start-up against a bare Qt window, offscreen, medians of {runs} alternated starts")
        viewer = [os.path.join(bench, "tvlview_firstpaint")]
        bare = [os.path.join(bench, "tvl_barewindow")]
        for stage, goal in (("paint", 1.10), ("idle", 1.25)):
            staged = dict(env, TVL_PROBE_STAGE=stage)
            (tv, tb), (mv, mb) = alternate([(viewer, staged), (bare, staged)], runs)
            print(f"to {'first paint' if stage == 'paint' else 'idle'}: viewer {tv * 1000:.1f} ms, "
                  f"bare {tb * 1000:.1f} ms, ratio {tv / tb:.2f}  {verdict(tv / tb, goal)}")
        loaded = [run_timed(viewer, dict(env, TVL_BENCH_OPEN=first))[1] for _ in range(max(5, runs // 3))]
        ml = statistics.median(loaded)
        print(f"peak RSS: viewer {mv / 1024:.1f} MiB, bare {mb / 1024:.1f} MiB, viewer with 4096 entries "
              f"{ml / 1024:.1f} MiB, difference {(ml - mb) / 1024:.1f} MiB (goal <= 10)")


if __name__ == "__main__":
    main()
