/*
 * Exercises the peak export both through the C++ class and through its automation object. Spectra
 * are built in memory or written as small data files into a temporary directory, and the exported
 * text is compared exactly. Where a profile must be centroided, a fake library returns preset
 * centroids and records its calls, so those checks concern the settings passed on and not the peak
 * finding.
 */
#include "macro/core/MExportMSToQuorvex.h"

#include <gtest/gtest.h>

#include "lumeris/data/MemoryDataFile.h"
#include "lumeris/data/ScanTypes.h"
#include "lumeris/data/TuviFile.h"
#include "macro/core/CoreTestSupport.h"
#include "macro/core/MExportMSToQuorvexObject.h"
#include "macro/settings/MacroError.h"

namespace macro {
namespace {

namespace st = lumeris::scan_type;
using testing::spectrumOf;
using testing::XY;

// Splits on CR LF and requires it after the last line too: a tail without it is reported as a
// failure and left out. Empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "line without CR LF";
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Shares one settings object per test; a test changes values on m_params before it asks for
// params().
class MSExportTest : public testing::SpectrumTest {
 protected:
  ParametersView params() { return ParametersView(m_params); }

  com::ComPtr<host::MemoryXYData> centroided(const std::vector<XY>& points) {
    auto s = spectrumOf(points);
    // The flag makes the exporter write the points as they are, without calling the math library.
    s->setCentroided(true);
    return s;
  }

