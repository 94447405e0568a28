"""The workflow's own logic, kept out of the Snakefile: which inputs there are (a folder or a
sample sheet), each input's fingerprint (what a failure record is compared with) and the summary
table written from the exports' own summaries."""
import csv
import json
import os
import pwd
import re

DATA_SUFFIXES = (".mzml.gz", ".mzml", ".tuvi")
# A sample name becomes a file name in the output folder.
SAMPLE_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._+-]*$")

# The engine's counts, by the column names of the summary table.
COUNT_COLUMNS = [
    ("msms_scans", "MSMSScansRead"),
    ("groups_formed", "GroupsFormed"),
    ("groups_written", "GroupsWritten"),
    ("blocks_written", "BlocksWritten"),
    ("too_few_peaks", "GroupsTooFewPeaks"),
    ("too_few_cycles", "GroupsTooFewCycles"),
    ("charge5_discarded", "ScansHighChargeDiscarded"),
    ("no_precursor", "ScansNoPrecursor"),
    ("empty_scans", "ScansEmpty"),
    ("empty_groups", "GroupsEmpty"),
    ("distant_precursors", "GroupsDistantPrecursors"),
    ("cancelled", "GroupsCancelled"),
]
TABLE_COLUMNS = (["sample", "file", "outcome", "query"] + [c for c, _ in COUNT_COLUMNS] +
                 ["seconds", "peak_memory_kib", "message"])


class InputError(Exception):
    """A folder or sample sheet the workflow cannot use; the message says why."""


class Sample:
    def __init__(self, name, file, settings=(), select=(), number="", preset=""):
        self.name = name
        self.file = file
        self.preset = preset            # a preset of `lumeris settings preset`, applied first ("" none)
        self.settings = list(settings)  # [(NAME, VALUE)], workflow settings first
        self.select = list(select)      # ["START-END"]
        self.number = number            # the sample in the file: "" (the first), "N" or "all"

    def sample_arguments(self):
        if self.number == "all":
            return ["--all-samples"]
        return ["--sample", self.number] if self.number else []

    def setting_arguments(self):
        """NAME=VALUE in the order they apply; a preset comes first as preset=NAME (no setting has
        that name), so that a changed preset exports the sample again."""
        return ([f"preset={self.preset}"] if self.preset else []) + [f"{n}={v}" for n, v in self.settings]

    def fingerprint(self):
        """What makes an earlier failure of this sample still stand: the same file, unchanged,
        with the same settings and regions."""
        try:
            st = os.stat(self.file)
            stamp = [st.st_size, st.st_mtime_ns]
        except OSError:
            stamp = None
        return {"file": self.file, "stat": stamp, "settings": self.setting_arguments(), "select": self.select,
                "number": self.number}


def data_name(filename):
    """NAME of NAME.mzML, NAME.mzML.gz or NAME.tuvi (suffixes in any case), else None."""
    lower = filename.lower()
    for suffix in DATA_SUFFIXES:
        if lower.endswith(suffix) and len(filename) > len(suffix):
            return filename[: -len(suffix)]
    return None


def check_name(name, where):
    if not SAMPLE_NAME.match(name):
        raise InputError(f"{where}: the sample name {name!r} cannot name a query file "
                         "(letters, digits and . _ + - only, not first . _ + -); a sample sheet "
                         "(samples=SHEET.tsv) can give the file another name")


def add_sample(samples, sample, where):
    check_name(sample.name, where)
    if sample.name in samples:
        raise InputError(f"{where}: {sample.file} and {samples[sample.name].file} would both be written "
                         f"to {sample.name}.qgf")
    samples[sample.name] = sample


def samples_of_folder(folder, settings):
    if not os.path.isdir(folder):
        raise InputError(f"in={folder} is not a folder")
    samples = {}
    for entry in sorted(os.listdir(folder)):
        path = os.path.join(folder, entry)
        name = data_name(entry)
        if name is not None and os.path.isfile(path):
            add_sample(samples, Sample(name, path, settings), folder)
    if not samples:
        raise InputError(f"in={folder} holds no .mzML, .mzML.gz or .tuvi file")
    return samples


def split_list(text):
    return [part.strip() for part in re.split(r"[;\s]+", text or "") if part.strip()]


def parse_settings(text, where):
    pairs = []
    for part in [p.strip() for p in (text or "").split(";") if p.strip()]:
        name, equals, value = part.partition("=")
        if not equals or not name.strip():
            raise InputError(f"{where}: settings need NAME=VALUE, not {part!r}")
        pairs.append((name.strip(), value.strip()))
    return pairs


def sheet_lines(sheet):
    """(line number, text) of each line of the sheet that is not blank or a comment."""
    with open(sheet, "rb") as f:
        for number, raw in enumerate(f, start=1):
            try:
                text = raw.decode("utf-8")
            except UnicodeDecodeError as e:
                raise InputError(f"{sheet}, line {number}: not UTF-8 text (byte {e.start + 1} of the line); "
                                 "save the sheet as UTF-8") from None
            if number == 1:
                text = text.removeprefix("\ufeff")  # as some spreadsheets save UTF-8
            text = text.rstrip("\r\n")
            if text.strip() and not text.startswith("#"):
                yield number, text


