"""What the workflow's tests (test_workflow.py, test_slurm.py) share: lumeris of a build, generated
runs, and the workflow's outputs as read back."""
import csv
import os
import subprocess


def lumeris(build, *args, registry=None, check=True):
    env = dict(os.environ)
    if registry:
        env["LUMERIS_REGISTRY_DIR"] = registry
    result = subprocess.run([os.path.join(build, "lumeris", "cli", "lumeris"), *args], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if check and result.returncode != 0:
        raise AssertionError(f"lumeris {' '.join(args)} failed: {result.stderr}")
    return result


def make_run(build, folder, name, seed, cycles=40):
    """A generated run folder/name.mzML, without the peptide list lumeris writes beside it."""
    path = os.path.join(folder, name + ".mzML")
    lumeris(build, "make-example", path, "--cycles", str(cycles), "--seed", str(seed))
    os.remove(os.path.join(folder, name + ".peptides.tsv"))
    return path


def read_table(path):
    with open(path, newline="", encoding="utf-8") as f:
        return {row["sample"]: row for row in csv.DictReader(f, delimiter="\t")}


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()
