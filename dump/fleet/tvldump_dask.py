#!/usr/bin/python3
"""Converts many install logs on a Dask cluster: every worker runs tvldump over its share of a
list of paths and writes the share's JSON Lines and status records into one file each.

    tvldump_dask.py --scheduler tls://HOST:8786 --tls-ca-file CA --tls-cert CERT --tls-key KEY
                    --out DIR LIST                                   a running cluster
    tvldump_dask.py --local-workers 2 --out DIR LIST                 a cluster on this machine

LIST names one log per line (or, with --null, each name ends in NUL, as find -print0 writes them).
The workers must see the logs and DIR under the same paths (a shared file system) and have tvldump
on their PATH (or --tvldump names it). For each share k DIR gets share-k.jsonl (the rows, in the
order of the list) and share-k.status.jsonl (one record per log). A share counts as done only when
tvldump says its output is complete and its status file holds a record for every log of the
share; its files appear only then, so no share is ever left half written. fileIndex counts the
logs of the whole list, so the shares one after the other are what one tvldump writes. A run owns the share
files in DIR: it removes those of an earlier run (and any partial file) before it begins, so that
DIR holds the shares of one run only. The code page is named (--code-page, 1252 unless given), and
so is the time separator (--time-separator, ":" unless given), so that no node's locale changes
the output. A tvldump ends with the worker that started it.

Exit status: 0 when every share was converted (damaged and missing logs are in the status
records), 1 when a share could not be converted, 2 for a wrong call.
"""
import argparse
import ctypes
import glob
import os
import signal
import subprocess
import sys

SHARE_FILES = ("share-[0-9]*.jsonl", "share-[0-9]*.status.jsonl", "share-[0-9]*.partial")


def remove_share_files(out_dir):
    """Removes every share file and partial file of a run in out_dir."""
    for pattern in SHARE_FILES:
        for path in glob.glob(os.path.join(out_dir, pattern)):
            try:
                os.remove(path)
            except FileNotFoundError:
                pass


def die_with_parent():
    """In the child, before tvldump starts: the child is killed when the worker's thread that
    started it ends, so that a dead worker leaves no tvldump running (Linux)."""
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def convert_share(index, first, names, out_dir, tvldump, code_page, time_separator, jobs):
    """Runs on a worker: tvldump over names, the share of the list that begins at its place first,
    its rows and status records into out_dir (fileIndex counts in the whole list). Returns
    (index, rows, exit status of tvldump, its messages); raises when the share is not complete,
    after removing its partial files."""
    rows_path = os.path.join(out_dir, f"share-{index:05}.jsonl")
    status_path = os.path.join(out_dir, f"share-{index:05}.status.jsonl")
    partial = f".{os.getpid()}.partial"
    names_in = b"".join(os.fsencode(n) + b"\0" for n in names)
    done = False
    try:
        with open(rows_path + partial, "wb") as rows:
            proc = subprocess.run(
                [tvldump, "--format=json", f"--code-page={code_page}", f"--time-separator={time_separator}",
                 f"--jobs={jobs}", f"--file-index-start={first}", "--null", "--files-from=-",
                 f"--status={status_path}{partial}"],
                input=names_in, stdout=rows, stderr=subprocess.PIPE, check=False,
                preexec_fn=die_with_parent if sys.platform.startswith("linux") else None)
        messages = proc.stderr.decode(errors="replace")
        # 0: every log read; 1: some were missing or damaged, which the status records tell. Any
        # other status (3: the output is incomplete) fails the share.
        if proc.returncode not in (0, 1):
            raise RuntimeError(f"share {index}: tvldump ended with {proc.returncode}: {messages.strip()}")
        with open(status_path + partial, "rb") as status:
            records = sum(1 for _ in status)
        if records != len(names):
            raise RuntimeError(f"share {index}: {records} status records for {len(names)} logs")
        os.replace(status_path + partial, status_path)
        os.replace(rows_path + partial, rows_path)
        done = True
    finally:
        if not done:
            for path in (rows_path + partial, status_path + partial):
                try:
                    os.remove(path)
                except FileNotFoundError:
                    pass
    with open(rows_path, "rb") as rows:
        count = sum(1 for _ in rows)
    return index, count, proc.returncode, messages


