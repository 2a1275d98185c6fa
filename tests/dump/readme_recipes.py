#!/usr/bin/python3
"""The README's recipes for many logs, run as they stand there:

    readme_recipes.py TVLDUMP MAKE_TWIN_LOGS README SCRATCH [NPM_FOLDER]

Each recipe is a fenced block after a line "<!-- recipe: NAME -->". The shell ones run with sh,
the Python ones in this process, one after the other in one folder, with tvldump on PATH and
/srv/logs standing for a set of logs made here (the twin logs, damaged ones among them, and enough
copies of the sample that xargs makes several batches). Then each recipe's result is checked with
the clients that a Debian user reads it with: json, pandas and sqlite3.

With NPM_FOLDER, only the conversion and the DuckDB recipe run, in DuckDB's package for Node.js
from the npm registry (installed into NPM_FOLDER once), as a DuckDB user runs it; without npm the
check is skipped (exit status 77).
"""
import collections
import glob
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys

DUCKDB_PACKAGE = "@duckdb/node-api@1.5.6-r.1"
SKIPPED = 77


def recipes(readme):
    """NAME -> (language, code) of every marked block."""
    text = open(readme, encoding="utf-8").read()
    found = {}
    for m in re.finditer(r"<!-- recipe: ([a-z-]+) -->\n```(\w+)\n(.*?)\n```", text, re.S):
        found[m.group(1)] = (m.group(2), m.group(3))
    return found


def json_lines(path):
    data = open(path, "rb").read()
    assert data.endswith(b"\n"), f"{path}: the last line is not whole"
    return [json.loads(line) for line in data.splitlines()]


def duckdb_client(npm_folder):
    """The folder where DuckDB's Node.js package is installed, installing it the first time; None
    when there is no npm."""
    if shutil.which("npm") is None or shutil.which("node") is None:
        return None
    if not os.path.isdir(os.path.join(npm_folder, "node_modules", "@duckdb", "node-api")):
        os.makedirs(npm_folder, exist_ok=True)
        subprocess.run(["npm", "install", "--prefix", npm_folder, "--no-audit", "--no-fund", "--no-save",
                        DUCKDB_PACKAGE], check=True, timeout=600)
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "duckdb_recipe.mjs"), npm_folder)
    return npm_folder


