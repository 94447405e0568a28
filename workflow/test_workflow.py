#!/usr/bin/env python3
"""The batch export workflow run by Snakemake with --cores 4 on generated runs: each query file
is byte for byte what lumeris export writes, a broken file fails its job with the export's message
and no query file, the summary table holds the export's own counts, a second run does nothing and
a new run is the only one exported; a sample sheet gives each sample its settings and regions.

    python3 workflow/test_workflow.py --build BUILD_DIR     (exit status 77: skipped)
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import workflow_testing
from workflow_testing import make_run, read_bytes, read_table

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = None
SNAKEMAKE = shutil.which("snakemake")


def lumeris(*args, registry=None, check=True):
    return workflow_testing.lumeris(BUILD, *args, registry=registry, check=check)


class WorkflowTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="lumeris-workflow-")
        self.input = os.path.join(self.folder, "in")
        self.out = os.path.join(self.folder, "out")
        os.makedirs(self.input)
        # The reference: lumeris export by hand, in a registry of its own with the defaults.
        self.registry = os.path.join(self.folder, "reference-registry")
        os.makedirs(self.registry)
        lumeris("register", registry=self.registry)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def make_run(self, name, seed, cycles=40):
        return make_run(BUILD, self.input, name, seed, cycles)

    def reference(self, data, settings=(), select=(), preset="default"):
        """The query file and summary of lumeris export run by hand."""
        name = os.path.basename(data)
        query = os.path.join(self.folder, "reference-" + name + ".qgf")
        summary = query + ".json"
        lumeris("settings", "reset", registry=self.registry)
        lumeris("settings", "preset", preset, registry=self.registry)
        if settings:
            lumeris("settings", "set", *[part for pair in settings for part in pair], registry=self.registry)
        # One decoding thread, as each job of the workflow runs by default.
        argv = ["export", data, "--out", query, "--summary", summary, "--threads", "1"]
        for region in select:
            argv += ["--select", region]
        lumeris(*argv, registry=self.registry)
        with open(summary, encoding="utf-8") as f:
            return read_bytes(query), json.load(f)["exports"][0]["counts"]

    def snakemake(self, *config):
        argv = [SNAKEMAKE, "-s", os.path.join(HERE, "Snakefile"), "--cores", "4", "--keep-going",
                "--config", f"out={self.out}", f"build={BUILD}", *config]
        # Launched from the test's folder, so Snakemake's own log stays out of the project.
        return subprocess.run(argv, cwd=self.folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    def mtimes(self):
        return {name: os.stat(os.path.join(self.out, name)).st_mtime_ns
                for name in os.listdir(self.out) if name.endswith((".qgf", ".tsv"))}

    def assert_matches_reference(self, name, data, table):
        query, counts = self.reference(data)
        self.assertEqual(read_bytes(os.path.join(self.out, name + ".qgf")), query, name)
        row = table[name]
        self.assertEqual(row["outcome"], "written")
        self.assertEqual(row["query"], os.path.join(self.out, name + ".qgf"))
        for column, key in (("msms_scans", "MSMSScansRead"), ("groups_formed", "GroupsFormed"),
                            ("groups_written", "GroupsWritten"), ("blocks_written", "BlocksWritten"),
                            ("too_few_peaks", "GroupsTooFewPeaks"), ("too_few_cycles", "GroupsTooFewCycles"),
                            ("charge5_discarded", "ScansHighChargeDiscarded"), ("no_precursor", "ScansNoPrecursor"),
                            ("empty_scans", "ScansEmpty"), ("cancelled", "GroupsCancelled")):
            self.assertEqual(row[column], str(counts[key]), f"{name} {column}")
        self.assertGreater(int(counts["GroupsWritten"]), 0)
        self.assertGreaterEqual(float(row["seconds"]), 0.0)
        self.assertGreater(int(row["peak_memory_kib"]), 0)

    def test_folder_with_a_broken_file_then_again_then_one_more_run(self):
        runs = {f"run{i}": self.make_run(f"run{i}", seed=i) for i in (1, 2, 3)}
        # One of them compressed, as runs are often kept.
        subprocess.run(["gzip", runs["run3"]], check=True)
        runs["run3"] += ".gz"
        with open(os.path.join(self.input, "broken.mzML"), "w") as f:
            f.write('<?xml version="1.0"?><mzML><run>')

        first = self.snakemake(f"in={self.input}")
        self.assertNotEqual(first.returncode, 0, first.stdout)
        self.assertIn("broken: the export of " + os.path.join(self.input, "broken.mzML") + " failed: lumeris: export "
                      "failed, no query file written: ", first.stdout)
        self.assertIn("XML error", first.stdout)
        self.assertFalse(os.path.exists(os.path.join(self.out, "broken.qgf")))
        self.assertEqual(sorted(n for n in os.listdir(self.out) if n.endswith(".qgf")),
                         ["run1.qgf", "run2.qgf", "run3.qgf"])
        table = read_table(os.path.join(self.out, "summary.tsv"))
        self.assertEqual(sorted(table), ["broken", "run1", "run2", "run3"])
        for name, data in runs.items():
            self.assert_matches_reference(name, data, table)
        self.assertEqual(table["broken"]["outcome"], "failed")
        self.assertIn("XML error", table["broken"]["message"])

        before = self.mtimes()
        second = self.snakemake(f"in={self.input}")
        self.assertEqual(second.returncode, 0, second.stdout)
        self.assertIn("Nothing to be done", second.stdout)
        self.assertIn("broken is left out: its export failed before", second.stdout)
        self.assertEqual(self.mtimes(), before)

        runs["run4"] = self.make_run("run4", seed=4, cycles=30)
        third = self.snakemake(f"in={self.input}")
        self.assertEqual(third.returncode, 0, third.stdout)
        self.assertEqual(third.stdout.count("rule export:"), 1, third.stdout)
        self.assertIn("wildcards: name=run4", third.stdout)
        after = self.mtimes()
        for name in ("run1.qgf", "run2.qgf", "run3.qgf"):
            self.assertEqual(after[name], before[name], name)
        table = read_table(os.path.join(self.out, "summary.tsv"))
        self.assertEqual(sorted(table), ["broken", "run1", "run2", "run3", "run4"])
        self.assert_matches_reference("run4", runs["run4"], table)

    def test_sample_sheet_gives_each_sample_its_settings_and_regions(self):
        first, second = self.make_run("first", seed=1), self.make_run("second", seed=2)
        sheet = os.path.join(self.folder, "samples.tsv")

        def write_sheet(rows):
            with open(sheet, "w", encoding="utf-8") as f:
                f.write("# the columns\nsample\tfile\tsettings\tselect\tsample_number\n")
                for row in rows:
                    f.write("\t".join(row) + "\n")

        tuned = [("MSMSAveNeedXPeaks", "3"), ("MSMSCentroidEnable", "0")]
        write_sheet([("tuned", "in/first.mzML", "MSMSAveNeedXPeaks=3; MSMSCentroidEnable=0", "0.6-0.9;1.0-1.1"),
                     ("plain", "in/second.mzML", "", "", "1"),
                     ("refused", "in/second.mzML", "MSMSAveNeedXPeaks=0", ""),
                     ("absent", "in/second.mzML", "", "", "2")])
        run = self.snakemake(f"samples={sheet}")
        self.assertIn("absent: the export of", run.stdout)
        self.assertIn("Sample 2 does not exist", run.stdout)
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn("refused: the export of", run.stdout)
        self.assertIn("This field must be an integer between 1 and 100.", run.stdout)
        self.assertFalse(os.path.exists(os.path.join(self.out, "refused.qgf")))

        query, _ = self.reference(first, tuned, ["0.6-0.9", "1.0-1.1"])
        self.assertEqual(read_bytes(os.path.join(self.out, "tuned.qgf")), query)
        untuned, _ = self.reference(first)
        self.assertNotEqual(query, untuned)  # the settings and regions made a difference
        query, _ = self.reference(second)
        self.assertEqual(read_bytes(os.path.join(self.out, "plain.qgf")), query)

        # A changed setting exports that sample again, and only it; the corrected one is tried again.
        write_sheet([("tuned", "in/first.mzML", "MSMSAveNeedXPeaks=3; MSMSCentroidEnable=0", "0.6-0.9;1.0-1.1"),
                     ("plain", "in/second.mzML", "MSMSAveNeedXPeaks=5", "", "1"),
                     ("refused", "in/second.mzML", "MSMSAveNeedXPeaks=2", "")])
        again = self.snakemake(f"samples={sheet}")
        self.assertEqual(again.returncode, 0, again.stdout)
        self.assertEqual(sorted(line.split("=", 1)[1] for line in again.stdout.splitlines()
                                if line.strip().startswith("wildcards: name=")), ["plain", "refused"])
        query, _ = self.reference(second, [("MSMSAveNeedXPeaks", "5")])
        self.assertEqual(read_bytes(os.path.join(self.out, "plain.qgf")), query)
        table = read_table(os.path.join(self.out, "summary.tsv"))
        self.assertEqual([table[n]["outcome"] for n in ("tuned", "plain", "refused")], ["written"] * 3)

    def test_a_missing_input_is_that_samples_failure_and_the_rest_are_exported(self):
        present = self.make_run("present", seed=1)
        sheet = os.path.join(self.folder, "samples.tsv")
        with open(sheet, "w", encoding="utf-8") as f:
            f.write("sample\tfile\npresent\tin/present.mzML\ngone\tin/gone.mzML\n")
        run = self.snakemake(f"samples={sheet}")
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertNotIn("MissingInputException", run.stdout)
        query, _ = self.reference(present)
        self.assertEqual(read_bytes(os.path.join(self.out, "present.qgf")), query)
        self.assertFalse(os.path.exists(os.path.join(self.out, "gone.qgf")))
        table = read_table(os.path.join(self.out, "summary.tsv"))
        self.assertEqual(table["present"]["outcome"], "written")
        self.assertEqual(table["gone"]["outcome"], "failed")
        self.assertIn(os.path.join(self.input, "gone.mzML"), table["gone"]["message"])

        # Left out while it is missing; exported once it is there.
        again = self.snakemake(f"samples={sheet}")
        self.assertEqual(again.returncode, 0, again.stdout)
        self.assertIn("gone is left out: its export failed before", again.stdout)
        gone = self.make_run("gone", seed=2)
        third = self.snakemake(f"samples={sheet}")
        self.assertEqual(third.returncode, 0, third.stdout)
        query, _ = self.reference(gone)
        self.assertEqual(read_bytes(os.path.join(self.out, "gone.qgf")), query)

    def test_a_sheet_that_cannot_be_used_is_named_with_its_line(self):
        self.make_run("first", seed=1)
        sheet = os.path.join(self.folder, "samples.tsv")
        cases = [
            ("a row of invalid UTF-8", b"# runs\nsample\tfile\nfirst\tin/first.mzML\nbad\tin/\xff\xfe.mzML\n",
             "line 4: not UTF-8 text"),
            ("a setting without a value, after a comment", b"sample\tfile\tsettings\n# the first\n"
             b"first\tin/first.mzML\tMSMSAveNeedXPeaks\n", "line 3: settings need NAME=VALUE"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                with open(sheet, "wb") as f:
                    f.write(text)
                run = self.snakemake(f"samples={sheet}")
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn(f"{sheet}, {message}", run.stdout)
                self.assertNotIn("Traceback", run.stdout)

    def test_cluster_settings_that_cannot_be_used_are_refused_before_any_job(self):
        self.make_run("first", seed=1)
        cases = [("slurm_account=a;touch x", "slurm_account 'a;touch x' is not a Slurm name"),
                 ("slurm_partition=$(id)", "slurm_partition '$(id)' is not a Slurm name"),
                 ("runs_per_job=0", "runs_per_job is a whole number from 1, not 0"),
                 ("mem_mb_per_export=lots", "mem_mb_per_export is a whole number from 1, not 'lots'")]
        for setting, message in cases:
            with self.subTest(setting):
                run = self.snakemake(f"in={self.input}", setting)
                self.assertNotEqual(run.returncode, 0, run.stdout)
                self.assertIn(message, run.stdout)
                self.assertFalse(os.path.exists(os.path.join(self.out, "first.qgf")))

    def test_a_sheet_saved_with_a_byte_order_mark_is_read(self):
        first = self.make_run("first", seed=1)
        sheet = os.path.join(self.folder, "samples.tsv")
        with open(sheet, "wb") as f:
            f.write(b"\xef\xbb\xbfsample\tfile\nfirst\tin/first.mzML\n")
        run = self.snakemake(f"samples={sheet}")
        self.assertEqual(run.returncode, 0, run.stdout)
        query, _ = self.reference(first)
        self.assertEqual(read_bytes(os.path.join(self.out, "first.qgf")), query)

    def test_sample_sheet_preset_applies_before_the_settings(self):
        first = self.make_run("first", seed=1)
        sheet = os.path.join(self.folder, "samples.tsv")
        with open(sheet, "w", encoding="utf-8") as f:
            f.write("sample\tfile\tpreset\tsettings\n"
                    "precise\tin/first.mzML\thigh-resolution\tMSMSAveMaxCycBetween=2\n"
                    "unknown\tin/first.mzML\torbitrap\t\n")
        run = self.snakemake(f"samples={sheet}")
        self.assertNotEqual(run.returncode, 0, run.stdout)
        self.assertIn('unknown preset "orbitrap"; the presets: default, high-resolution', run.stdout)
        self.assertFalse(os.path.exists(os.path.join(self.out, "unknown.qgf")))
        query, _ = self.reference(first, [("MSMSAveMaxCycBetween", "2")], preset="high-resolution")
        self.assertEqual(read_bytes(os.path.join(self.out, "precise.qgf")), query)
        self.assertNotEqual(query, self.reference(first, [("MSMSAveMaxCycBetween", "2")])[0])


def main():
    global BUILD
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build)
    if not SNAKEMAKE:
        print("SKIPPED: snakemake is not installed (Debian package snakemake; scripts/install-deps installs it)")
        return 77
    if not os.path.isfile(os.path.join(BUILD, "lumeris", "cli", "lumeris")):
        print(f"FAILED: no lumeris in {BUILD}; build the project first")
        return 1
    program = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
