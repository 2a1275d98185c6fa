#!/usr/bin/python3
"""The Dask recipe on a cluster of two worker processes on the loopback interface:

    dask_check.py TVLDUMP MAKE_TWIN_LOGS RECIPE SCRATCH

converts a generated set of logs (damaged, empty, missing and a full one among them) and checks
that every row of every log is in the shares' files exactly once and in its log's order, and that
each status record is the one a single tvldump run writes for that log; that a rerun into the same
folder leaves the shares of that run only; that shares whose tvldump is missing or whose disk is
full fail, leaving no partial file; that a worker killed in the middle takes its tvldump with it.
Then the same against a scheduler and workers started as separate processes that speak TLS with
certificates of the test's own CA.
"""
import collections
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import time


def run_recipe(recipe, tvldump, listing, out, shares=9, wrap=()):
    """The recipe on a local cluster of two workers; wrap goes before it (a namespace, say)."""
    run = subprocess.run([*wrap, "/usr/bin/python3", recipe, "--local-workers", "2", "--shares", str(shares),
                          "--tvldump", tvldump, "--out", out, "--null", listing],
                         capture_output=True, text=True, timeout=300)
    print(run.stdout, run.stderr)
    return run


def check_shares(out, want_rows, want_status, names, shares=9):
    """The shares' files hold every reference row once and in order, and the reference's status."""
    files = sorted(glob.glob(os.path.join(out, "share-*.jsonl")))
    rows = [r for s in files if not s.endswith(".status.jsonl") for r in open(s, "rb").read().splitlines()]
    status = [r for s in files if s.endswith(".status.jsonl") for r in open(s, "rb").read().splitlines()]
    assert len(files) == 2 * shares, files
    assert not glob.glob(os.path.join(out, "*.partial")), "a share left a partial file"

    counts = collections.Counter(rows)
    assert all(n == 1 for n in counts.values()), "a row came more than once"
    assert counts == collections.Counter(want_rows), "rows differ from one tvldump run"
    # Shares are contiguous and in order: the rows of the shares one after the other are the
    # reference's, byte for byte.
    assert rows == want_rows, "rows out of order"
    assert status == want_status, "status records differ"

    records = {json.loads(r)["file"]: json.loads(r) for r in status}
    assert len(records) == len(names)
    assert records[names[-1]]["status"] == "missing"
    kinds = collections.Counter(r["status"] for r in records.values())
    assert kinds["read"] > 0 and kinds["damaged"] > 0 and kinds["missing"] == 2, kinds
    empty = [r for r in records.values() if r["status"] == "read" and r["entries"] == 0]
    assert empty, "the set holds an empty log"
    per_file = collections.Counter(json.loads(row)["file"] for row in rows)
    for r in records.values():
        assert per_file[r["file"]] == r["entries"], r
    print(f"{len(rows)} rows of {len(names)} logs, each once; {dict(kinds)}")


