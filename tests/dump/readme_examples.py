#!/usr/bin/python3
"""The README's command examples, run as they stand there and compared with what they print there:

    readme_examples.py TVLDUMP SAMPLE README SCRATCH

Each example is a fenced block after a line "<!-- example -->": lines beginning with "$ " are
commands, the lines after one (up to the next command) what it prints. The commands run with sh, one
after the other, in a folder of the build holding examples/sample.TVL, with tvldump on PATH and in
build/dump/ (where a source build has it); the package's examples folder,
/usr/share/doc/tvlview/examples/, stands for that folder.
"""
import os
import re
import shutil
import subprocess
import sys


def examples(readme):
    """(command, expected output) of every marked block, in order."""
    text = open(readme, encoding="utf-8").read()
    found = []
    for block in re.findall(r"<!-- example -->\n```sh\n(.*?)\n```", text, re.S):
        command, output = None, []
        for line in block.split("\n"):
            if line.startswith("$ "):
                if command is not None:
                    found.append((command, "".join(output)))
                command, output = line[2:], []
            else:
                output.append(line + "\n")
        found.append((command, "".join(output)))
    return found


def main():
    tvldump, sample, readme, scratch = sys.argv[1:5]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(os.path.join(scratch, "examples"))
    shutil.copyfile(sample, os.path.join(scratch, "examples", "sample.TVL"))
    bin_dir = os.path.join(scratch, "bin")
    os.makedirs(bin_dir)
    os.symlink(os.path.abspath(tvldump), os.path.join(bin_dir, "tvldump"))
    os.makedirs(os.path.join(scratch, "build", "dump"))
    os.symlink(os.path.abspath(tvldump), os.path.join(scratch, "build", "dump", "tvldump"))
    env = dict(os.environ, PATH=f"{bin_dir}:/usr/bin:/bin", LC_ALL="C.UTF-8")
    found = examples(readme)
    assert len(found) >= 5, f"only {len(found)} examples found"
    failures = 0
    for command, expected in found:
        run = command.replace("/usr/share/doc/tvlview/examples/", "examples/")
        result = subprocess.run(["sh", "-c", run], cwd=scratch, env=env, capture_output=True, text=True,
                                timeout=60)
        if result.stdout != expected:
            failures += 1
            print(f"FAILED: $ {command}\n--- the README says:\n{expected}--- it prints:\n{result.stdout}"
                  f"--- on stderr:\n{result.stderr}")
    # What the examples write into files is what tvldump writes to standard output.
    written = os.path.join(scratch, "sample.csv")
    if os.path.exists(written):
        standard = subprocess.run([os.path.abspath(tvldump), "--format=csv", "examples/sample.TVL"], cwd=scratch, env=env,
                                  capture_output=True, check=True).stdout
        if open(written, "rb").read() != standard:
            failures += 1
            print("FAILED: sample.csv differs from what --format=csv prints")
    print(f"{len(found)} examples, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
