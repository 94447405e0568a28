#!/usr/bin/env python3
"""The batch export workflow through its cluster profile, on a real one-node Slurm cluster started
for the test (scripts/slurm-cluster) and stopped after it, failed or not: each export is one Slurm
job with the config's cores, memory and time, under the account and partition of the environment
and with no USER set; the query files are byte for byte those of a local run; a broken input's job
fails and is in summary.tsv; a second run does nothing; runs_per_job puts several exports in one job.

    python3 workflow/test_slurm.py --build BUILD_DIR     (exit status 77: skipped, saying why)
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from workflow_testing import make_run, read_bytes, read_table

HERE = os.path.dirname(os.path.abspath(__file__))
CLUSTER_SCRIPT = os.path.join(os.path.dirname(HERE), "scripts", "slurm-cluster")
NEEDED = {"slurm-wlm": ["sbatch", "sacct", "srun"], "slurmd": ["/usr/sbin/slurmd"], "slurmctld": ["/usr/sbin/slurmctld"],
          "slurmdbd": ["/usr/sbin/slurmdbd"], "munge": ["/usr/sbin/munged"], "mariadb-server": ["/usr/sbin/mariadbd"],
          "snakemake": ["snakemake"]}
BUILD = None
CLUSTER_DIR = None
EXPORTS = {}


def missing_packages():
    return [package for package, programs in NEEDED.items() if not all(shutil.which(p) for p in programs)]


def cluster(command):
    return subprocess.run([sys.executable, CLUSTER_SCRIPT, command, "--dir", CLUSTER_DIR, "--cpus", "4"],
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def start_cluster():
    started = cluster("start")
    if started.returncode != 0:
        raise RuntimeError(f"the test cluster did not start:\n{started.stderr}")
    for line in started.stdout.splitlines():
        name, _, value = line.removeprefix("export ").partition("=")
        EXPORTS[name] = value
    return started


def processes_under(folder):
    """Processes whose program, working folder or open files are under folder."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    continue
            links = [os.readlink(f"/proc/{entry}/cwd")]
            links += [os.readlink(f"/proc/{entry}/fd/{fd}") for fd in os.listdir(f"/proc/{entry}/fd")]
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                links += f.read().decode(errors="replace").split("\0")
        except OSError:
            continue
        if any(link == folder or link.startswith(folder + "/") for link in links):
            found.append(int(entry))
    return found


class SlurmProfileTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="lumeris-slurm-")
        self.input = os.path.join(self.folder, "in")
        os.makedirs(self.input)
        self.runs = [self.make_run(f"run{i}", seed=i) for i in (1, 2, 3)]

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def make_run(self, name, seed):
        return make_run(BUILD, self.input, name, seed)

    def add_broken_run(self):
        with open(os.path.join(self.input, "broken.mzML"), "w", encoding="ascii") as f:
            f.write('<?xml version="1.0"?><mzML><run>')

    def snakemake(self, out, *config, cluster=True):
        """Snakemake started from a folder of its own, as a service would: no USER, the cluster's
        variables only."""
        launch = os.path.join(self.folder, "launch-" + os.path.basename(out))
        os.makedirs(launch, exist_ok=True)
        env = {k: v for k, v in os.environ.items() if k not in ("USER", "LOGNAME") and not k.startswith(("SLURM", "SBATCH"))}
        argv = [shutil.which("snakemake"), "-s", os.path.join(HERE, "Snakefile"), "--keep-going"]
        if cluster:
            env.update(EXPORTS)
            argv += ["--profile", os.path.join(HERE, "profiles", "slurm")]
        else:
            argv += ["--cores", "4"]
        argv += ["--config", f"in={self.input}", f"out={out}", f"build={BUILD}", "mem_mb_per_export=1500",
                 "minutes_per_export=30", *config]
        result = subprocess.run(argv, cwd=launch, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True, timeout=600)
        return result, launch

    def jobs_from(self, launch, count):
        """sacct's record of the jobs submitted from launch: (name, state, cpus, memory, time
        limit, account, partition), one per job. slurmctld hands a finished job to slurmdbd a
        moment after Snakemake has seen it end (through scontrol), so the records are waited for
        until count of them are there and finished, for a minute at most."""
        deadline = time.monotonic() + 60
        while True:
            done = subprocess.run(["sacct", "-X", "-n", "-P", "-a", "-S", "now-1hours", "--format",
                                   "JobName%80,State,AllocCPUS,ReqMem,Timelimit,Account,Partition,WorkDir%300"],
                                  env={**os.environ, **EXPORTS}, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  text=True, check=True)
            rows = [line.split("|") for line in done.stdout.splitlines() if line.strip()]
            jobs = [tuple(row[:7]) for row in rows if row[7].rstrip("/") == launch]
            finished = len(jobs) >= count and all(j[1] not in ("PENDING", "RUNNING", "COMPLETING") for j in jobs)
            if finished or time.monotonic() > deadline:
                return jobs
            time.sleep(0.5)

    def assert_same_queries(self, out, reference, names):
        for name in names:
            self.assertEqual(read_bytes(os.path.join(out, name + ".qgf")), read_bytes(os.path.join(reference, name + ".qgf")),
                             name)

    def test_one_job_per_export_a_broken_one_fails_and_a_second_run_does_nothing(self):
        self.add_broken_run()
        local, _ = self.snakemake(os.path.join(self.folder, "local"), cluster=False)
        self.assertIn("broken: the export of", local.stdout)

        out = os.path.join(self.folder, "cluster")
        first, launch = self.snakemake(out)
        self.assertNotEqual(first.returncode, 0, first.stdout)
        self.assertNotIn("KeyError", first.stdout)
        self.assertIn("has been submitted with SLURM jobid", first.stdout)
        self.assert_same_queries(out, os.path.join(self.folder, "local"), ["run1", "run2", "run3"])
        self.assertFalse(os.path.exists(os.path.join(out, "broken.qgf")))
        table = read_table(os.path.join(out, "summary.tsv"))
        self.assertEqual([table[n]["outcome"] for n in ("run1", "run2", "run3", "broken")], ["written"] * 3 + ["failed"])
        self.assertIn("XML error", table["broken"]["message"])

        jobs = self.jobs_from(launch, 4)
        self.assertEqual(sorted(j[0].split("_")[1] for j in jobs), ["export"] * 4, jobs)
        self.assertEqual(sorted(j[1] for j in jobs), ["COMPLETED"] * 3 + ["FAILED"], jobs)
        for job in jobs:
            self.assertEqual(job[2:], ("1", "1500M", "00:30:00", EXPORTS["SBATCH_ACCOUNT"], EXPORTS["SBATCH_PARTITION"]))
        self.assertTrue(os.listdir(os.path.join(launch, ".snakemake", "slurm_logs", "rule_export")))

        before = {n: os.stat(os.path.join(out, n)).st_mtime_ns for n in os.listdir(out) if n.endswith((".qgf", ".tsv"))}
        second, _ = self.snakemake(out)
        self.assertEqual(second.returncode, 0, second.stdout)
        self.assertIn("Nothing to be done", second.stdout)
        self.assertNotIn("has been submitted", second.stdout)
        self.assertEqual(len(self.jobs_from(launch, 4)), 4)
        self.assertEqual({n: os.stat(os.path.join(out, n)).st_mtime_ns for n in before}, before)

    def test_starting_a_running_cluster_again_changes_nothing(self):
        before = cluster("status")
        again = cluster("start")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(again.stderr.count("already running"), 5, again.stderr)
        self.assertEqual(dict(line.removeprefix("export ").split("=", 1) for line in again.stdout.splitlines()), EXPORTS)
        after = cluster("status")
        self.assertEqual(after.returncode, 0)
        self.assertEqual(after.stdout, before.stdout)
        self.assertIn("node1", after.stdout)

    def test_runs_per_job_puts_several_exports_in_one_job(self):
        local, _ = self.snakemake(os.path.join(self.folder, "local"), cluster=False)
        self.assertEqual(local.returncode, 0, local.stdout)
        out = os.path.join(self.folder, "grouped")
        run, launch = self.snakemake(out, "runs_per_job=2")
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assert_same_queries(out, os.path.join(self.folder, "local"), ["run1", "run2", "run3"])
        jobs = self.jobs_from(launch, 2)
        # Two exports in one job ask for the cores and memory of both at once.
        self.assertEqual(sorted((j[0].split("_")[1], j[1], j[2], j[3]) for j in jobs),
                         [("exports", "COMPLETED", "1", "1500M"), ("exports", "COMPLETED", "2", "3000M")], jobs)
        self.assertEqual([read_table(os.path.join(out, "summary.tsv"))[n]["outcome"] for n in ("run1", "run2", "run3")],
                         ["written"] * 3)


