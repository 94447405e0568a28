#pragma once
// Thin throwing wrappers over the host data objects and the creatable host classes, for the
// macro's spectrum code. Every failure of the host passes on unchanged as com::ComError (with
// the host's error object when it gives one). Point indexes are 1-based; periods, experiments
// and cycles 0-based; times in seconds.
#include <cstdint>
#include <string>

#include "macro/host/HostInterfaces.h"
#include "platform/automation/Activation.h"
#include "platform/automation/ErrorInfo.h"

namespace macro::hostcall {

using com::check;

// A host object the caller passed: null, or one that is not of the wanted kind, is a type
// mismatch (error 13), as a typed argument of the wrong kind is in the script runtime.
template <class I>
com::ComPtr<I> require(com::IUnknown* object);

// Same as require, but null stays null (an argument that may be absent).
template <class I>
com::ComPtr<I> optional(com::IUnknown* object);

std::int32_t numberOfPoints(host::HostXYData* data);
double xAt(host::HostXYData* data, std::int32_t index);
double yAt(host::HostXYData* data, std::int32_t index);
std::string titleOf(host::HostXYData* data);
// Whether the host reports the spectrum as centroided (peak sticks, not a profile).
bool isCentroided(host::HostSpectrum* spectrum);
// The largest Y (0 when empty).
double largestY(host::HostXYData* data);
// FindIndexOfX with its mode: 0 floor, 1 nearest, 2 ceiling; 0 when empty.
std::int32_t indexOfX(host::HostXYData* data, double x, std::int32_t mode);

// Whole spectra moved as one block (HostXYBlock) when the object offers it, else point by point
// with the calls the block stands for: the same points, the same errors. xy holds x then y of
// each point (2 * count values); indexes are 1-based.
// GetPoint of points first .. first + count - 1 into xy.
void readPoints(host::HostXYData* data, std::int32_t first, std::int32_t count, double* xy);
// SetNumberOfPoints(count), then SetPoint of each point of xy.
void writePoints(host::HostXYData* data, std::int32_t count, const double* xy);
// SetNumberOfPoints(count) on destination, then SetPoint of each point read with GetPoint from
// source, first on.
void copyPoints(host::HostXYData* source, std::int32_t first, std::int32_t count, host::HostXYData* destination);

// New, empty objects of the host's creatable classes.
com::ComPtr<host::HostSpectrum> newSpectrum();
com::ComPtr<host::HostXYData> newXYData();
// A file spectrum bound to the data file at path.
com::ComPtr<host::HostFileSpectrum> newFileSpectrum(const std::string& path);
com::ComPtr<host::HostFileChromatogram> newFileChromatogram();
// The data file of a sample, through a new HostFileOpener.
com::ComPtr<host::HostDataFile> openDataFile(const std::string& path, std::int32_t sampleIndex);

}  // namespace macro::hostcall

// ---- templates ----
#include "macro/settings/MacroError.h"

namespace macro::hostcall {

template <class I>
com::ComPtr<I> optional(com::IUnknown* object) {
  if (!object) return {};
  com::ComPtr<I> typed;
  if (com::FAILED(object->QueryInterface(I::kIID, typed.putVoid())) || !typed) throw typeMismatchError();
  return typed;
}

template <class I>
com::ComPtr<I> require(com::IUnknown* object) {
  if (!object) throw typeMismatchError();
  return optional<I>(object);
}

}  // namespace macro::hostcall
