/*
 * Runs an export from the public entry points down to the text buffer. The entry points all end in
 * DoExportPrivate, which installs a QueryBlockWriter for the run, and ExportSamples points the
 * shared file information at one sample after another. Plain MS/MS experiments each become one
 * group at once, while data-dependent cycles are read into a queue first and their scans join the
 * open groups later, in reading order. Both paths end in writeGroup, which counts the outcome and
 * hands the blocks to the writer. The parameters, the file information, the open groups and the
 * counts are members that the steps share, so the sample must be set before either path starts.
 */
#include "macro/core/MExportMSMSToQuorvex.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "macro/core/HostCalls.h"
#include "macro/core/MMathUtils.h"
#include "macro/settings/MLogger.h"
#include "macro/settings/MacroError.h"
#include "macro/settings/NumberText.h"
#include "platform/automation/Bstr.h"
#include "platform/system/System.h"
#include "platform/ui/Toolkit.h"

namespace macro {
namespace {

using MLogger::WriteLog;
using quorvex::ui::ILabelControl;
using quorvex::ui::IProgressBarControl;

// Advancing by k: only while the bar can still show it (its maximum is above value + k).
void advance(IProgressBarControl* progress, std::int32_t k) {
  // With value 8 and maximum 10, a step of 1 moves the bar to 9; the next step is skipped because
  // 10 is not above 9 + 1. A step that is too large is dropped whole rather than cut down to fit.
  if (!progress) return;
  double value = 0, maximum = 0;
  hostcall::check(progress->get_Value(&value), progress);
  hostcall::check(progress->get_Max(&maximum), progress);
  if (maximum > value + k) hostcall::check(progress->put_Value(value + k), progress);
}

// A new host spectrum holding the source's points, and its centroided flag: the record decides
// from that flag whether the scans it sums still need centroiding.
com::ComPtr<host::HostSpectrum> copyOfScan(host::HostSpectrum* source) {
  const auto copy = hostcall::newSpectrum();
  MMathUtils::CopyXYRange(source, 1, 0, copy.get());
  hostcall::check(copy->SetCentroided(com::toVariantBool(hostcall::isCentroided(source))), copy.get());
  return copy;
}

SurveyCentroiding surveyCentroiding(const ParametersView& params) {
  return {params.getDDESurveyHtPerc(), params.getDDESurveyMergeDist(), params.getDDEMergeDistInPPM()};
}

// Event handlers run inside this call, so on return the cancelled flag may be set, or another
// export may have run on this same engine. Callers therefore test m_cancelled after it, not just
// before.
void letEventsRun() { quorvex::ui::currentToolkit().processPendingEvents(); }

// The count belongs to one period, and periods may differ. A failing call throws in check, so a 0
// returned here is the host's answer and not a hidden error.
std::int32_t experimentCount(host::HostDataFile* file, std::int32_t sample, std::int32_t period) {
  std::int32_t n = 0;
  hostcall::check(file->GetNumberOfExperiments(sample, period, &n), file);
  return n;
}

std::int32_t cycleCount(host::HostDataFile* file, std::int32_t sample, std::int32_t period) {
  std::int32_t n = 0;
  hostcall::check(file->GetNumberOfCycles(sample, period, &n), file);
  return n;
}

double cycleTime(host::HostDataFile* file, std::int32_t sample, std::int32_t period, std::int32_t experiment,
                 std::int32_t cycle) {
  double t = 0;
  hostcall::check(file->GetCycleTime(sample, period, experiment, cycle, &t), file);
  return t;
}

std::int32_t scanTypeOf(host::HostExperiment* experiment) {
  std::int32_t scanType = 0;
  hostcall::check(experiment->GetScanType(&scanType), experiment);
  return scanType;
}

// A call that succeeds but yields no object is turned into an error here, so callers can use the
// result without testing it for null.
com::ComPtr<host::HostExperiment> experimentOf(host::HostDataFile* file, std::int32_t sample, std::int32_t period,
                                               std::int32_t experiment) {
  com::ComPtr<host::HostExperiment> result;
  hostcall::check(file->GetExperiment(sample, period, experiment, result.put()), file);
  if (!result) throw com::ComError(com::E_POINTER, "The host gave no experiment object.");
  return result;
}

}  // namespace

// The list is built on the first call and then shared. Its order is the line order of text(), and
// a counter without an entry here does not appear in that text.
const std::vector<ExportSummary::Entry>& ExportSummary::entries() {
  static const std::vector<Entry> list = {
      {"MSMSScansRead", &ExportSummary::msmsScansRead},
      {"ScansNoPrecursor", &ExportSummary::scansNoPrecursor},
      {"ScansEmpty", &ExportSummary::scansEmpty},
      {"ScansHighChargeDiscarded", &ExportSummary::scansHighChargeDiscarded},
      {"GroupsFormed", &ExportSummary::groupsFormed},
      {"GroupsWritten", &ExportSummary::groupsWritten},
      {"GroupsTooFewPeaks", &ExportSummary::groupsTooFewPeaks},
      {"GroupsTooFewCycles", &ExportSummary::groupsTooFewCycles},
      {"GroupsEmpty", &ExportSummary::groupsEmpty},
      {"GroupsCancelled", &ExportSummary::groupsCancelled},
      {"BlocksWritten", &ExportSummary::blocksWritten},
      {"GroupsDistantPrecursors", &ExportSummary::groupsDistantPrecursors},
  };
  return list;
}

// Each entry holds a pointer to a member, which is applied to this object to fetch the count.
// Twelve scans read give the line "MSMSScansRead=12".
std::string ExportSummary::text() const {
  std::string out;
  for (const Entry& e : entries()) out += std::string(e.name) + "=" + integerText(this->*e.count) + "\n";
  return out;
}

QuorvexStringHelperObject& MExportMSMSToQuorvex::GetQueryStringHelper() {
  if (!m_text) m_text = QuorvexStringHelperObject::create();
  return *m_text;
}

// The object is created once and kept, so the references to its info() held during an export keep
// naming the same object while ExportSamples moves it to the next sample. Groups receive
// m_fileInfo directly, which relies on this method having run before.
TuviFileInfoObject& MExportMSMSToQuorvex::fileInfo() {
  if (!m_fileInfo) m_fileInfo = TuviFileInfoObject::create();
  return *m_fileInfo;
}

void MExportMSMSToQuorvex::DoExport(const std::string& filePath, std::int32_t sampleIndex, ParametersView params,
                                    IProgressBarControl* progress, std::int32_t startCycle) {
  // The start cycle is passed as the end as well: 7 exports data-dependent cycle 7 alone, while -1
  // makes DoExportDDE take all cycles and ignore the end.
  DoExportRange(filePath, sampleIndex, std::move(params), progress, startCycle, startCycle, nullptr);
}

void MExportMSMSToQuorvex::DoExportRange(const std::string& filePath, std::int32_t sampleIndex, ParametersView params,
                                         IProgressBarControl* progress, std::int32_t startCycle,
                                         std::int32_t endCycle, ILabelControl* sampleNameLabel) {
  DoExportPrivate(filePath, sampleIndex, std::move(params), progress, startCycle, endCycle, sampleNameLabel,
                  CycleSelection::none());
}

void MExportMSMSToQuorvex::DoExportSpecificCycles(const std::string& filePath, std::int32_t sampleIndex,
                                                  ParametersView params, IProgressBarControl* progress,
                                                  ILabelControl* sampleNameLabel, const CycleSelection& useCycles) {
  // A selection with lowerBound 10 and four entries runs over cycles 10 to 13. A lowerBound of -1
  // arrives as start cycle -1, so the whole file is visited and the entries mask just the cycles
  // inside their bounds.
  DoExportPrivate(filePath, sampleIndex, std::move(params), progress, useCycles.lowerBound, useCycles.upperBound(),
                  sampleNameLabel, useCycles);
}

void MExportMSMSToQuorvex::DoExportPrivate(const std::string& filePath, std::int32_t sampleIndex,
                                           ParametersView params, IProgressBarControl* progress,
                                           std::int32_t startCycle, std::int32_t endCycle,
                                           ILabelControl* sampleNameLabel, const CycleSelection& useCycles) {
  WriteLog("MExportMSMSToQuorvex.DoExportRange - start");
  WriteLog("\tfilePath = " + filePath);
  WriteLog("\tsampleIndex = " + integerText(sampleIndex));
  WriteLog("\tstartCycle = " + integerText(startCycle));
  WriteLog("\tendCycle = " + integerText(endCycle));
  params.DebugDump();
  // The parameters must be stored before ExportSamples runs, since grouping, charge handling and
  // the record setup all read them from this member.
  m_params = std::move(params);
  m_cancelled = false;
  // An export started by an event handler while another one runs writes after what the other one
  // handed over, and gives the other one its writer back.
  if (m_writer) m_writer->finish();
  // The writer lives on this stack frame while m_writer points to it, so the pointer has to be put
  // back before the function is left.
  QueryBlockWriter writer(GetQueryStringHelper().helper(), m_writerMode);
  QueryBlockWriter* const outer = std::exchange(m_writer, &writer);
  std::exception_ptr failure;
  try {
    // A failure is stored instead of leaving at once, because the groups already handed over must
    // still be finished and a write error found then takes precedence over it.
    ExportSamples(filePath, sampleIndex, progress, startCycle, endCycle, sampleNameLabel, useCycles);
  } catch (...) {
    failure = std::current_exception();
  }
  // The outer writer is restored before finish(), which may itself throw; the member then no
  // longer points to this local writer.
  m_writer = outer;
  try {
    writer.finish();
  } catch (...) {
    // A failed write comes first: the groups it failed on were handed over before any later failure.
    failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

void MExportMSMSToQuorvex::ExportSamples(const std::string& filePath, std::int32_t sampleIndex,
                                         IProgressBarControl* progress, std::int32_t startCycle,
                                         std::int32_t endCycle, ILabelControl* sampleNameLabel,
                                         const CycleSelection& useCycles) {
  TuviFileInfo& info = fileInfo().info();
  info.setUseFileChargeStates(m_params.getUseFileChargeStates());
  // For -1 the file is opened at sample 1 first, because the number of samples can be asked for
  // only once the file information knows the file.
  info.setFileNameAndIndex(filePath, sampleIndex == -1 ? 1 : sampleIndex, 0, 0, startCycle);
  std::int32_t first = sampleIndex, last = sampleIndex;
  if (sampleIndex == -1) {
    first = 1;
    last = static_cast<std::int32_t>(parseDouble(info.getNumberOfSamples()));
  }
  // With -1 and three samples this handles 1, 2 and 3. The file information already stands at the
  // first one, so it is moved on at the end of each round except the last. The cancelled flag is
  // not cleared between samples, so after a cancel the later ones export nothing.
  for (std::int32_t i = first; i <= last; ++i) {
    WriteLog("MExportMSMSToQuorvex.DoExportRange - processing sample " + integerText(i));
    if (sampleNameLabel) {
      com::Bstr caption(info.getSampleName());
      hostcall::check(sampleNameLabel->put_Caption(caption.get()), sampleNameLabel);
    }
    // Only the data-dependent path takes the cycle range and the selection; a plain MS/MS sample
    // is exported without regard to them.
    if (info.isDDE())
      DoExportDDE(progress, startCycle, endCycle, useCycles);
    else
      DoExportMSMS(progress);
    if (i != last) info.setFileNameAndIndex(filePath, i + 1, 0, 0, startCycle);
  }
}

void MExportMSMSToQuorvex::DoExportMSMS(IProgressBarControl* progress) {
  WriteLog("MExportMSMSToQuorvex.DoExportMSMS - start");
  const TuviFileInfo& info = fileInfo().info();
  const std::int32_t sample = info.getSampleIndex();
  const auto file = hostcall::openDataFile(info.GetFilename(), sample);
  // The experiment is the outer loop, so the text holds experiment 0 of each period before
  // experiment 1 of any.
  for (std::int32_t e = 0; e < info.getMaxExperiments(); ++e) {
    for (std::int32_t p = 0; p < info.getNumPeriods(); ++p) {
      if (m_cancelled) return;
      letEventsRun();
      // A "Cancel" seen just now stops before the next experiment is read.
      if (m_cancelled) return;
      // The loop runs to the largest experiment count, so a period with fewer experiments has to
      // be tested before the host is asked for one it does not have.
      if (e < experimentCount(file.get(), sample, p) &&
          TuviFileInfo::isThisScanMSMS(scanTypeOf(experimentOf(file.get(), sample, p, e).get())))
        ExportMSMSExperiment(p, e);
      // The bar moves for each pair of experiment and period, including pairs that are absent or
      // not MS/MS, so its pace does not depend on what is found.
      advance(progress, 1);
    }
  }
}

void MExportMSMSToQuorvex::ExportMSMSExperiment(std::int32_t period, std::int32_t experiment) {
  const TuviFileInfo& info = fileInfo().info();
  const std::int32_t sample = info.getSampleIndex();
  const auto file = hostcall::openDataFile(info.GetFilename(), sample);
  const std::int32_t n = cycleCount(file.get(), sample, period);
  // A period without cycles has nothing to sum (and no cycle time to ask for).
  if (n <= 0) return;
  // The first and last cycle are left out when there are more than two.
  const std::int32_t first = n > 2 ? 1 : 0;
  // Five cycles give 1 to 3, three give just 1, two give 0 to 1, and one gives 0 to 0, so the
  // range holds at least one cycle.
  const std::int32_t last = n > 2 ? n - 2 : n - 1;
  const double startTime = cycleTime(file.get(), sample, period, experiment, first);
  const double endTime = cycleTime(file.get(), sample, period, experiment, last);

  const auto summed = hostcall::newFileSpectrum(info.GetFilename());
  // The host sums the scans between the two times into one spectrum, so the group below receives a
  // single spectrum that stands for all the cycles from first to last.
  hostcall::check(summed->Load(sample, period, experiment, startTime, endTime), summed.get());
  const double parentMZ = TuviFileInfo::ParseParentMZFromTitle(hostcall::titleOf(summed.get()));

  MSpectrum group;
  // The charge is passed as 0, which this engine uses for a charge that is not known.
  group.SetInfo2(parentMZ, 0, m_params, m_fileInfo.get());
  const auto copy = copyOfScan(summed.get());
  group.AddSummedSpectrum2(copy, first, last, startTime, endTime, static_cast<std::int16_t>(period),
                           static_cast<std::int16_t>(experiment));
  // The cycles summed are counted, not the one spectrum: first 1 and last 3 add 3. The sum is
  // widened to 64 bits before the arithmetic.
  m_summary.msmsScansRead += std::int64_t{last} - first + 1;
  ++m_summary.groupsFormed;
  writeGroup(group);
}

void MExportMSMSToQuorvex::writeGroup(MSpectrum& group) {
  // The group is gathered before its outcome is read, because the outcome and the number of blocks
  // are results of that step.
  std::optional<query::GroupBlocks> blocks = group.gatherQuery();
  switch (group.outcome()) {
    case MSpectrum::Outcome::Written:
      ++m_summary.groupsWritten;
      m_summary.blocksWritten += group.blocksWritten();
      // This count is an addition to groupsWritten and not an outcome of its own, so the outcome
      // counts still add up without it.
      if (group.precursorSpread() > ExportSummary::kDistantPrecursors) ++m_summary.groupsDistantPrecursors;
      break;
    case MSpectrum::Outcome::TooFewCycles:
      ++m_summary.groupsTooFewCycles;
      break;
    // A group is formed with its first scan, so it always has a spectrum; were one ever without,
    // it would be empty.
    case MSpectrum::Outcome::NoSpectrum:
    case MSpectrum::Outcome::Empty:
      ++m_summary.groupsEmpty;
      break;
    // Both outcomes share one counter, so each group gathered raises exactly one of the outcome
    // counts.
    case MSpectrum::Outcome::TooFewPeaks:
    case MSpectrum::Outcome::NotRendered:
      ++m_summary.groupsTooFewPeaks;
      break;
  }
  // Only a written group has blocks, and their text is never empty.
  if (!blocks) return;
  // The group is counted when it is handed over, which may be before the writer has appended its
  // text.
  ++m_spectraWritten;
  m_writer->write(std::move(*blocks));
}

void MExportMSMSToQuorvex::DoExportDDE(IProgressBarControl* progress, std::int32_t startCycle, std::int32_t endCycle,
                                       const CycleSelection& useCycles) {
  WriteLog("MExportMSMSToQuorvex.DoExportDDE - start");
  const TuviFileInfo& info = fileInfo().info();
  const std::int32_t sample = info.getSampleIndex();
  const auto file = hostcall::openDataFile(info.GetFilename(), sample);
  // Data-dependent files are read from period 0 alone, here and in the calls below.
  const std::int32_t cycles = cycleCount(file.get(), sample, 0);
  // Groups left open by an export that failed belong to that export, not to this one.
  m_openGroups.clear();
  const std::int32_t first = startCycle == -1 ? 0 : startCycle;
  // With start cycle 20 the bar jumps by 20 at once, so that it stands where a run from cycle 0
  // would have it.
  advance(progress, first);  // the cycles skipped

  com::ComPtr<host::HostPeriod> period;
  hostcall::check(file->GetPeriod(sample, 0, period.put()), file.get());
  if (!period) throw com::ComError(com::E_POINTER, "The host gave no period object.");
  std::int32_t experiments = 0;
  hostcall::check(period->GetNumberOfExperiments(&experiments), period.get());
  com::Bstr dataFileName;
  hostcall::check(file->GetFileName(dataFileName.put()), file.get());
  // Chromatogram objects from an earlier sample are reused and surplus ones dropped. The size
  // matters beyond storage: ProcessOneCycle takes it as the number of experiments to visit.
  m_experimentChromatograms.resize(static_cast<std::size_t>(std::max(experiments, 0)));
  for (std::int32_t i = 0; i < experiments; ++i) {
    auto& chromatogram = m_experimentChromatograms[static_cast<std::size_t>(i)];
    if (!chromatogram) chromatogram = hostcall::newFileChromatogram();
    hostcall::check(chromatogram->SetDataFile(dataFileName.get()), chromatogram.get());
    hostcall::check(chromatogram->Load(sample, 0, i), chromatogram.get());
  }

  const auto survey = hostcall::newFileSpectrum(info.GetFilename());
  const auto product = hostcall::newFileSpectrum(info.GetFilename());
  const std::int32_t last = startCycle == -1 ? cycles - 1 : endCycle;
  // The settings are captured by value, so a refinement running on a worker does not touch
  // m_params.
  PrecursorRefiner refiner(refinerWorkers(), [settings = surveyCentroiding(m_params)](const SurveyWindow& window) {
    return refineInWindow(window, settings, kRefineWindow);
  });
  // Cycles read whose scans have not joined their groups yet: with workers, enough cycles ahead
  // for batches of refinements to be done when the scans' turn comes.
  const std::size_t readAhead = refiner.workers() == 0 ? 0 : 2 * PrecursorRefiner::kBatch;
  std::deque<ReadCycle> pending;
  // Each round reads one cycle to the back of the queue and then lets the oldest ones join their
  // groups, so reading may run ahead while the order in which groups see scans stays that of the
  // cycles.
  for (std::int32_t i = first; i <= last; ++i) {
    try {
      letEventsRun();
      // After a cancel the remaining rounds just let events run and read nothing. A cycle that is
      // selected out does not move the bar either.
      if (!useCycles.selects(i) || m_cancelled) continue;
      advance(progress, 1);
      // The cycle is queued before it is read, so the scans read up to a failure are already in
      // the queue when the handler below assigns them. Its complete flag stays false then, which
      // keeps that cycle from flushing groups.
      pending.push_back(ReadCycle{i, {}, false});
      ProcessOneCycle(survey.get(), product.get(), file.get(), period.get(), sample, refiner, pending.back());
      pending.back().complete = true;
    } catch (...) {
      // The scans read before the failure join their groups first, as one cycle after the other
      // would have had them; a failure among those is the one raised.
      AssignReadCycles(pending, 0);
      throw;
    }
    AssignReadCycles(pending, readAhead);
  }
  // This also runs after a cancel: scans already read are counted, join their groups and may still
  // close some of them. The groups left open after that are the ones counted as cancelled.
  AssignReadCycles(pending, 0);
  if (m_cancelled) {
    m_summary.groupsCancelled += static_cast<std::int64_t>(m_openGroups.size());
    m_openGroups.clear();  // dropped unwritten
  }
  else
    FlushGroups(-1);
}

void MExportMSMSToQuorvex::ProcessOneCycle(host::HostFileSpectrum* survey, host::HostFileSpectrum* product,
                                           host::HostDataFile* file, host::HostPeriod* period,
                                           std::int32_t sampleIndex, PrecursorRefiner& refiner, ReadCycle& read) {
  const std::int32_t cycle = read.cycle;
  WriteLog("MExportMSMSToQuorvex.ProcessOneCycle - start");
  WriteLog("\tcycleNumber = " + integerText(cycle));
  const TuviFileInfo& info = fileInfo().info();
  // With the automatic charge setting at 0 neither source is asked, the precursor comes from the
  // title alone, and the charge stays 0.
  const bool engineCharges = info.haveEngineDDEChargeState() && m_params.getDDEAutoDetermineCharge() != 0;
  const bool surveyCharges = info.isTOFSurveyDDE() && m_params.getDDEAutoDetermineCharge() != 0;
  // The survey is loaded at most once per cycle, and only when a scan needs it; a cycle without a
  // usable product scan costs no survey load.
  bool surveyLoaded = false;
  const auto experiments = static_cast<std::int32_t>(m_experimentChromatograms.size());
  for (std::int32_t x = 0; x < experiments; ++x) {
    com::ComPtr<host::HostExperiment> experiment;
    hostcall::check(period->GetExperiment(x, experiment.put()), period);
    if (!experiment) throw com::ComError(com::E_POINTER, "The host gave no experiment object.");
    const std::int32_t scanType = scanTypeOf(experiment.get());
    double fixedMass = 0;
    hostcall::check(experiment->GetFixedMass(&fixedMass), experiment.get());
    // Chromatogram points are 1-based, so cycle 0 is point 1.
    const double tic = hostcall::yAt(m_experimentChromatograms[static_cast<std::size_t>(x)].get(), cycle + 1);
    // Only experiments that produced a data-dependent product scan in this cycle.
    if (!(tic > 0) || !TuviFileInfo::isThisScanDDEProduct(scanType, fixedMass)) continue;

    const double t = cycleTime(file, sampleIndex, 0, x, cycle);
    // Start and end are the same time, which asks for this cycle's scan alone and not a sum over
    // several.
    hostcall::check(product->Load(sampleIndex, 0, x, t, t), product);
    // The entry is added right after the load with the verdict Loaded. If a later call throws, the
    // scan is still counted as read, but joins no group.
    ReadScan& scan = read.scans.emplace_back();
    scan.time = t;
    scan.experiment = static_cast<std::int16_t>(x);
    const std::string title = hostcall::titleOf(product);
    if (engineCharges)
      info.GetParentMZAndCharge(file, toInteger(sampleIndex), 0, toInteger(x), cycle, title, scan.parentMZ,
                                scan.charge);
    else
      scan.parentMZ = TuviFileInfo::ParseParentMZFromTitle(title);
    if (!(scan.parentMZ > 0)) {
      scan.verdict = ReadScan::Verdict::NoPrecursor;
      continue;
    }
    if (hostcall::numberOfPoints(product) == 0) {
      scan.verdict = ReadScan::Verdict::Empty;
      continue;
    }

    // A charge the file records is kept; the survey still places its precursor.
    scan.fileCharge = engineCharges && scan.charge > 0;
    // The survey is consulted even when the file gave a charge, since the precursor's m/z is still
    // refined; fileCharge decides later which charge is kept.
    if (surveyCharges) {
      if (!surveyLoaded) {
        const double surveyTime = cycleTime(file, sampleIndex, 0, 0, cycle);
        hostcall::check(survey->Load(sampleIndex, 0, 0, surveyTime, surveyTime), survey);
        surveyLoaded = true;
      }
      // The window is read from the host here and the refiner is given what was read. For a
      // precursor at 500 it spans 495 to 505, and a centroid may replace the precursor only
      // between 499.9 and 500.1.
      scan.refinement = refiner.submit(readSurveyWindow(survey, scan.parentMZ, kSurveyWindow));
    }
    // The product spectrum is loaded anew for the next scan, while this one may wait in the queue,
    // so it needs points of its own.
    scan.copy = copyOfScan(product);
    read.points += hostcall::numberOfPoints(scan.copy.get());
    scan.verdict = ReadScan::Verdict::Kept;
  }
}

void MExportMSMSToQuorvex::AssignReadCycles(std::deque<ReadCycle>& pending, std::size_t keep) {
  std::int64_t points = 0;
  for (const ReadCycle& read : pending) points += read.points;
  // A keep of 0 empties the queue. Otherwise the point limit can force more out: at 600,000
  // points, taking an oldest cycle of 150,000 leaves 450,000 and the loop stops. A single cycle
  // above the limit is assigned at once, even though it is the newest.
  while (pending.size() > keep || (!pending.empty() && points > kMaxPointsReadAhead)) {
    points -= pending.front().points;
    AssignReadCycle(pending.front());
    pending.pop_front();
  }
}

void MExportMSMSToQuorvex::AssignReadCycle(ReadCycle& read) {
  for (ReadScan& scan : read.scans) {
    // Counted before the verdict is looked at, so scans that are left out are included in the
    // number read.
    ++m_summary.msmsScansRead;
    switch (scan.verdict) {
      case ReadScan::Verdict::Loaded:  // its reading failed
        continue;
      case ReadScan::Verdict::NoPrecursor:
        ++m_summary.scansNoPrecursor;
        continue;
      case ReadScan::Verdict::Empty:
        ++m_summary.scansEmpty;
        continue;
      case ReadScan::Verdict::Kept:
        break;
    }
    if (scan.refinement) {
      // The survey's answer replaces any charge known before, 0 included, except the file's.
      const RefinedPrecursor refined = PrecursorRefiner::take(scan.refinement);
      // The refined m/z is set before the group is looked up, so scans are matched by their
      // refined precursors and not by those in the titles.
      scan.parentMZ = refined.parentMZ;
      if (!scan.fileCharge) scan.charge = refined.charge;
    }
    // The test has to follow the refinement, which may have just supplied the charge. An unknown
    // charge of 0 passes.
    if (m_params.getDiscardHighCharges() != 0 && scan.charge >= kHighCharge) {
      ++m_summary.scansHighChargeDiscarded;
      continue;
    }
    MSpectrum& group = FindOrCreateGroup(scan.parentMZ, scan.charge);
    group.NotePrecursor(scan.parentMZ);
    // The product scan's own time, not the cycle's.
    group.AddSpectrum(scan.copy, read.cycle, scan.time, 0, scan.experiment);
  }
  // Flushing waits until all scans of the cycle have joined, so a group that gets a scan in this
  // very cycle is not closed too early.
  if (read.complete) FlushGroups(read.cycle);
}

unsigned MExportMSMSToQuorvex::refinerWorkers() const {
  if (m_refinerWorkers) return *m_refinerWorkers;
  // The debug log is written in the order of the work, so with it the work stays on one thread.
  if (MLogger::isLogging()) return 0;
  return std::min(quorvex::system::availableCores() - 1, kMaxRefinerWorkers);
}

// Groups are tried oldest first and the first fit wins. With a tolerance of 0.1 and an open group
// at 500.00 with charge 2, a scan at 500.05 joins it with charge 2 or 0, but with charge 3 it
// starts a new group unless a later one fits. Had the group charge 0, it would take on charge 3
// and the scan.
MSpectrum& MExportMSMSToQuorvex::FindOrCreateGroup(double parentMZ, std::int16_t charge) {
  const double tolerance = m_params.getMSMSAvePrecursorTol();
  for (const auto& group : m_openGroups) {
    // The negated form also rejects a difference that is not a number, so such a precursor matches
    // no group.
    if (!(std::fabs(group->GetParentMZ() - parentMZ) <= tolerance)) continue;
    if (charge == 0 || group->GetChargeState() == charge) return *group;
    if (group->GetChargeState() == 0) {
      group->UpdateChargeState(charge);
      return *group;
    }
    // A different known charge is another precursor.
  }
  auto group = std::make_unique<MSpectrum>();
  group->SetInfo2(parentMZ, charge, m_params, m_fileInfo.get());
  m_openGroups.push_back(std::move(group));
  ++m_summary.groupsFormed;
  // The list holds pointers, so this reference stays valid when the list grows; it ends when
  // FlushGroups erases the group.
  return *m_openGroups.back();
}

void MExportMSMSToQuorvex::FlushGroups(std::int32_t cycle) {
  // Held in 64 bits so that adding it to a cycle number below cannot overflow.
  const std::int64_t maxGap = m_params.getMSMSAveMaxCycBetween();
  // Going backwards, an erase shifts only groups that were already visited, so none is skipped.
  // The decrement inside the condition also ends the loop correctly for an empty list.
  for (std::size_t k = m_openGroups.size(); k-- > 0;) {
    MSpectrum& group = *m_openGroups[k];
    // With a last cycle of 10 and a gap of 3, the group stays open through cycle 13 and is written
    // after cycle 14 if that brought it no scan.
    if (cycle != -1 && cycle <= std::int64_t{group.GetLastCycle()} + maxGap) continue;
    writeGroup(group);
    m_openGroups.erase(m_openGroups.begin() + static_cast<std::ptrdiff_t>(k));
  }
}

// The text comes from the shared buffer, so it covers earlier exports too. Groups of an export
// still under way are certain to be in it only once that export has returned.
std::string MExportMSMSToQuorvex::GetResultString() {
  WriteLog("MExportMSMSToQuorvex.getResultString - start");
  std::string text = GetQueryStringHelper().helper().GetString();
  WriteLog("MExportMSMSToQuorvex.getResultString - end");
  return text;
}

std::string MExportMSMSToQuorvex::GetResultFilename() {
  WriteLog("MExportMSMSToQuorvex.GetResultFilename - start");
  std::string name = GetQueryStringHelper().helper().GetFilename();
  WriteLog("MExportMSMSToQuorvex.GetResultFilename - end");
  return name;
}

}  // namespace macro