class ClusterStartTest(unittest.TestCase):
    def test_a_daemon_that_fails_is_named_with_its_log_and_the_others_are_stopped(self):
        def short_key(folder):
            os.makedirs(os.path.join(folder, "munge"))
            with open(os.path.join(folder, "munge", "munge.key"), "w", encoding="ascii") as f:
                f.write("abc")

        def database_folder_is_a_file(folder):
            os.makedirs(os.path.join(folder, "mariadb"))
            open(os.path.join(folder, "mariadb", "data"), "w", encoding="ascii").close()

        cases = [("a munge key too short", short_key, ["munged ended at start", "Keyfile must be at least 32 bytes",
                                                        "stopped: nothing was running"]),
                 ("a database folder that is a file", database_folder_is_a_file,
                  ["mariadb-install-db failed", "Can't create database directory", "stopped: munged"])]
        for name, spoil, messages in cases:
            with self.subTest(name):
                folder = tempfile.mkdtemp(prefix="slurm-bad-")
                try:
                    spoil(folder)
                    started = subprocess.run([sys.executable, CLUSTER_SCRIPT, "start", "--dir", folder],
                                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                             text=True)
                    self.assertEqual(started.returncode, 1, started.stderr)
                    self.assertEqual(started.stdout, "")
                    for message in messages:
                        self.assertIn(message, started.stderr)
                    self.assertEqual(processes_under(folder), [])
                finally:
                    subprocess.run([sys.executable, CLUSTER_SCRIPT, "stop", "--dir", folder], capture_output=True)
                    shutil.rmtree(folder, ignore_errors=True)


def main():
    global BUILD, CLUSTER_DIR
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build)
    missing = missing_packages()
    if missing:
        print(f"SKIPPED: the test cluster needs the Debian packages {', '.join(missing)} "
              "(scripts/install-deps --cluster installs them)")
        return 77
    if not os.path.isfile(os.path.join(BUILD, "lumeris", "cli", "lumeris")):
        print(f"FAILED: no lumeris in {BUILD}; build the project first")
        return 1
    # A short path: the daemons' sockets are under it.
    CLUSTER_DIR = tempfile.mkdtemp(prefix="slurm-test-")
    # A test run ended by ctest's timeout stops the cluster too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    passed = False
    try:
        start_cluster()
        program = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False)
        passed = program.result.wasSuccessful()
    finally:
        stopped = cluster("stop")
        print(stopped.stderr, end="")
        left = processes_under(CLUSTER_DIR)
        if left:
            print(f"FAILED: still running after the cluster was stopped: {left}")
            passed = False
        shutil.rmtree(CLUSTER_DIR, ignore_errors=True)
    return 0 if passed and stopped.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
