#!/usr/bin/env python3
"""Runs the benchmarks and prints each stage against its floor, measured in the same run.

Usage: python3 bench/report.py [BUILD_DIR] [--runs N]

1. tvlbench: median of each stage and its ratio to RawInflate of the same log.
2. tvldump --format=tsv of the 4096-entry log against a minimal inflate program, alternating runs.
3. Viewer start-up to first paint and quit against a bare Qt window, offscreen, alternating runs;
   peak resident memory of each and of the viewer with the 4096-entry log loaded.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

TARGETS = {"LoadLog": 1.10, "DescribeAll": 0.25, "FillList": 0.6}


def run_timed(cmd, env=None):
    """Wall time in seconds and peak RSS in KiB of one run."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{cmd[0]} failed with {status}")
    return elapsed, usage.ru_maxrss


def alternate(a, b, runs, env=None, warmup=3):
    for _ in range(warmup):
        run_timed(a, env)
        run_timed(b, env)
    ta, tb, ma, mb = [], [], [], []
    for _ in range(runs):
        t, m = run_timed(a, env)
        ta.append(t)
        ma.append(m)
        t, m = run_timed(b, env)
        tb.append(t)
        mb.append(m)
    return statistics.median(ta), statistics.median(tb), statistics.median(ma), statistics.median(mb)


def main():
    args = sys.argv[1:]
    runs = 30
    if "--runs" in args:
        i = args.index("--runs")
        runs = int(args[i + 1])
        del args[i:i + 2]
    build = args[0] if args else "build"
    bench = os.path.join(build, "bench")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp())

    out = subprocess.run([os.path.join(bench, "tvlbench"), "--benchmark_format=json",
                          "--benchmark_repetitions=7", "--benchmark_report_aggregates_only=true",
                          "--benchmark_min_time=0.2"],
                         check=True, capture_output=True, text=True, env=env).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            stage, n = b["run_name"].split("/")
            medians[(stage, int(n))] = b["real_time"]  # microseconds
    print("Stage medians (microseconds) and ratio to RawInflate of the same log")
    print(f"{'stage':<12} {'entries':>7} {'median':>10} {'ratio':>7}  target")
    for stage in ["RawInflate", "LoadLog", "DescribeAll", "FillList", "Repaint", "OpenToPaint"]:
        for n in (0, 1, 512, 4096):
            m = medians[(stage, n)]
            ratio = m / medians[("RawInflate", n)]
            target = f"<= {TARGETS[stage]:.2f}" if stage in TARGETS and n == 4096 else ""
            print(f"{stage:<12} {n:>7} {m:>10.1f} {ratio:>7.2f}  {target}")
    rebuild = medians[("FillList", 4096)] - medians[("Repaint", 4096)]
    print(f"FillList without its repaint (4096): {rebuild:.1f} us, ratio "
          f"{rebuild / medians[('RawInflate', 4096)]:.2f}")

    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "log4096.TVL")
        subprocess.run([os.path.join(bench, "tvl_make_bench_log"), "4096", log], check=True)
        dump = [os.path.join(build, "dump", "tvldump"), "--format=tsv", log]
        floor = [os.path.join(bench, "tvl_mininflate"), log]
        td, tf, md, mf = alternate(dump, floor, runs, env)
        print()
        print(f"tvldump --format=tsv (4096): {td * 1000:.2f} ms, minimal inflate {tf * 1000:.2f} ms, "
              f"ratio {td / tf:.2f} (target <= 1.50); peak RSS {md / 1024:.1f} / {mf / 1024:.1f} MiB")

        viewer = [os.path.join(bench, "tvlview_firstpaint")]
        bare = [os.path.join(bench, "tvl_barewindow")]
        tv, tb, mv, mb = alternate(viewer, bare, runs, env)
        print(f"start-up to first paint: viewer {tv * 1000:.1f} ms, bare Qt window {tb * 1000:.1f} ms, "
              f"ratio {tv / tb:.2f} (target <= 1.10)")
        loaded = []
        for _ in range(max(5, runs // 3)):
            loaded.append(run_timed(viewer, dict(env, TVL_BENCH_OPEN=log))[1])
        ml = statistics.median(loaded)
        print(f"peak RSS: viewer {mv / 1024:.1f} MiB, bare {mb / 1024:.1f} MiB, viewer with 4096 entries "
              f"{ml / 1024:.1f} MiB, difference {(ml - mb) / 1024:.1f} MiB (target <= 10)")


if __name__ == "__main__":
    main()
