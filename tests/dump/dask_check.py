#!/usr/bin/python3
"""The Dask recipe on a cluster of two worker processes on the loopback interface:

    dask_check.py TVLDUMP MAKE_TWIN_LOGS RECIPE SCRATCH

converts a generated set of logs (damaged, empty, missing and a full one among them) and checks
that every row of every log is in the shares' files exactly once and in its log's order, and that
each status record is the one a single tvldump run writes for that log. Then the same against a
scheduler and workers started as separate processes that speak TLS with certificates of the
test's own CA.
"""
import collections
import glob
import json
import os
import shutil
import subprocess
import sys
import time


def check_shares(out, want_rows, want_status, names):
    """The shares' files hold every reference row once and in order, and the reference's status."""
    shares = sorted(glob.glob(os.path.join(out, "share-*.jsonl")))
    rows = [r for s in shares if not s.endswith(".status.jsonl") for r in open(s, "rb").read().splitlines()]
    status = [r for s in shares if s.endswith(".status.jsonl") for r in open(s, "rb").read().splitlines()]
    assert len(shares) == 18, shares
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
    run = subprocess.run(["/usr/bin/python3", recipe, "--local-workers", "2", "--shares", "9",
                          "--tvldump", tvldump, "--out", out, "--null", listing],
                         capture_output=True, text=True, timeout=300)
    print(run.stdout, run.stderr)
    assert run.returncode == 0, f"the recipe ended with {run.returncode}"
    assert "on 2 workers; 0 shares failed" in run.stdout, run.stdout

    # What one tvldump writes for the whole list is the reference.
    reference = subprocess.run([tvldump, "--format=json", "--code-page=1252", "--null",
                                f"--files-from={listing}", f"--status={scratch}/reference.status"],
                               capture_output=True, check=False)
    assert reference.returncode == 1, "the set holds damaged and missing logs"
    want_rows = reference.stdout.splitlines()
    with open(f"{scratch}/reference.status", "rb") as f:
        want_status = f.read().splitlines()

    check_shares(out, want_rows, want_status, names)

    # The same on a cluster of separate scheduler and worker processes that speak TLS.
    tls_out = os.path.join(scratch, "out-tls")
    run_on_tls_cluster(recipe, tvldump, listing, tls_out, scratch)
    check_shares(tls_out, want_rows, want_status, names)


if __name__ == "__main__":
    main()