def read_names(path, null):
    data = sys.stdin.buffer.read() if path == "-" else open(path, "rb").read()
    names = data.split(b"\0" if null else b"\n")
    return [os.fsdecode(n) for n in names if n]


def shares_of(names, count):
    """count contiguous shares of names, as even as can be, none empty."""
    count = max(1, min(count, len(names)))
    size, extra = divmod(len(names), count)
    out, start = [], 0
    for k in range(count):
        end = start + size + (1 if k < extra else 0)
        out.append(names[start:end])
        start = end
    return out


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--scheduler", help="address of a running Dask scheduler (tcp://HOST:8786)")
    where.add_argument("--local-workers", type=int, help="start a cluster of this many worker processes here")
    parser.add_argument("--out", required=True, help="folder for the shares' files (seen by every worker)")
    parser.add_argument("--shares", type=int, default=0, help="how many shares (default: 4 per worker)")
    parser.add_argument("--tvldump", default="tvldump", help="tvldump as the workers start it")
    parser.add_argument("--code-page", default="1252", help="code page of the logs' texts (default 1252)")
    parser.add_argument("--time-separator", default=":", help="between hours and minutes of a date (default :)")
    parser.add_argument("--jobs", default="1", help="tvldump --jobs on each worker (default 1)")
    parser.add_argument("--null", action="store_true", help="names in LIST end in NUL")
    parser.add_argument("--tls-ca-file", help="with --scheduler tls://...: the CA that signed the cluster's certificates")
    parser.add_argument("--tls-cert", help="this client's certificate (PEM)")
    parser.add_argument("--tls-key", help="this client's private key (PEM)")
    parser.add_argument("list", help="the paths, one a line; - for standard input")
    args = parser.parse_args(argv)

    from dask.distributed import Client, LocalCluster  # only here: --help works without Dask

    names = read_names(args.list, args.null)
    out_dir = os.path.abspath(args.out)
    os.makedirs(out_dir, exist_ok=True)
    remove_share_files(out_dir)  # the folder holds the shares of this run only
    cluster = None
    if args.local_workers:
        cluster = LocalCluster(n_workers=args.local_workers, threads_per_worker=1, processes=True,
                               host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    else:
        # A scheduler runs whatever its clients send: beyond one trusted machine, it and its
        # workers speak TLS with certificates, and so does this client.
        security = None
        if args.tls_ca_file:
            from distributed.security import Security
            security = Security(tls_ca_file=args.tls_ca_file, tls_client_cert=args.tls_cert,
                                tls_client_key=args.tls_key, require_encryption=True)
        client = Client(args.scheduler, security=security)
    try:
        workers = max(1, len(client.scheduler_info()["workers"]))
        shares = shares_of(names, args.shares or 4 * workers) if names else []
        firsts = [sum(len(s) for s in shares[:k]) for k in range(len(shares))]
        futures = [client.submit(convert_share, k, firsts[k], share, out_dir, args.tvldump, args.code_page,
                                 args.time_separator, args.jobs, pure=False)
                   for k, share in enumerate(shares)]
        failed = 0
        for future in futures:
            try:
                index, rows, status, messages = future.result()
            except Exception as error:  # a share that failed: say which, go on with the rest
                failed += 1
                print(f"tvldump_dask: {error}", file=sys.stderr)
                continue
            print(f"share {index}: {rows} rows, tvldump exit {status}")
        print(f"{len(names)} logs in {len(shares)} shares on {workers} workers; {failed} shares failed")
        return 1 if failed else 0
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
        # A share whose worker died part of the way left its partial files.
        for path in glob.glob(os.path.join(out_dir, "share-[0-9]*.partial")):
            try:
                os.remove(path)
            except FileNotFoundError:
                pass


if __name__ == "__main__":
    sys.exit(main())