def check_failing_shares(recipe, tvldump, listing, scratch, want_rows, want_status):
    """Shares whose tvldump cannot be started, or whose output cannot be written (a full disk: a
    small tmpfs in a mount namespace of the check's own), fail: the recipe says so with exit
    status 1, leaves no partial file, and every share it reports done is complete."""
    none = os.path.join(scratch, "none")
    run = run_recipe(recipe, os.path.join(scratch, "no-such-tvldump"), listing, none)
    assert run.returncode == 1, f"the recipe ended with {run.returncode}"
    assert "; 9 shares failed" in run.stdout, run.stdout
    assert not glob.glob(os.path.join(none, "share-*")), "files of shares that failed"

    full = os.path.join(scratch, "full")
    os.makedirs(full)
    with open(os.path.join(scratch, "reference.rows"), "wb") as f:
        f.write(b"\n".join(want_rows))
    # A mount namespace of the check's own needs user namespaces, which a chroot or a container
    # may not allow: then this part cannot run there, and says so.
    probe = subprocess.run(["unshare", "--mount", "--map-root-user", "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        print("skipped: shares on a full disk (no mount namespace here: "
              f"{probe.stderr.strip() or probe.returncode})")
        return
    inside = subprocess.run(["unshare", "--mount", "--map-root-user", "sh", "-c",
                             'mount -t tmpfs -o size=2m tmpfs "$6" && exec "$0" "$@"', "/usr/bin/python3",
                             os.path.abspath(__file__), "--full-disk", recipe, tvldump, listing, full, scratch],
                            capture_output=True, text=True, timeout=300)
    print(inside.stdout, inside.stderr)
    assert inside.returncode == 0, "shares on a full disk"


def check_killed_worker(recipe, tvldump, listing, scratch, want_rows, want_status, names):
    """A worker killed while its tvldump runs takes that tvldump with it; Dask gives the share to
    another worker, and the run ends complete, without a partial file. The first tvldump started
    is a stand-in that waits; every later one is tvldump."""
    mark = os.path.join(scratch, "first-call")
    stand_in = os.path.join(scratch, "tvldump-stand-in")
    with open(stand_in, "w") as f:
        f.write(f"#!/bin/sh\nif mkdir '{mark}' 2>/dev/null; then echo $$ > '{mark}/pid'; exec sleep 120; fi\n"
                f"exec '{tvldump}' \"$@\"\n")
    os.chmod(stand_in, 0o755)
    out = os.path.join(scratch, "out-killed")
    recipe_run = subprocess.Popen(["/usr/bin/python3", recipe, "--local-workers", "2", "--shares", "9",
                                   "--tvldump", stand_in, "--out", out, "--null", listing],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    pid_file = os.path.join(mark, "pid")
    for _ in range(600):
        if os.path.exists(pid_file) and os.path.getsize(pid_file) > 0:
            break
        time.sleep(0.1)
    pid = int(open(pid_file).read())
    worker = int(open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[1])
    os.kill(worker, signal.SIGKILL)

    def alive(p):
        try:
            return open(f"/proc/{p}/stat").read().rsplit(")", 1)[1].split()[0] != "Z"
        except FileNotFoundError:
            return False
    for _ in range(100):
        if not alive(pid):
            break
        time.sleep(0.1)
    assert not alive(pid), "the tvldump of a killed worker runs on"
    stdout, stderr = recipe_run.communicate(timeout=300)
    print(stdout, stderr)
    assert recipe_run.returncode == 0, f"the recipe ended with {recipe_run.returncode}"
    check_shares(out, want_rows, want_status, names)


def check_full_disk(recipe, tvldump, listing, full, scratch):
    """Inside the namespace whose tmpfs of 2 MiB (a third of the output) fills up: the recipe
    fails some shares and completes others."""
    run = run_recipe(recipe, tvldump, listing, full)
    assert run.returncode == 1, f"the recipe ended with {run.returncode}"
    failed = int(run.stdout.rsplit("; ", 1)[1].split()[0])
    assert 0 < failed < 9, run.stdout
    assert not glob.glob(os.path.join(full, "*.partial")), "a share left a partial file"
    rows = set(open(os.path.join(scratch, "reference.rows"), "rb").read().splitlines())
    status = set(open(os.path.join(scratch, "reference.status"), "rb").read().splitlines())
    done = sorted(glob.glob(os.path.join(full, "share-*.status.jsonl")))
    assert len(done) == 9 - failed, done
    for path in done:
        records = open(path, "rb").read().splitlines()
        share_rows = open(path.replace(".status.jsonl", ".jsonl"), "rb").read().splitlines()
        assert records and all(r in status for r in records), path
        assert all(r in rows for r in share_rows), path
        assert sum(json.loads(r)["entries"] for r in records) == len(share_rows), path
    print(f"a full disk: {failed} shares failed, {len(done)} done and complete")


def make_certificates(folder):
    """A CA of the test's own and one certificate it signed, for every node on the loopback."""
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True, cwd=folder)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
            "-subj", "/CN=tvlview test CA", "-days", "2")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "node.key", "-out", "node.csr",
            "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "san"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", "node.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "node.pem", "-days", "2", "-extfile", "san")
    return ["--tls-ca-file", f"{folder}/ca.pem", "--tls-cert", f"{folder}/node.pem", "--tls-key", f"{folder}/node.key"]


def run_on_tls_cluster(recipe, tvldump, listing, out, scratch):
    """The recipe against a scheduler and two workers started as the README starts them, speaking
    TLS on the loopback interface."""
    certs = os.path.join(scratch, "certs")
    os.makedirs(certs)
    tls = make_certificates(certs)
    bin_dir = "/usr/bin"
    address_file = os.path.join(scratch, "scheduler.json")
    env = dict(os.environ, DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT="20s")
    scheduler = subprocess.Popen([f"{bin_dir}/dask-scheduler", "--protocol", "tls", "--host", "127.0.0.1",
                                  "--port", "0", "--no-dashboard", "--scheduler-file", address_file, *tls],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    worker = None
    try:
        for _ in range(300):
            if os.path.exists(address_file) and os.path.getsize(address_file) > 0:
                break
            time.sleep(0.1)
        with open(address_file) as f:
            address = json.load(f)["address"]
        assert address.startswith("tls://127.0.0.1:"), address
        worker = subprocess.Popen([f"{bin_dir}/dask-worker", address, "--nworkers", "2", "--nthreads", "1",
                                   "--host", "127.0.0.1", "--no-dashboard", *tls],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        from distributed import Client
        from distributed.security import Security
        security = Security(tls_ca_file=tls[1], tls_client_cert=tls[3], tls_client_key=tls[5],
                            require_encryption=True)
        with Client(address, security=security, timeout=30) as client:
            client.wait_for_workers(2, timeout=60)
        run = subprocess.run(["/usr/bin/python3", recipe, "--scheduler", address, *tls, "--shares", "9",
                              "--tvldump", tvldump, "--out", out, "--null", listing],
                             capture_output=True, text=True, timeout=300)
        print(run.stdout, run.stderr)
        assert run.returncode == 0, f"the recipe ended with {run.returncode}"
        assert "on 2 workers; 0 shares failed" in run.stdout, run.stdout
    finally:
        for process in (worker, scheduler):
            if process is not None:
                process.terminate()
                try:
                    process.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    process.kill()


def main():
    if sys.argv[1] == "--full-disk":
        check_full_disk(*sys.argv[2:7])
        return
    tvldump, make_logs, recipe, scratch = sys.argv[1:5]
    shutil.rmtree(scratch, ignore_errors=True)
    logs = os.path.join(scratch, "logs")
    os.makedirs(logs)
    subprocess.run([make_logs, logs], check=True)
    made = sorted(glob.glob(os.path.join(logs, "*.TVL")))
    names = []
    for copy in range(4):  # several copies, so that each worker gets many shares
        for path in made:
            if copy == 0:
                names.append(path)
            else:
                name = os.path.join(logs, f"copy{copy}-{os.path.basename(path)}")
                shutil.copyfile(path, name)
                names.append(name)
    names.append(os.path.join(logs, "fehlt.TVL"))
    names.append(os.path.join(logs, "fehlt-auch.TVL"))
    listing = os.path.join(scratch, "list")
    with open(listing, "wb") as f:
        f.write(b"".join(os.fsencode(n) + b"\0" for n in names))

    out = os.path.join(scratch, "out")
    run = run_recipe(recipe, tvldump, listing, out)
    assert run.returncode == 0, f"the recipe ended with {run.returncode}"
    assert "on 2 workers; 0 shares failed" in run.stdout, run.stdout

    # What one tvldump writes for the whole list is the reference.
    reference = subprocess.run([tvldump, "--format=json", "--code-page=1252", "--time-separator=:", "--null",
                                f"--files-from={listing}", f"--status={scratch}/reference.status"],
                               capture_output=True, check=False)
    assert reference.returncode == 1, "the set holds damaged and missing logs"
    want_rows = reference.stdout.splitlines()
    with open(f"{scratch}/reference.status", "rb") as f:
        want_status = f.read().splitlines()

    check_shares(out, want_rows, want_status, names)

    # A rerun into the same folder with fewer shares leaves the shares of that run only.
    run = run_recipe(recipe, tvldump, listing, out, shares=3)
    assert run.returncode == 0, f"the recipe ended with {run.returncode}"
    check_shares(out, want_rows, want_status, names, shares=3)

    check_failing_shares(recipe, tvldump, listing, scratch, want_rows, want_status)
    check_killed_worker(recipe, tvldump, listing, scratch, want_rows, want_status, names)

    # The same on a cluster of separate scheduler and worker processes that speak TLS.
    tls_out = os.path.join(scratch, "out-tls")
    run_on_tls_cluster(recipe, tvldump, listing, tls_out, scratch)
    check_shares(tls_out, want_rows, want_status, names)


if __name__ == "__main__":
    main()
