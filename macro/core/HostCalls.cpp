/*
 * Turns the host's COM calls into functions that return plain values or owning pointers, and
 * passes each result to check together with the object that gave it. The functions that move many
 * points prefer the object's block interface and go point by point when it has none; points count
 * from 1. Those that create objects do so by class id, and where a path is given the file is set
 * or opened before the object is returned.
 */
#include "macro/core/HostCalls.h"

#include "platform/automation/Activation.h"
#include "platform/automation/Bstr.h"

namespace macro::hostcall {
namespace {

template <class I>
com::ComPtr<I> created(com::ComPtr<I> object, const char* what) {
  // A call may succeed and still leave its out pointer null; this reports it here, before a caller
  // can use the pointer.
  if (!object) throw com::ComError(com::E_POINTER, std::string("The host gave no ") + what + " object.");
  return object;
}

// The object's block interface, or null when it offers none.
com::ComPtr<host::HostXYBlock> blockOf(host::HostXYData* data) {
  com::ComPtr<host::HostXYBlock> block;
  if (com::FAILED(data->QueryInterface(host::HostXYBlock::kIID, block.putVoid()))) block.reset();
  return block;
}

}  // namespace

void readPoints(host::HostXYData* data, std::int32_t first, std::int32_t count, double* xy) {
  // With a count of 0 neither way touches xy, so an empty range always succeeds.
  if (const auto block = blockOf(data); block && count > 0) {
    if (com::SUCCEEDED(block->GetPoints(first, count, xy))) return;
    // Its failure names the range; the point calls below name the point, as they always have.
  }
  // xy holds x and y in turn, hence the step of 2: first 5 and count 2 fill xy[0] to xy[3] from
  // points 5 and 6.
  for (std::int32_t k = 0; k < count; ++k, xy += 2) check(data->GetPoint(first + k, xy, xy + 1), data);
}

void writePoints(host::HostXYData* data, std::int32_t count, const double* xy) {
  if (const auto block = blockOf(data)) {
    // Unlike in readPoints, a failure of the block call is final and is not retried point by
    // point.
    check(block->SetPoints(count, xy), data);
    return;
  }
  // The size comes first, so that every index up to count exists when SetPoint reaches it.
  check(data->SetNumberOfPoints(count), data);
  for (std::int32_t i = 1; i <= count; ++i, xy += 2) check(data->SetPoint(i, xy[0], xy[1]), data);
}

void copyPoints(host::HostXYData* source, std::int32_t first, std::int32_t count, host::HostXYData* destination) {
  if (const auto block = blockOf(destination)) {
    if (const com::HRESULT hr = block->CopyPoints(source, first, count); com::FAILED(hr)) {
      // A point the source lacks is the source's failure, as its GetPoint would have given it.
      check(hr, hr == com::DISP_E_BADINDEX ? source : destination);
    }
    return;
  }
  check(destination->SetNumberOfPoints(count), destination);
  for (std::int32_t i = first; i < first + count; ++i) {
    double x = 0, y = 0;
    check(source->GetPoint(i, &x, &y), source);
    // The destination is numbered from 1 again: with first 5 and count 3, points 5, 6 and 7 become
    // 1, 2 and 3.
    check(destination->SetPoint(i - first + 1, x, y), destination);
  }
}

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
  // A path the host refuses fails here, so the caller never gets a spectrum without its file.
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
