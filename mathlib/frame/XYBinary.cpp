#include "mathlib/frame/XYBinary.h"

#include <cstring>
#include <new>
#include <string>

#include "mathlib/frame/MethodFrame.h"
#include "mathlib/frame/ModuleCounter.h"
#include "mathlib/frame/XYDataAdapter.h"
#include "mathlib/operations/XYBinary.h"

namespace curvix {

namespace {

// A block argument: a null string is a bare E_POINTER.
std::string_view blockOf(BSTR s) {
  requirePointer(s);
  return com::bytesOf(s);
}

}  // namespace

XYBinary::XYBinary() : DispatchObject(&moduleCounter()) {}

HRESULT XYBinary::ConvertToBinary(IUnknown* xyData, std::int32_t swapBytes, BSTR* binaryData) {
  return runMethod(kXYBinaryClsid, [&] {
    requirePointer(binaryData);
    *binaryData = nullptr;
    const std::string block = toBinary(readXYData(xyData), swapBytes != 0);
    *binaryData = com::bstrFromBytes(block);
    if (!*binaryData) throw std::bad_alloc();
  });
}

HRESULT XYBinary::ConvertFromBinary(BSTR binaryData, std::int32_t swapBytes, IUnknown* xyData) {
  return runMethod(kXYBinaryClsid, [&] {
    // The swap goes through the object's own interface and stays done even
    // when the block then proves invalid; its failure is passed on as it is.
    if (swapBytes != 0)
      if (HRESULT hr = Swap4Bytes(binaryData); com::FAILED(hr)) failWith(hr);
    const XYPointList points = fromBinary(blockOf(binaryData));
    writeXYData(xyData, points, "Binary Data");
  });
}

HRESULT XYBinary::Swap4Bytes(BSTR binaryData) {
  return runMethod(kXYBinaryClsid, [&] {
    // An empty or null string needs no change.
    if (!binaryData) return;
    std::string bytes(com::bytesOf(binaryData));
    swap4Bytes(bytes);
    // Back into the caller's own buffer: the string is changed in place.
    std::memcpy(reinterpret_cast<char*>(binaryData), bytes.data(), bytes.size());
  });
}

HRESULT XYBinary::AddBinary(BSTR binary1, BSTR binary2, BSTR* binarySum, float tolerance) {
  return runMethod(kXYBinaryClsid, [&] {
    const std::string_view block1 = blockOf(binary1);
    binaryPointCount(block1);
    const std::string_view block2 = blockOf(binary2);
    binaryPointCount(block2);
    requirePointer(binarySum);
    const std::string merged = addBinary(block1, block2, tolerance);
    BSTR result = com::bstrFromBytes(merged);
    if (!result) throw std::bad_alloc();
    com::SysFreeString(*binarySum);
    *binarySum = result;
  });
}

}  // namespace curvix