def check_duckdb(client, code, work, rows, records):
    """Runs the recipe's SQL where logs.jsonl and status.jsonl are, and checks the tables it makes.
    The rows without a date come first, more of them than DuckDB looks at to guess a column's type,
    as in a large set whose first logs back up no file."""
    path = os.path.join(work, "logs.jsonl")
    lines = open(path, "rb").read().splitlines(keepends=True)
    undated = [line for line in lines if b'"fileDate":"' not in line]
    assert len(undated) > 20480, f"only {len(undated)} rows without a date"
    with open(path, "wb") as f:
        f.writelines(undated + [line for line in lines if b'"fileDate":"' in line])
    with open(os.path.join(work, "recipe.sql"), "w", encoding="utf-8") as f:
        f.write(code)
    result = subprocess.run(["node", os.path.join(client, "duckdb_recipe.mjs"), "recipe.sql"], cwd=work,
                            capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr
    seen = json.loads(result.stdout)
    types = {(t, c): d for t, c, d in seen["types"]}
    assert types[("rows", "fileDate")] == "TIMESTAMP", types
    for column in ("fileSize", "regType", "regInteger", "number", "kind", "index", "fileIndex"):
        assert "INT" in types[("rows", column)], (column, types[("rows", column)])
    assert seen["rows"] == len(rows) and seen["status"] == len(records), (seen["rows"], seen["status"])
    # Every date is the one of the JSON line, to the millisecond; where the line has none, neither has the table.
    want = sorted([row["fileIndex"], row["index"], row["fileDate"]] for row in rows if row.get("fileDate"))
    assert want and sorted(seen["dates"]) == want, (seen["dates"][:3], want[:3])
    # Joined on fileIndex, every row finds its status record.
    assert seen["joined"] == len(rows), "a row lacks its file's status record"
    print(f"duckdb: {seen['rows']} rows, {len(want)} dates as TIMESTAMP")


def main():
    tvldump, make_logs, readme, scratch = sys.argv[1:5]
    npm_folder = os.path.abspath(sys.argv[5]) if len(sys.argv) > 5 else None
    client = None
    if npm_folder is not None:
        client = duckdb_client(npm_folder)
        if client is None:
            print("skipped: the DuckDB recipe is run in DuckDB's package for Node.js, and there is no npm")
            return SKIPPED
    shutil.rmtree(scratch, ignore_errors=True)
    logs = os.path.join(scratch, "logs")
    os.makedirs(logs)
    subprocess.run([make_logs, logs], check=True)
    for k in range(1100):  # xargs -n 500: three batches
        shutil.copyfile(os.path.join(logs, "sample.TVL"), os.path.join(logs, f"kopie-{k:04}.tvl"))
    names = sorted(glob.glob(os.path.join(logs, "*.TVL")) + glob.glob(os.path.join(logs, "*.tvl")))
    bin_dir = os.path.join(scratch, "bin")
    os.makedirs(bin_dir)
    os.symlink(os.path.abspath(tvldump), os.path.join(bin_dir, "tvldump"))
    work = os.path.join(scratch, "work")
    os.makedirs(work)
    env = dict(os.environ, PATH=f"{bin_dir}:/usr/bin:/bin", LC_ALL="C")
    found = recipes(readme)
    assert set(found) >= {"convert", "pandas", "sqlite", "xargs", "duckdb"}, sorted(found)

    def run(name, folder=work, locale="C"):
        language, code = found[name]
        code = code.replace("/srv/logs", logs)
        print(f"--- recipe {name} under {locale}")
        if language == "sh":
            result = subprocess.run(["sh", "-c", code], cwd=folder, env=dict(env, LC_ALL=locale),
                                    capture_output=True, text=True, timeout=300)
            # tvldump ends with 1 (damaged logs in the set), xargs then with 123: stderr says why.
            assert all(line.startswith("tvldump: ") for line in result.stderr.splitlines()), result.stderr
            return None
        assert language == "python", language
        here = os.getcwd()
        os.chdir(work)
        try:
            space = {}
            exec(compile(code, f"README recipe {name}", "exec"), space)
            return space
        finally:
            os.chdir(here)

    # One tvldump over all logs: rows and a status record for each.
    run("convert")
    rows = json_lines(os.path.join(work, "logs.jsonl"))
    records = json_lines(os.path.join(work, "status.jsonl"))
    assert sorted(r["file"] for r in records) == names, "a record for every log"
    assert [r["fileIndex"] for r in records] == list(range(len(names)))
    per_file = collections.Counter(row["fileIndex"] for row in rows)
    assert all(per_file[r["fileIndex"]] == r["entries"] for r in records)
    assert any(not row["fromFile"] for row in rows), "the set holds logs that end early"
    print(f"convert: {len(rows)} rows of {len(records)} logs")
    if client is not None:
        check_duckdb(client, found["duckdb"][1], work, rows, records)
        return 0
    # No machine's locale changes the lines: not a Finnish time separator, nor a Japanese code page.
    for locale in ("fi_FI.UTF-8", "ja_JP.UTF-8"):
        other = os.path.join(scratch, locale)
        os.makedirs(other)
        run("convert", other, locale)
        for name in ("logs.jsonl", "status.jsonl"):
            assert open(os.path.join(other, name), "rb").read() == open(os.path.join(work, name), "rb").read(), \
                f"{name} differs under {locale}"

    # pandas: integers stay integers, dates are dates, the join on fileIndex takes every row.
    space = run("pandas")
    frame, status, read = space["rows"], space["status"], space["read"]
    assert len(frame) == len(rows) and len(status) == len(records)
    for column in ("fileSize", "regType", "regInteger", "number"):
        assert str(frame[column].dtype) == "Int64", (column, frame[column].dtype)
    assert str(frame["fileDate"].dtype).startswith("datetime64"), frame["fileDate"].dtype
    assert frame["fileDate"].notna().sum() > 0
    assert frame["status"].notna().all()
    assert len(read) == sum(1 for row in rows if row["fromFile"])
    big = frame[frame["number"] == 4294967295]
    assert len(big) > 0, "an unsigned number above 2^31 stays whole"
    print(f"pandas: {len(frame)} rows, dtypes as wanted")

    # sqlite3: every row of the CSV and of the TSV, a field that begins with a quote among them.
    run("sqlite")
    db = sqlite3.connect(os.path.join(work, "logs.db"))
    csv_rows = db.execute("SELECT count(*) FROM rows").fetchone()[0]
    tsv_rows = db.execute("SELECT count(*) FROM tsv").fetchone()[0]
    tsv_lines = open(os.path.join(work, "logs.tsv"), "rb").read().count(b"\n")
    assert csv_rows == tsv_rows == tsv_lines == len(rows), (csv_rows, tsv_rows, tsv_lines, len(rows))
    quoted = db.execute("SELECT count(*) FROM tsv WHERE substr(data1, 1, 1) = '\"' OR substr(data2, 1, 1) = '\"'")
    assert quoted.fetchone()[0] > 0, "the set holds a field that begins with a quote"
    assert db.execute("SELECT count(*) FROM rows WHERE Aktion = 'Verzeichnis erstellt'").fetchone()[0] > 0
    print(f"sqlite: {csv_rows} rows from CSV and from TSV")

    # xargs: several batches share the output; each keeps its status records.
    os.remove(os.path.join(work, "logs.jsonl"))
    os.remove(os.path.join(work, "status.jsonl"))
    run("xargs")
    batch_rows = json_lines(os.path.join(work, "logs.jsonl"))
    batch_records = json_lines(os.path.join(work, "status.jsonl"))
    assert not glob.glob(os.path.join(work, "status-*")), "batch status files left"
    assert sorted(r["file"] for r in batch_records) == names, "a record for every log"
    assert max(r["fileIndex"] for r in batch_records) < 500
    strip = lambda row: {k: v for k, v in row.items() if k != "fileIndex"}
    assert sorted(json.dumps(strip(r), sort_keys=True) for r in batch_rows) == \
        sorted(json.dumps(strip(r), sort_keys=True) for r in rows), "the rows of one tvldump"
    print(f"xargs: {len(batch_rows)} rows, {len(batch_records)} records")
    return 0


if __name__ == "__main__":
    sys.exit(main())