  testing::ScopedTempDir m_dir;
  com::ComPtr<ProcessingParametersObject> m_params = ProcessingParametersObject::create();
};

// n peaks at m/z 200, 210, ... with intensity 1000, and the peaks given on top.
std::vector<XY> peaks(int n, std::vector<XY> extra = {}) {
  std::vector<XY> points = std::move(extra);
  // The loop starts at the number of extra peaks, so n is the total. With two extras and n = 50 it
  // adds 48 peaks, the first at m/z 220.
  for (int i = static_cast<int>(points.size()); i < n; ++i) points.push_back({200.0 + 10 * i, 1000});
  return points;
}

// The filler peaks of 1000 are the largest in each case, which puts the weak limit at 10.
TEST_F(MSExportTest, WeakPeaksGoOnlyFromListsOfMoreThanFiftyAndLightOnesAlways) {
  struct Case {
    const char* name;
    int n;
    bool msms;
    std::vector<XY> firstPeaks;
    std::vector<std::string> firstLines;  // the lines written for firstPeaks
  };
  // The first two cases differ by one peak in length: at 50 even 0.5 stays, at 51 an intensity of
  // exactly 10 goes. The third sits on the m/z limit, which is itself excluded.
  const Case cases[] = {
      {"50 peaks keep the weak", 50, false, {{150, 0.5}, {160, 10}}, {"150 0.5", "160 10"}},
      {"51 peaks drop exactly 1 %", 51, false, {{150, 10}, {160, 10.001}}, {"160 10.001"}},
      {"m/z 100 is dropped in MS mode", 10, false, {{100, 500}, {100.0001, 500}}, {"100.0001 500"}},
      {"MS/MS mode keeps weak and light peaks", 51, true, {{100, 500}, {150, 10}, {20, 1}},
       {"100 500", "150 10", "20 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new exporter for each case, because MS/MS mode cannot be switched off again and text
    // accumulates.
    MExportMSToQuorvex exporter;
    if (c.msms) exporter.SetMSMS();
    auto spectrum = centroided(peaks(c.n, c.firstPeaks));
    exporter.DoExportSpectrum(spectrum.get(), params());
    const auto lines = linesOf(exporter.GetResultString());
    // Every filler peak passes both filters, so the expected count is easy to derive: the 51-peak
    // MS case gives 1 + 49 = 50 lines.
    const std::size_t others = static_cast<std::size_t>(c.n) - c.firstPeaks.size();
    // Must stop the test on a mismatch, since the next check takes that many lines from the front
    // of the vector.
    ASSERT_EQ(lines.size(), c.firstLines.size() + others);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(c.firstLines.size())),
              c.firstLines);
  }
}

TEST_F(MSExportTest, ProfileSpectrumIsCentroidedOnACopyWithTheSurveySettings) {
  testing::ScopedFakeCurvix library;
  // 40 centroids, two of them at or below m/z 100, one very weak.
  std::vector<XY> centroids = {{90, 5}, {100, 7}, {150, 0.001}};
  for (int i = 0; i < 37; ++i) centroids.push_back({200.0 + i, 1000});
  library.state().centroids = centroids;
  ProcessingParameters& p = m_params->parameters();
  p.setDDESurveyHtPerc(30);
  p.setDDESurveyMergeDist(12);
  p.setDDEMergeDistInPPM(true);
  p.setMSMSSmoothCentroid(true);
  // Differs from the survey value of 30, so using the wrong setting would show up in the height
  // fraction below.
  p.setMSMSCentroidHtPerc(80);  // not used for MS spectra
  const std::vector<XY> profile = {{300, 1}, {300.1, 5}, {300.2, 9}, {300.3, 5}, {300.4, 1}};
  auto spectrum = spectrumOf(profile);
  MExportMSToQuorvex exporter;
  exporter.DoExportSpectrum(spectrum.get(), params());

  // Smoothing comes first, and the ppm flag selects the ppm variant of the centroid call. No
  // charge state call follows, because the export does not ask for one.
  EXPECT_EQ(library.state().methods(), (std::vector<std::string>{"SavitzkyGolaySmooth", "Centroid2PPM"}));
  // The 30 percent set above reaches the library as a fraction; calls[1] is the centroid call,
  // after smoothing.
  EXPECT_DOUBLE_EQ(library.state().calls[1].heightFraction, 0.3);
  EXPECT_EQ(library.state().calls[1].mergeDistance, 12);
  EXPECT_EQ(testing::pointsOf(spectrum.get()), profile);  // the caller's spectrum is untouched
  const auto lines = linesOf(exporter.GetResultString());
  // Of the 40 centroids, those at m/z 90 and 100 are dropped. The one of 0.001 stays because the
  // list has no more than 50 peaks.
  ASSERT_EQ(lines.size(), 38u);
  EXPECT_EQ(lines[0], "150 0.001");
}

TEST_F(MSExportTest, CentroidedSpectrumIsWrittenWithoutTheLibrary) {
  testing::ScopedFakeCurvix library;
  auto spectrum = centroided({{445.123456, 12.34567}, {500, 3}});
  MExportMSToQuorvex exporter;
  exporter.DoExportSpectrum(spectrum.get(), params());
  exporter.DoExportSpectrum(spectrum.get(), params());  // appends
  // Values are rounded to four decimals and written without trailing zeros, so 445.123456 becomes
  // 445.1235 and 500 stays 500.
  EXPECT_EQ(exporter.GetResultString(), "445.1235 12.3457\r\n500 3\r\n445.1235 12.3457\r\n500 3\r\n");
  EXPECT_TRUE(library.state().calls.empty());
}

TEST_F(MSExportTest, FileExportSumsTheMiddleCyclesOfTheOnlyExperiment) {
  lumeris::DataFileBuilder b;
  b.sample("PMF").period().experiment(st::kTofMs);
  // Each cycle has its own m/z (400, 401, 402) plus a shared peak at 500, so the output tells
  // which cycles were summed.
  for (int i = 0; i < 3; ++i) b.cycle(60.0 + 6 * i).scan(0, {{400.0 + i, 10.0 + i}, {500.0, 1}});
  const auto path = (m_dir.path() / "pmf.tuvi").string();
  lumeris::writeTuviFile(b.model(), path);
  MExportMSToQuorvex exporter;
  exporter.DoExportFile(path, 1, params());
  // With three cycles only the middle one is used. The shared peak therefore has intensity 1,
  // where a sum over all cycles would give 3.
  EXPECT_EQ(exporter.GetResultString(), "401 11\r\n500 1\r\n");
}

// Goes through the automation object so that the error code and the description a client sees are
// checked as well.
TEST_F(MSExportTest, MultiPeriodAndMultiExperimentSamplesAreRefusedBeforeWriting) {
  const auto periods = lumeris::DataFileBuilder()
                           .sample("two periods")
                           .period().experiment(st::kTofMs).cycle(1).scan(0, {{400, 1}})
                           .period().experiment(st::kTofMs).cycle(2).scan(0, {{400, 1}})
                           .model();
  const auto experiments = lumeris::DataFileBuilder()
                               .sample("two experiments")
                               .period().experiment(st::kTofMs).experiment(st::kTofProduct)
                               .cycle(1).scan(0, {{400, 1}})
                               .model();
  struct Case {
    const char* name;
    lumeris::DataModel model;
    std::string message;
  };
  const Case cases[] = {
      {"periods", periods, "Cannot process multi-period samples."},
      {"experiments", experiments, "Cannot process multi-experiment samples."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = (m_dir.path() / "refused.tuvi").string();
    lumeris::writeTuviFile(c.model, path);
    auto object = MExportMSToQuorvexObject::create();
    const auto query = m_dir.path() / "refused.qgf";
    // Gives the buffer a known file name, so the test can check that the refusal left no file
    // there.
    object->exporter().GetQueryStringHelper().helper().SetFilename(query.string());
    com::BSTR file = com::bstrFromUtf8(path);
    std::int32_t sample = 1;
    com::IUnknown* settings = m_params->identity();
    // The low part of the code, 1, is the macro error number.
    EXPECT_EQ(object->DoExportFile(&file, &sample, &settings), com::hresultOf(0x800A0001u));
    // The string is passed by reference and stays the caller's to free.
    com::SysFreeString(file);
    com::ComPtr<com::IErrorInfo> info;
    // Must stop the test if there is no error object, because info is dereferenced next.
    ASSERT_EQ(com::GetErrorInfo(0, info.put()), com::S_OK);
    com::Bstr description;
    info->GetDescription(description.put());
    EXPECT_EQ(description.utf8(), c.message);
    EXPECT_FALSE(std::filesystem::exists(query));
    EXPECT_EQ(object->exporter().GetResultString(), "");
  }
}

TEST_F(MSExportTest, AutomationClassWritesByNameAndLogsTheResultCalls) {
  testing::ScopedDebugLog log;
  auto object = MExportMSToQuorvexObject::create();
  auto spectrum = centroided({{50, 1}, {150, 2}});
  std::vector<com::VARIANT> none;
  // Calling by name also tests the method table, not only the C++ methods.
  ASSERT_EQ(com::invokeByName(object.get(), "SetMSMS", com::DISPATCH_METHOD, none, nullptr, nullptr), com::S_OK);
  // The owning variants outlive the plain copies handed to the call.
  const com::Variant spectrumArg = com::Variant::unknown(spectrum->identity());
  const com::Variant paramsArg = com::Variant::unknown(m_params->identity());
  std::vector<com::VARIANT> args = {spectrumArg, paramsArg};
  ASSERT_EQ(com::invokeByName(object.get(), "DoExportSpectrum", com::DISPATCH_METHOD, args, nullptr, nullptr),
            com::S_OK);
  com::Variant text, name;
  ASSERT_EQ(com::invokeByName(object.get(), "GetResultString", com::DISPATCH_METHOD, none, &text, nullptr), com::S_OK);
  // The peak at m/z 50 is written because MS/MS mode was set earlier on the same object.
  EXPECT_EQ(com::utf8FromBstr(text.bstrVal), "50 1\r\n150 2\r\n");
  ASSERT_EQ(com::invokeByName(object.get(), "GetResultFilename", com::DISPATCH_METHOD, none, &name, nullptr), com::S_OK);
  // A reverse search from position 0 can match only at the start, so this tests for the prefix.
  EXPECT_NE(std::filesystem::path(com::utf8FromBstr(name.bstrVal)).filename().string().rfind("qvx", 0),
            std::string::npos);
  // The comparison covers the whole log, so it also shows that SetMSMS and the export wrote no
  // lines of their own.
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"MExportMSToQuorvex.getResultString - start",
                                                   "MExportMSToQuorvex.getResultString - end",
                                                   "MExportMSToQuorvex.GetResultFilename - start",
                                                   "MExportMSToQuorvex.GetResultFilename - end"}));
  // Removing a name that does not exist is not an error, so this works whether or not the file was
  // created.
  std::filesystem::remove(com::utf8FromBstr(name.bstrVal));

  // A valid COM object of the wrong kind: the settings object has no spectrum interface, which
  // gives error 13 (hex D).
  com::IUnknown* notASpectrum = m_params->identity();
  com::IUnknown* settings = m_params->identity();
  EXPECT_EQ(object->DoExportSpectrum(&notASpectrum, &settings), com::hresultOf(0x800A000Du));
}

}  // namespace
}  // namespace macro