def split_row(text):
    return next(csv.reader([text], delimiter="\t"))


def samples_of_sheet(sheet, settings):
    if not os.path.isfile(sheet):
        raise InputError(f"samples={sheet} is not a file")
    base = os.path.dirname(os.path.abspath(sheet))
    samples = {}
    lines = sheet_lines(sheet)
    _, header = next(lines, (0, ""))
    columns = [c.strip() for c in split_row(header)] if header else []
    missing = {"sample", "file"} - set(columns)
    if missing:
        raise InputError(f"{sheet}: the header names no column {', '.join(sorted(missing))} "
                         "(columns: sample, file, preset, settings, select, sample_number)")
    for line, text in lines:
        row = dict(zip(columns, split_row(text)))
        where = f"{sheet}, line {line}"
        name, file = (row.get("sample") or "").strip(), (row.get("file") or "").strip()
        if not file:
            raise InputError(f"{where}: no file")
        path = os.path.normpath(os.path.join(base, file))
        own = parse_settings(row.get("settings"), where)
        number = (row.get("sample_number") or "").strip().lower()
        if number and number != "all" and not (number.isdigit() and int(number) > 0):
            raise InputError(f"{where}: sample_number is a number from 1, or all, not {number!r}")
        preset = (row.get("preset") or "").strip()
        add_sample(samples, Sample(name, path, list(settings) + own, split_list(row.get("select")), number, preset),
                   where)
    if not samples:
        raise InputError(f"{sheet} lists no sample")
    return samples


# A Slurm account or partition goes into sbatch's command line: a name, or partitions by commas.
SLURM_NAME = re.compile(r"^[A-Za-z0-9_][A-Za-z0-9_.,-]*$")


def positive_integer(config, key, default):
    value = config.get(key, default)
    try:
        number = int(str(value))
    except ValueError:
        number = 0
    if number < 1:
        raise InputError(f"{key} is a whole number from 1, not {value!r}")
    return number


def export_resources(config, environ):
    """What each export job asks a cluster for: memory (MB) and time (minutes) from the config, and
    the Slurm account and partition from the config, else from Slurm's own SBATCH_ACCOUNT and
    SBATCH_PARTITION (a local run ignores them all)."""
    resources = {"mem_mb": positive_integer(config, "mem_mb_per_export", 2000),
                 "runtime": positive_integer(config, "minutes_per_export", 60)}
    for key, variable in (("slurm_account", "SBATCH_ACCOUNT"), ("slurm_partition", "SBATCH_PARTITION")):
        value = str(config.get(key) or environ.get(variable) or "").strip()
        if value and not SLURM_NAME.match(value):
            raise InputError(f"{key} {value!r} is not a Slurm name (letters, digits and _ . - ,)")
        if value:
            resources[key] = value
    return resources


def runs_per_job(config):
    return positive_integer(config, "runs_per_job", 1)


def user_name():
    try:
        return pwd.getpwuid(os.getuid()).pw_name
    except KeyError:
        return str(os.getuid())


def existing(path):
    return [path] if os.path.exists(path) else []


def find_lumeris(build):
    for candidate in (os.path.join(build, "lumeris", "cli", "lumeris"), os.path.join(build, "bin", "lumeris"),
                      os.path.join(build, "lumeris")):
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    raise InputError(f"build={build} holds no lumeris program (lumeris/cli/lumeris or bin/lumeris); "
                     "build the project first (bash scripts/build) or give build=DIR")


def read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def failure_still_stands(record, sample):
    return record is not None and record.get("fingerprint") == sample.fingerprint()


def table_row(sample, summary, failure):
    row = {c: "" for c in TABLE_COLUMNS}
    row.update(sample=sample.name, file=sample.file)
    export = None
    if summary and summary.get("exports"):
        export = summary["exports"][0]
    elif failure:
        if failure.get("summary") and failure["summary"].get("exports"):
            summary = failure["summary"]
            export = summary["exports"][0]
        row.update(outcome="failed", message=failure.get("message", ""))
    if export is None:
        if not failure:
            row.update(outcome="not exported", message="the export did not run or did not finish")
        return row
    counts = export.get("counts", {})
    for column, key in COUNT_COLUMNS:
        row[column] = counts.get(key, "")
    if not failure:
        row.update(outcome=export.get("outcome", ""), query=export.get("query", ""), message=export.get("message", ""))
    row.update(seconds=f"{export.get('seconds', 0):.3f}", peak_memory_kib=summary.get("peakMemoryKiB", ""))
    return row


def write_table(samples, summary_of, failure_of, path):
    """The summary table, one row per sample in order: written ones from their summaries, failed
    ones from their failure records; replaced only once complete."""
    temporary = path + ".tmp"
    with open(temporary, "w", newline="", encoding="utf-8") as f:
        writer = csv.DictWriter(f, fieldnames=TABLE_COLUMNS, delimiter="\t", lineterminator="\n")
        writer.writeheader()
        for sample in samples.values():
            summary = read_json(summary_of(sample.name))
            failure = None if summary else read_json(failure_of(sample.name))
            row = table_row(sample, summary, failure)
            writer.writerow({k: " ".join(str(v).split()) if k == "message" else v for k, v in row.items()})
    os.replace(temporary, path)
