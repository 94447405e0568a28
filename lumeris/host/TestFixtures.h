#pragma once
// Small data files for the host tests, written as .tuvi documents into a
// folder of the test process.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "lumeris/data/MemoryDataFile.h"
#include "lumeris/data/ScanTypes.h"
#include "lumeris/data/TuviFile.h"
#include "platform/automation/ErrorInfo.h"

namespace lumeris::host::testing {

// A folder removed with everything in it when the process ends.
inline const std::filesystem::path& fixtureFolder() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "lumeris-host-XXXXXX").string();
      if (!mkdtemp(pattern.data())) std::abort();
      path = pattern;
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static Folder folder;
  return folder.path;
}

inline std::filesystem::path writeFixture(const DataModel& model, const std::string& name) {
  std::filesystem::path path = fixtureFolder() / name;
  writeTuviFile(model, path);
  return path;
}

// Plain MS/MS, two samples of two periods. Times in seconds.
//   Sample 1 "Digest A"
//     period 0: TOF MS, Product fixed at 445.23; cycles at 60, 66, 72 s,
//               the product experiment has no scan in the last one
//     period 1: Product fixed at 622.1; cycles at 120 and 126 s
//   Sample 2 "Digest B"
//     period 0: TOF MS, one cycle at 30 s; period 1: Q1 scan, no cycles
inline DataModel plainMsMsModel() {
  using namespace scan_type;
  return DataFileBuilder()
      .sample("Digest A")
      .period().experiment(kTofMs).experiment(kProduct, 445.23)
      .cycle(60).scan(0, {{400.0, 10}, {400.5, 20}}).scan(1, {{120.1, 5}, {230.2, 7}})
      .cycle(66).scan(0, {{400.0, 12}}).scan(1, {{120.1, 3}, {300.5, 4}})
      .cycle(72).scan(0, {{400.0, 8}})
      .period().experiment(kProduct, 622.1)
      .cycle(120).scan(0, {{200.0, 1}})
      .cycle(126).scan(0, {{200.0, 2}, {250.0, 3}})
      .sample("Digest B")
      .period().experiment(kTofMs)
      .cycle(30).scan(0, {{500.0, 50}})
      .period().experiment(kQ1Scan)
      .model();
}

// A profile survey scan: a peak at 445.23 and its isotope at 445.73
// (charge 2), sampled every 0.01 m/z with zeros between them.
inline std::vector<Point> surveyProfile(double scale) {
  std::vector<Point> points;
  auto peak = [&](double centre, double height) {
    for (int i = -8; i <= 8; ++i) {
      const double mz = centre + 0.01 * i;
      const double y = height * std::exp(-0.5 * std::pow((mz - centre) / 0.02, 2));
      points.push_back({mz, i == -8 || i == 8 ? 0.0 : scale * y});
    }
  };
  peak(445.23, 100);
  peak(445.73, 60);
  return points;
}

// Data-dependent, one sample of one period: TOF MS survey and two TOF
// Product experiments (fixed mass 0). Cycles at 600, 603, 606, 609 s:
//   c0: survey, product 1 (445.23, 2+), product 2 (512.8, 3+)
//   c1: survey, product 1 (445.24, 2+)
//   c2: survey only
//   c3: survey, product 2 (600.3, 2+)
inline DataModel dataDependentModel() {
  using namespace scan_type;
  return DataFileBuilder()
      .sample("DDE run")
      .period().experiment(kTofMs).experiment(kTofProduct).experiment(kTofProduct)
      .cycle(600).scan(0, surveyProfile(1.0)).profile()
                 .scan(1, {{150.1, 10}, {250.2, 20}}).precursor(445.23, 2)
                 .scan(2, {{175.0, 4}}).precursor(512.8, 3)
      .cycle(603).scan(0, surveyProfile(0.5)).profile()
                 .scan(1, {{150.1, 6}, {260.3, 2}}).precursor(445.24, 2)
      .cycle(606).scan(0, surveyProfile(0.25)).profile()
      .cycle(609).scan(0, surveyProfile(0.125)).profile()
                 .scan(2, {{180.0, 9}}).precursor(600.3, 2)
      .model();
}

inline const std::filesystem::path& plainMsMsFile() {
  static const std::filesystem::path path = writeFixture(plainMsMsModel(), "plain.tuvi");
  return path;
}

inline const std::filesystem::path& dataDependentFile() {
  static const std::filesystem::path path = writeFixture(dataDependentModel(), "dde.tuvi");
  return path;
}

inline double sumOf(const std::vector<Point>& points) {
  double sum = 0;
  for (const Point& p : points) sum += p.intensity;
  return sum;
}

// The description of the thread's error object ("" when there is none);
// takes the object off the thread.
inline std::string threadErrorDescription() {
  com::ComPtr<com::IErrorInfo> info;
  if (com::GetErrorInfo(0, info.put()) != com::S_OK || !info) return "";
  com::Bstr text;
  info->GetDescription(text.put());
  return text.utf8();
}

// The precursor as the macro reads it from a title: the number between
// the first "(" and the next ")"; 0 when there is none.
inline double precursorOfTitle(const std::string& title) {
  const auto open = title.find('(');
  if (open == std::string::npos) return 0;
  const auto close = title.find(')', open);
  if (close == std::string::npos) return 0;
  return std::atof(title.substr(open + 1, close - open - 1).c_str());
}

}  // namespace lumeris::host::testing
