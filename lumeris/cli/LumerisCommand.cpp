/*
 * Turns a command line into one call of a command function and its outcome into an exit status.
 * runCommand picks the function by the first argument; the functions report trouble by throwing,
 * and runCommand alone turns exceptions into "lumeris: ..." messages and ExitCode values. The info
 * and make-example commands read their arguments, do one piece of work and print it. The run
 * command goes through the shared host::Workstation instance: it has to show data there before the
 * processing script starts, and closes the graph window after it.
 */
#include "lumeris/cli/LumerisCommand.h"

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include "lumeris/cli/CommandSupport.h"
#include "lumeris/cli/InstallWorkstationCommand.h"
#include "lumeris/cli/RunToolkit.h"
#include "lumeris/data/DataFile.h"
#include "lumeris/data/FileInfoReport.h"
#include "lumeris/example/ExampleGenerator.h"
#include "lumeris/host/HostClasses.h"
#include "lumeris/host/ProcessingScripts.h"
#include "lumeris/host/Workstation.h"
#include "platform/automation/Activation.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/ErrorInfo.h"
#include "platform/automation/Variant.h"
#include "platform/ui/ControlObjects.h"

namespace lumeris::cli {

namespace {

// The report goes out in one piece after the file has been opened, so a file that cannot be opened
// leaves out empty.
int infoCommand(const std::vector<std::string>& args, std::ostream& out) {
  const Arguments a = splitArguments(args, {"--json"}, {});
  expectPositionals(a, 1, "FILE");
  // --json is the sole option accepted above, so a non-empty option list means it was given. A
  // second option would need a look at the names here.
  const bool json = !a.options.empty();
  const std::unique_ptr<DataFile> file = openDataFile(a.positionals[0]);
  out << (json ? lumerisInfoJson(*file) : lumerisInfoText(*file));
  return kSucceeded;
}

int makeExampleCommand(const std::vector<std::string>& args, std::ostream& out) {
  const Arguments a = splitArguments(args, {"--profile"}, {"--cycles", "--seed", "--fasta"});
  expectPositionals(a, 1, "OUT.mzML");
  ExampleOptions options;
  // The last branch takes whatever is left of the options accepted above, which is --seed. An
  // option added to those lists without a branch of its own would be parsed as a seed. The upper
  // bounds passed to parseInteger keep the casts from changing a value: 4294967295 is the largest
  // seed.
  for (const auto& [name, value] : a.options) {
    if (name == "--profile") {
      options.profile = true;
      // --profile changes two things together, the form of the scans and the number of product
      // scans in a cycle.
      options.productsPerCycle = kProfileProductsPerCycle;
    } else if (name == "--cycles")
      options.cycles = static_cast<int>(parseInteger(value, name, 1, std::numeric_limits<int>::max()));
    else if (name == "--fasta")
      options.fasta = value;
    else
      options.seed = static_cast<std::uint32_t>(parseInteger(value, name, 0, std::numeric_limits<std::uint32_t>::max()));
  }
  const ExampleSummary summary = makeExample(a.positionals[0], options);
  out << "Wrote " << a.positionals[0] << ": " << summary.cycles << " cycles, " << summary.surveyScans
      << " survey scans, " << summary.productScans << " product scans, " << summary.bytes << " bytes\n";
  out << "Peptides: " << summary.peptides << " in " << summary.peptideTable.string() << "\n";
  return kSucceeded;
}


// Works in three stages: read and check the whole command line, show the spectrum or chromatogram
// asked for, then run the script on it. Usage errors are thrown before the toolkit exists and
// before the workstation is touched.
int runScriptCommand(const std::vector<std::string>& args, std::ostream& err) {
  const Arguments a = splitArguments(args, {"--tic"},
                                     {"--sample", "--spectrum", "--period", "--experiment", "--select", "--ui",
                                      "--steps", "--screenshot"});
  // The name in the message depends on what is missing: with no positional it is "FILE and
  // PROGID", with one it is just "PROGID".
  expectPositionals(a, 2, a.positionals.empty() ? "FILE and PROGID" : "PROGID");
  const std::string& file = a.positionals[0];
  const std::string& progId = a.positionals[1];
  // What applies when an option is absent: samples count from 1, periods and experiments from 0.
  int sample = 1, period = 0, experiment = 0;
  // Empty means --spectrum was not given; a plain number could not tell that from a request for
  // time 0.
  std::optional<double> spectrumMinutes;
  bool tic = false, periodGiven = false, experimentGiven = false;
  std::vector<host::Selection> selections;
  RunToolkitOptions ui;
  for (const auto& [name, value] : a.options) {
    if (name == "--ui") {
      ui.ui = value;
    } else if (name == "--steps") {
      ui.steps = value;
    } else if (name == "--screenshot") {
      ui.screenshotDir = value;
    } else if (name == "--sample") {
      sample = static_cast<int>(parseInteger(value, name, 1, std::numeric_limits<int>::max()));
    } else if (name == "--spectrum") {
      spectrumMinutes = parseMinutes(value, name);
    } else if (name == "--period") {
      period = static_cast<int>(parseInteger(value, name, 0, std::numeric_limits<int>::max()));
      // Remembered apart from the value, because --period 0 equals the default and would otherwise
      // go unnoticed beside --tic.
      periodGiven = true;
    } else if (name == "--experiment") {
      experiment = static_cast<int>(parseInteger(value, name, 0, std::numeric_limits<int>::max()));
      experimentGiven = true;
    } else if (name == "--tic") {
      tic = true;
    } else {
      // Only --select is left here. It may be repeated, and the regions keep the order of the
      // command line.
      selections.push_back(parseSelection(value));
    }
  }
  // The two sides are equal in exactly the two wrong cases: both options given (true, true) or
  // neither (false, false).
  if (tic == spectrumMinutes.has_value()) throw UsageError("give either --spectrum MINUTES or --tic");
  if (tic && (periodGiven || experimentGiven))
    throw UsageError("--period and --experiment go with --spectrum; the chromatogram is that of period 0");
  if (!tic && !selections.empty()) throw UsageError("--select goes with --tic");

  // Lives until the function returns, since its screenshots and its script problem are read after
  // the script has ended.
  RunToolkit toolkit(ui);
  host::Workstation& workstation = host::Workstation::instance();
  if (tic) {
    // A region given end first is taken as the window takes a drag to the left (swapped); one
    // outside the run is refused as export refuses it.
    checkSelectionsInRun(file, sample, host::normalisedSelections(selections));
    // The list is moved away here, so the check above has to come first. That check works on a
    // normalised copy; the workstation gets the regions as they were typed.
    workstation.showTotalIonChromatogram(file, sample, std::move(selections));
  } else {
    // Without --tic the check above has made sure that spectrumMinutes holds a value, so it can be
    // dereferenced.
    workstation.showSpectrum(file, sample, period, experiment, *spectrumMinutes);
  }
  host::registerHostClasses();

  // A script failure is kept as text instead of leaving the function at once, so that the window
  // is still closed and the screenshots are still listed before it is reported.
  std::string failure;
  try {
    host::runProcessingScript(progId);
  } catch (const host::ScriptFailure& e) {
    failure = e.what();
  }
  workstation.closeGraphWindow();
  // The pictures are listed for a failed script too, which is when they help most.
  for (const auto& shot : toolkit.screenshots()) err << "screenshot: " << shot.string() << "\n";
  // A script that disagreed with the dialogs ended them; its message says why, better than the
  // failure the processing script reported for it.
  if (const std::string problem = toolkit.scriptProblem(); !problem.empty()) throw CommandFailure(problem);
  // Thrown as an exception so that runCommand prints it with the "lumeris: " prefix and returns
  // kFailed, without the usage text.
  if (!failure.empty()) throw CommandFailure(failure);
  return kSucceeded;
}

}  // namespace

// Help for a single command shows its entry from this text, so the layout matters: an entry starts
// with two spaces and "lumeris", and its explanation is indented by six. New options of a command
// belong in its entry here as well as in its argument lists.
std::string usageText() {
  return "Usage:\n"
         "  lumeris info [--json] FILE\n"
         "      the samples, periods, experiments and cycles of a .tuvi, .mzML or .mzML.gz file\n"
         "  lumeris run FILE [--sample N] (--spectrum MINUTES [--period P] [--experiment E]\n"
         "                                 | --tic [--select START-END]...) PROGID\n"
         "              [--ui qt|headless] [--steps FILE|TEXT] [--screenshot DIR]\n"
         "      shows the scan nearest to MINUTES, or the total ion chromatogram with the regions\n"
         "      selected (START = END, or one time, is a cursor position), then creates the\n"
         "      processing script PROGID and calls its ProcessActive; its dialogs are Qt windows\n"
         "      (default with a display) or headless, driven by the step script (\"click NAME;\n"
         "      answer msgbox OK; ...\") or, on Qt without one, by you (scripted Qt windows are\n"
         "      drawn offscreen when there is no display); --screenshot (Qt) writes a PNG of every\n"
         "      window when it is shown\n"
         "  lumeris export FILE [--sample N | --all-samples] [--select START-END]... --out PATH|-\n"
         "                 [--summary FILE.json] [--threads N]\n"
         "  lumeris export FILE... [--sample N | --all-samples] --out-dir DIR [--summary FILE.json]\n"
         "                 [--threads N] [--jobs N]\n"
         "      writes the query file of the MS/MS spectra of a sample (default 1), of every sample,\n"
         "      or of the regions selected in the chromatogram, through the registered macro\n"
         "      (QuorvexMacro.so and Curvix.so), with the settings of the registry; PATH is\n"
         "      replaced only when the export is complete (\"-\" writes to standard output);\n"
         "      --out-dir writes DIR/NAME.qgf for each input NAME.* (NAME.mzML.gz too); what was\n"
         "      read, written and left out goes to standard error, and with --summary as JSON to\n"
         "      FILE.json (per input: outcome, message, counts, seconds; peak memory).\n"
         "      Exit status: 0 written, 1 failed, 2 bad usage, 3 no valid MS/MS spectra; with\n"
         "      --out-dir, the number of inputs that failed. --threads N decodes scans ahead on N\n"
         "      threads (default: the cores it may use; the query file is the same for any N);\n"
         "      --jobs N exports N inputs at once (default: the cores), each query file the same\n"
         "      as its single export\n"
         "  lumeris settings [set NAME VALUE [NAME VALUE]... | reset | preset [NAME]]\n"
         "      lists the macro's settings (stored value, default, meaning), stores values after\n"
         "      the checks of the options dialog, or removes every stored value (the defaults apply);\n"
         "      preset lists the presets and what each sets, preset NAME stores its values\n"
         "      (preset default is reset)\n"
         "  lumeris register [--user]\n"
         "      registers QuorvexMacro.so, Curvix.so and the browser web searches open,\n"
         "      WebBrowser.so (of the installed package, or of this build), in the machine-wide\n"
         "      store, or with --user in your own store for you alone, and says which store that is\n"
         "  lumeris make-example OUT.mzML [--cycles N] [--seed S] [--fasta FILE] [--profile]\n"
         "      writes a synthetic data-dependent run of tryptic peptides of the proteins in FILE\n"
         "      (defaults: 200 cycles, seed 1, the bundled proteins) and lists its peptides beside\n"
         "      it in OUT.peptides.tsv (the run's name with .peptides.tsv for its extension:\n"
         "      run.mzML lists them in run.peptides.tsv); --profile writes every scan in profile,\n"
         "      60,000 points a survey scan and 3 product scans of 100,000 points a cycle, as\n"
         "      plain mzML without an offset index\n"
         "  lumeris install-workstation DIR\n"
         "      makes the folders of a Lumeris installation under DIR and records them in\n"
         "      HKLM\\Software\\Telvan\\Lumeris\\Install; the system folder (with the registration\n"
         "      tool and the platform's browser, registered) is System32 beside the machine\n"
         "      registry store\n"
         "  lumeris help [COMMAND] | lumeris COMMAND --help | lumeris --version\n"
         "Samples count from 1, periods and experiments from 0 (as in info --json; the text of\n"
         "info shows periods and experiments from 1). Times are in minutes.\n";
}

int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    // Has to precede the use of args[0], which does not exist in an empty list.
    if (args.empty()) throw UsageError("missing command");
    const std::string& command = args[0];
    if (command == "help" || command == "--help" || command == "-h") return helpCommand(args, out);
    if (command == "--version") return versionCommand(out);
    // Comes before the dispatch, so a request for help wins over the other arguments: "export
    // x.mzML -h" prints the entry of export and exports nothing.
    if (asksForHelp(args)) return helpCommand({"help", command}, out);
    if (command == "info") return infoCommand(args, out);
    if (command == "run") return runScriptCommand(args, err);
    if (command == "make-example") return makeExampleCommand(args, out);
    if (command == "export") return exportCommand(args, out, err);
    if (command == "install-workstation") return installWorkstationCommand(args, out, err);
    if (command == "settings") return settingsCommand(args, out, err);
    if (command == "register") return registerCommand(args, out, err);
    throw UsageError("unknown command " + quoted(command));
  } catch (const UsageError& e) {
    // Handlers are tried in order, so this one must stay ahead of the more general ones below;
    // otherwise a usage error would end with status 1 and without the usage text.
    err << "lumeris: " << e.what() << "\n" << usageText();
    return kBadUsage;
  } catch (const std::exception& e) {
    err << "lumeris: " << e.what() << "\n";
    return kFailed;
  } catch (...) {
    // Takes whatever is thrown that is not a std::exception, which keeps the promise that
    // runCommand does not throw.
    err << "lumeris: unexpected failure\n";
    return kFailed;
  }
}

}  // namespace lumeris::cli
