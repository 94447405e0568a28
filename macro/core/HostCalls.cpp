#include "macro/core/HostCalls.h"

#include "platform/automation/Activation.h"
#include "platform/automation/Bstr.h"

namespace macro::hostcall {
namespace {

template <class I>
com::ComPtr<I> created(com::ComPtr<I> object, const char* what) {
  if (!object) throw com::ComError(com::E_POINTER, std::string("The host gave no ") + what + " object.");
  return object;
}

}  // namespace

std::int32_t numberOfPoints(host::HostXYData* data) {
  std::int32_t n = 0;
  check(data->GetNumberOfPoints(&n), data);
  return n;
}

double xAt(host::HostXYData* data, std::int32_t index) {
  double x = 0;
  check(data->GetX(index, &x), data);
  return x;
}

double yAt(host::HostXYData* data, std::int32_t index) {
  double y = 0;
  check(data->GetY(index, &y), data);
  return y;
}

std::string titleOf(host::HostXYData* data) {
  com::Bstr title;
  check(data->GetTitle(title.put()), data);
  return title.utf8();
}

bool isCentroided(host::HostSpectrum* spectrum) {
  com::VARIANT_BOOL centroided = com::VARIANT_FALSE;
  check(spectrum->IsCentroided(&centroided), spectrum);
  return centroided != com::VARIANT_FALSE;
}

double largestY(host::HostXYData* data) {
  double low = 0, high = 0;
  check(data->GetYRange(&low, &high), data);
  return high;
}

std::int32_t indexOfX(host::HostXYData* data, double x, std::int32_t mode) {
  std::int32_t index = 0;
  check(data->FindIndexOfX(x, mode, &index), data);
  return index;
}

com::ComPtr<host::HostSpectrum> newSpectrum() {
  return com::createInstance<host::HostSpectrum>(host::kHostSpectrumClsid);
}

com::ComPtr<host::HostXYData> newXYData() {
  return com::createInstance<host::HostXYData>(host::kHostXYDataClsid);
}

com::ComPtr<host::HostFileSpectrum> newFileSpectrum(const std::string& path) {
  auto spectrum = com::createInstance<host::HostFileSpectrum>(host::kHostFileSpectrumClsid);
  com::Bstr name(path);
  check(spectrum->SetDataFile(name.get()), spectrum.get());
  return spectrum;
}

com::ComPtr<host::HostFileChromatogram> newFileChromatogram() {
  return com::createInstance<host::HostFileChromatogram>(host::kHostFileChromatogramClsid);
}

com::ComPtr<host::HostDataFile> openDataFile(const std::string& path, std::int32_t sampleIndex) {
  auto opener = com::createInstance<host::HostFileOpener>(host::kHostFileOpenerClsid);
  com::ComPtr<host::HostDataFile> file;
  com::Bstr name(path);
  check(opener->OpenDataFile(name.get(), sampleIndex, file.put()), opener.get());
  return created(std::move(file), "data file");
}

}  // namespace macro::hostcall
