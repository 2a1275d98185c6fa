#!/usr/bin/env python3
"""Runs the benchmarks and prints each figure against its floor and its goal, measured in one run.

Usage: python3 bench/report.py [BUILD_DIR] [--runs N] [--win BUILD_WIN]

1. tvlbench: median of each stage and its ratio to RawInflate of the same log (the file read and
   inflated in-process).
2. The list against Qt's floor (a bare view over prepared strings) and against the stock ways:
   FillList with its first paint, and scrolling page by page through all rows. The figures meant
   to be compared are taken one right after the other in every iteration (a shared machine changes
   speed from one second to the next); what holds still is the median of their ratios. The first
   rebuild of a process is measured apart, in fresh processes.
3. The fleet path: tvldump over 1,000 copies of the 4096-entry log in one call, TSV and JSON, per
   log against the in-process RawInflate; and --jobs on all cores against one job.
4. Start-up of the viewer against two floors: a bare Qt window that shows no text, and the same
   with the viewer's texts (a menu bar "Datei", the three column captions). Both stages, the first
   paint and idle, come from the same run of each start; medians of alternated starts. Peak memory.
5. The Windows viewer under Wine against a bare Win32 program of the same controls (tvlwinbench.exe,
   run by bench/wine_bench.sh): start-up to the list's first paint, and opening the 4096-entry log
   until nothing is left to draw against the bare virtual list given the same rows; each program
   times itself. Run when the Windows build (--win BUILD_WIN, default build-win) and wine64 are there;
   said so when they are not.

Every goal is printed as "R  goal <= G: met|not met".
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


def probe(cmd, env):
    """One start of a program built with the start-up probe: the values it prints ("paint NS idle
    NS" or "open NS"), the stages as milliseconds since the start, and its peak RSS in KiB."""
    start = time.monotonic_ns()  # CLOCK_MONOTONIC, as the probe's
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    out = proc.stdout.read().split()
    _, status, usage = os.wait4(proc.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{cmd[0]} failed with {status}")
    values = dict(zip(out[0::2], (int(v) for v in out[1::2])))
    stages = {k: (v - start) / 1e6 if k in ("paint", "idle") else v / 1e6 for k, v in values.items()}
    return stages, usage.ru_maxrss


def verdict(value, goal):
    return f"goal <= {goal:.2f}: {'met' if value <= goal else 'not met'}"


def main():
    args = sys.argv[1:]
    runs = 30
    if "--runs" in args:
        i = args.index("--runs")
        runs = int(args[i + 1])
        del args[i:i + 2]
    win = "build-win"
    if "--win" in args:
        i = args.index("--win")
        win = args[i + 1]
        del args[i:i + 2]
    build = args[0] if args else "build"
    bench = os.path.join(build, "bench")
    tvldump = os.path.join(build, "dump", "tvldump")
    if not os.access(os.path.join(bench, "tvlbench"), os.X_OK):
        sys.exit(f"report.py: no benchmarks in {build}: build them first "
                 f"(cmake -S . -B {build} -DCMAKE_BUILD_TYPE=Release -DTVL_BUILD_BENCH=ON && cmake --build {build})")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env.setdefault("XDG_RUNTIME_DIR", tempfile.mkdtemp())

    out = subprocess.run([os.path.join(bench, "tvlbench"), "--benchmark_format=json",
                          "--benchmark_repetitions=9", "--benchmark_report_aggregates_only=true",
                          "--benchmark_min_time=0.2"],
                         check=True, capture_output=True, text=True, env=env).stdout
    medians = {}
    counters = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name = b["run_name"].split("/")
            medians[(name[0], int(name[1]))] = b["real_time"]  # microseconds
            counters[name[0]] = {k: v for k, v in b.items() if isinstance(v, float)}
    raw = medians[("RawInflate", 4096)]
    print("1. Stages (microseconds) and ratio to RawInflate of the same log")
    print(f"{'stage':<12} {'entries':>7} {'median':>10} {'ratio':>7}")
    for stage in ["RawInflate", "LoadLog", "DescribeAll", "FillList", "Repaint", "OpenToPaint"]:
        for n in (0, 1, 512, 4096):
            m = medians[(stage, n)]
            ratio = m / medians[("RawInflate", n)]
            goal = f"  {verdict(ratio, GOALS[stage])}" if stage in GOALS and n == 4096 else ""
            print(f"{stage:<12} {n:>7} {m:>10.1f} {ratio:>7.2f}{goal}")

    paired = counters["ListAgainstFloors"]
    print()
    print("2. The list, 4096 rows")
    print("fill (or reset) and first paint, each alone (microseconds):")
    for name in ("FloorTreeView", "FloorTableView", "StockTreeWidget", "StockTableWidget", "StockItemModel",
                 "FillList"):
        print(f"  {name:<17} {medians[(name, 4096)]:>8.1f}")
    print("one right after the other in each iteration (microseconds, medians):")
    for name in ("FillList", "FloorTreeView", "FloorTableView", "StockTreeWidget"):
        print(f"  {name:<17} {paired[name + '_us']:>8.1f}")
    to_floor = paired["FillList_to_FloorTreeView"]
    to_stock = paired["FillList_to_StockTreeWidget"]
    print(f"FillList / Qt's floor (QTreeView, the same view class): {to_floor:.2f}  {verdict(to_floor, 1.05)}")
    print(f"FillList / fastest stock way (QTreeWidget): {to_stock:.2f}  {verdict(to_stock, 0.42)}")
    scroll = counters["ScrollAgainstFloor"]
    print(f"scrolling a page at a time through all rows ({scroll['pages']:.0f} pages): "
          f"{scroll['ListPage_us']:.1f} us a page, the bare QTreeView {scroll['FloorTreeViewPage_us']:.1f} us")
    print(f"scroll / Qt's floor: {scroll['List_to_FloorTreeView']:.2f}  "
          f"{verdict(scroll['List_to_FloorTreeView'], 1.0)}")
    print(f"the paint alone (Repaint): {medians[('Repaint', 4096)]:.1f}; the rebuild without it: "
          f"{medians[('FillList', 4096)] - medians[('Repaint', 4096)]:.1f}")

    with tempfile.TemporaryDirectory() as tmp:
        logs = os.path.join(tmp, "logs")
        os.mkdir(logs)
        first = os.path.join(logs, "log0000.TVL")
        subprocess.run([os.path.join(bench, "tvl_make_bench_log"), "4096", first], check=True)
        files = [first]
        for i in range(1, FLEET_LOGS):
            files.append(os.path.join(logs, f"log{i:04}.TVL"))
            shutil.copyfile(first, files[-1])

        viewer = [os.path.join(bench, "tvlview_firstpaint")]
        opens = [probe(viewer, dict(env, TVL_BENCH_OPEN=first)) for _ in range(max(5, runs // 3))]
        first_open = statistics.median(stages["open"] for stages, _ in opens)
        loaded = statistics.median(rss for _, rss in opens)
        print(f"the first open of a process (fresh processes, load, rebuild and paint): {first_open * 1000:.0f} us; "
              f"a later open (OpenToPaint): {medians[('OpenToPaint', 4096)]:.0f} us")

        print()
        print(f"3. The fleet path: tvldump over {FLEET_LOGS} copies of the 4096-entry log in one call")
        fleet_runs = max(3, runs // 6)
        for fmt in ("tsv", "json"):
            (t,), _ = alternate([([tvldump, f"--format={fmt}"] + files, env)], fleet_runs, warmup=1)
            per = t / FLEET_LOGS * 1e6
            print(f"--format={fmt}: {per / 1000:.2f} ms per log, ratio to RawInflate {per / raw:.2f}  "
                  f"{verdict(per / raw, 1.25)}")
        listing = os.path.join(tmp, "list")
        with open(listing, "w") as f:
            f.write("".join(name + "\n" for name in files))
        cores = os.cpu_count()
        jobs = [tvldump, "--format=json", f"--jobs={cores}", f"--files-from={listing}"]
        one = [tvldump, "--format=json", "--jobs=1", f"--files-from={listing}"]
        # The two sides one right after the other, and the median of their ratios: a neighbour busy
        # for a few seconds moves a single pair, not the median.
        run_timed(jobs, env)
        run_timed(one, env)
        pairs = []
        for _ in range(2 * fleet_runs):
            tp_i, _ = run_timed(jobs, env)
            t1_i, _ = run_timed(one, env)
            pairs.append((tp_i, t1_i))
        tp = statistics.median(p[0] for p in pairs)
        t1 = statistics.median(p[1] for p in pairs)
        speedup = statistics.median(p[1] / p[0] for p in pairs)
        print(f"--jobs={cores} (the README's recipe): {FLEET_LOGS / tp:.0f} logs per second, "
              f"{FLEET_LOGS / t1:.0f} with one job; speed-up (median of {len(pairs)} paired ratios) {speedup:.2f}  "
              f"goal >= 1.80: {'met' if speedup >= 1.80 else 'not met'}")
        print()
        print(f"4. Start-up against two floors, offscreen, medians of {runs} alternated starts (ms)")
        bare = [os.path.join(bench, "tvl_barewindow")]
        programs = {"viewer": (viewer, env), "text floor": (bare, dict(env, TVL_TEXT_FLOOR="1")),
                    "bare window": (bare, env)}
        results = {name: [] for name in programs}
        for i in range(3 + runs):
            for name, (cmd, e) in programs.items():
                r = probe(cmd, e)
                if i >= 3:  # the first starts warm the caches
                    results[name].append(r)
        med = {name: {stage: statistics.median(s[stage] for s, _ in rs) for stage in ("paint", "idle")}
               for name, rs in results.items()}
        rss = {name: statistics.median(m for _, m in rs) for name, rs in results.items()}
        print(f"{'':<12} {'first paint':>11} {'idle':>8}")
        for name in programs:
            print(f"{name:<12} {med[name]['paint']:>11.1f} {med[name]['idle']:>8.1f}")
        for stage, goal in (("paint", 1.10), ("idle", 1.15)):
            label = "first paint" if stage == "paint" else "idle"
            ratio = med["viewer"][stage] / med["text floor"][stage]
            bare_ratio = med["viewer"][stage] / med["bare window"][stage]
            print(f"to {label}: viewer / text floor {ratio:.2f}  {verdict(ratio, goal)}; "
                  f"viewer / bare window {bare_ratio:.2f}")
        ordered = all(s["paint"] <= s["idle"] for rs in results.values() for s, _ in rs)
        print(f"first paint before idle in every start: {'yes' if ordered else 'no'}")
        extra = (loaded - rss["bare window"]) / 1024
        print(f"peak RSS: viewer {rss['viewer'] / 1024:.1f} MiB, bare {rss['bare window'] / 1024:.1f} MiB, "
              f"viewer with 4096 entries {loaded / 1024:.1f} MiB")
        print(f"viewer with 4096 entries less the bare window: {extra:.1f} MiB  {verdict(extra, 10)}")

    windows(win, runs)


def windows(build, runs):
    """The Windows viewer under Wine against the bare Win32 program, when both are there."""
    print()
    print("5. The Windows viewer under Wine against a bare Win32 program of the same controls")
    program = os.path.join(build, "bench", "tvlwinbench.exe")
    wine = shutil.which("wine64", path=os.environ.get("PATH", "") + ":/usr/lib/wine")
    if not os.path.exists(program) or wine is None:
        print(f"not measured: needs {program} (the Windows build) and wine64")
        return
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine_bench.sh")
    out = subprocess.run(["bash", script, build, str(runs)], check=True, capture_output=True, text=True).stdout
    values = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 2:
            values[parts[0]] = float(parts[1])
    print(f"each program times itself (from the window's creation to the end of its list's first paint, or "
          f"from the open's start until nothing is left to draw); medians of {runs} alternated pairs (ms)")
    print(f"start-up to the list's first paint: viewer {values['startup_viewer_us'] / 1000:.1f}, "
          f"bare {values['startup_bare_us'] / 1000:.1f}")
    print(f"start-up viewer / bare: {values['startup_ratio']:.2f}  {verdict(values['startup_ratio'], 1.10)}")
    print(f"open of the 4096-entry log to its drawn list: viewer {values['open_viewer_us'] / 1000:.1f}, "
          f"bare virtual list {values['open_bare_us'] / 1000:.1f}")
    print(f"open viewer / bare: {values['open_ratio']:.2f}  {verdict(values['open_ratio'], 1.2)}; "
          f"drawings of the list's rows in an open: at most {values['open_paints_most']:.0f}")


if __name__ == "__main__":
    main()
