#!/usr/bin/env python3
"""One input of the batch export: lumeris export with the sample's settings, in a registry of
its own (a copy of the workflow's registration and a fresh user store holding only the
workflow's settings), so that parallel jobs and cluster nodes never share a store.

On success the query file and the export's summary are written (each only once complete, by
lumeris itself) and an earlier failure record of the input is removed. On failure nothing is
left at the query file's path, the export's message goes to standard error and to a failure
record (JSON, with the input's fingerprint), and the exit status is 1.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile


def parse_arguments():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--lumeris", required=True)
    p.add_argument("--registry", required=True, help="folder holding the registration (machine.sqlite)")
    p.add_argument("--sample", required=True)
    p.add_argument("--input", required=True)
    p.add_argument("--query", required=True)
    p.add_argument("--summary", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--failure", required=True, help="failure record written when the export fails")
    p.add_argument("--fingerprint", required=True, help="JSON the workflow compares to skip a failed input")
    p.add_argument("--setting", action="append", default=[], metavar="NAME=VALUE")
    p.add_argument("--select", action="append", default=[], metavar="START-END")
    p.add_argument("--data-sample", action="append", default=[], help="lumeris export's --sample N or --all-samples")
    p.add_argument("--threads", type=int, default=1, help="cores of this job (lumeris export --threads)")
    return p.parse_args()


def private_registry(registration, folder):
    """A registry folder of this job: the registration copied in, no user settings."""
    for name in ("machine.sqlite", "machine.sqlite-wal"):
        source = os.path.join(registration, name)
        if os.path.exists(source):
            shutil.copyfile(source, os.path.join(folder, name))
    return {**os.environ, "LUMERIS_REGISTRY_DIR": folder}


def failure_message(stderr_text):
    """What lumeris said went wrong: its error lines, else the whole account."""
    lines = [line for line in stderr_text.splitlines() if line.strip()]
    errors = [line for line in lines if line.startswith("lumeris: ")]
    chosen = errors or lines
    return " ".join(line.strip() for line in chosen) or "no message"


def run(argv, env, log):
    result = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    log.write("$ " + " ".join(argv) + "\n" + result.stdout + result.stderr)
    log.flush()
    return result


def main():
    a = parse_arguments()
    for path in (a.query, a.summary, a.log, a.failure):
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(a.log, "w", encoding="utf-8") as log, tempfile.TemporaryDirectory(prefix="lumeris-registry-") as folder:
        env = private_registry(a.registry, folder)
        result = None
        pairs = []
        for entry in a.setting:
            name, _, value = entry.partition("=")
            if name == "preset":  # the sample sheet's preset column, before every setting
                result = run([a.lumeris, "settings", "preset", value], env, log)
                if result.returncode != 0:
                    break
            else:
                pairs += [name, value]
        if pairs and (result is None or result.returncode == 0):
            result = run([a.lumeris, "settings", "set", *pairs], env, log)
        if result is None or result.returncode == 0:
            argv = [a.lumeris, "export", a.input, "--out", a.query, "--summary", a.summary, "--threads", str(a.threads)]
            argv += a.data_sample
            for region in a.select:
                argv += ["--select", region]
            result = run(argv, env, log)
    if result.returncode == 0:
        if os.path.exists(a.failure):
            os.remove(a.failure)
        return 0

    message = failure_message(result.stderr)
    summary = None
    if os.path.exists(a.summary):
        with open(a.summary, encoding="utf-8") as f:
            summary = json.load(f)
        os.remove(a.summary)
    record = {
        "sample": a.sample,
        "file": os.path.abspath(a.input),
        "exitStatus": result.returncode,
        "message": message,
        "fingerprint": json.loads(a.fingerprint),
        "summary": summary,
    }
    temporary = a.failure + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(record, f, indent=2)
    os.replace(temporary, a.failure)
    print(f"{a.sample}: the export of {a.input} failed: {message} (log: {a.log})", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
