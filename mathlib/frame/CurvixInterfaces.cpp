/*
 * Builds the run-time description of each dual interface: its name, its IID and its members in the
 * order the interface declares them. Each describe() makes its description on the first call,
 * keeps it in a function-local static and returns a reference to that same object from then on.
 * The chains pass no member numbers, so their order has to follow the declarations in the header,
 * which are in DISPID order. A member added, moved or removed there needs the same change here.
 */
#include "mathlib/frame/CurvixInterfaces.h"

namespace curvix {

using com::In;
using com::InterfaceBuilder;
using com::Out;
using com::RetVal;

// Help strings are the builder's defaults: "method X" / "property X".

const com::InterfaceInfo& ICurvixVersionObject::describe() {
  // C++ runs this initialisation once even when several threads make the first call together, and
  // tries again on the next call if it throws. RetVal turns the version pointer into the call's
  // result: a dispatch caller passes no argument and gets the number back.
  static const com::InterfaceInfo info =
      InterfaceBuilder<ICurvixVersionObject>("ICurvixVersionObject", kIID, "ICurvixVersionObject Interface")
          .method<&ICurvixVersionObject::GetLibraryVersion>("GetLibraryVersion", {RetVal})
          .build();
  return info;
}

const com::InterfaceInfo& IGeneralCurvix::describe() {
  // No direction lists are given here: the parameters are numbers and object pointers, and results
  // go into the XY data objects passed in. Counting from 1 in this order, ExtractRange is 10 and
  // NaturalLogY is 17, so a method put in front of Pad would move Pad and all that follow it.
  static const com::InterfaceInfo info =
      InterfaceBuilder<IGeneralCurvix>("IGeneralCurvix", kIID, "IGeneralCurvix Interface")
          .method<&IGeneralCurvix::AdjustXValues>("AdjustXValues")
          .method<&IGeneralCurvix::AdjustYValues>("AdjustYValues")
          .method<&IGeneralCurvix::AddMissingZeros>("AddMissingZeros")
          .method<&IGeneralCurvix::AddMissingZerosTOF>("AddMissingZerosTOF")
          .method<&IGeneralCurvix::MakeEquallySpaced>("MakeEquallySpaced")
          .method<&IGeneralCurvix::Normalise>("Normalise")
          .method<&IGeneralCurvix::ReplaceWithOnes>("ReplaceWithOnes")
          .method<&IGeneralCurvix::PowerWeightIntensities>("PowerWeightIntensities")
          .method<&IGeneralCurvix::Correlate>("Correlate")
          .method<&IGeneralCurvix::ExtractRange>("ExtractRange")
          .method<&IGeneralCurvix::Pad>("Pad")
          .method<&IGeneralCurvix::Multiply>("Multiply")
          .method<&IGeneralCurvix::Divide>("Divide")
          .method<&IGeneralCurvix::ThresholdData>("ThresholdData")
          .method<&IGeneralCurvix::WilmCorrelation>("WilmCorrelation")
          .method<&IGeneralCurvix::SortXY>("SortXY")
          .method<&IGeneralCurvix::NaturalLogY>("NaturalLogY")
          .build();
  return info;
}

const com::InterfaceInfo& ISimpleCurvix::describe() {
  // One direction for each parameter, in order: the data object goes in and the three sums come
  // out through pointers.
  static const com::InterfaceInfo info =
      InterfaceBuilder<ISimpleCurvix>("ISimpleCurvix", kIID, "ISimpleCurvix Interface")
          .method<&ISimpleCurvix::GetYStatistics>("GetYStatistics", {In, Out, Out, Out})
          .build();
  return info;
}

const com::InterfaceInfo& IFFTCurvix::describe() {
  // As with IGeneralCurvix, output goes into a data object from the caller, such as the third one
  // of MultiplyFFT, so no parameter needs marking as out.
  static const com::InterfaceInfo info = InterfaceBuilder<IFFTCurvix>("IFFTCurvix", kIID, "IFFTCurvix Interface")
                                             .method<&IFFTCurvix::ForwardFFT>("ForwardFFT")
                                             .method<&IFFTCurvix::ReverseFFT>("ReverseFFT")
                                             .method<&IFFTCurvix::GetOnePartOfFFT>("GetOnePartOfFFT")
                                             .method<&IFFTCurvix::ConjugateFFT>("ConjugateFFT")
                                             .method<&IFFTCurvix::MultiplyFFT>("MultiplyFFT")
                                             .build();
  return info;
}

const com::InterfaceInfo& IMatLabUtils::describe() {
  // The put_ prefix belongs to the C++ names only; the property names leave it out. There is no
  // matching get for these six, so a client can set them but not read them back. ConvertToMatLab
  // comes first as 1 and the properties follow as 2 to 7.
  static const com::InterfaceInfo info =
      InterfaceBuilder<IMatLabUtils>("IMatLabUtils", kIID, "IMatLabUtils Interface")
          .method<&IMatLabUtils::ConvertToMatLab>("ConvertToMatLab")
          .propertyPut<&IMatLabUtils::put_MassListMatrixName>("MassListMatrixName")
          .propertyPut<&IMatLabUtils::put_ScanTimeMatrixName>("ScanTimeMatrixName")
          .propertyPut<&IMatLabUtils::put_FileNameMatrixName>("FileNameMatrixName")
          .propertyPut<&IMatLabUtils::put_IntensityMatrixName>("IntensityMatrixName")
          .propertyPut<&IMatLabUtils::put_SaveFileNameMatrix>("SaveFileNameMatrix")
          .propertyPut<&IMatLabUtils::put_UseScanTimeNotScanNumber>("UseScanTimeNotScanNumber")
          .build();
  return info;
}

const com::InterfaceInfo& IProcessingCurvix::describe() {
  // The PPM variants are members of their own, 5 and 6, rather than a flag on Centroid2, and
  // SetDataEventsStatus closes the list as 8.
  static const com::InterfaceInfo info =
      InterfaceBuilder<IProcessingCurvix>("IProcessingCurvix", kIID, "IProcessingCurvix Interface")
          .method<&IProcessingCurvix::Centroid>("Centroid")
          .method<&IProcessingCurvix::AssignChargeStates>("AssignChargeStates")
          .method<&IProcessingCurvix::Centroid2>("Centroid2")
          .method<&IProcessingCurvix::Centroid2WithStartsAndStops>("Centroid2WithStartsAndStops")
          .method<&IProcessingCurvix::Centroid2PPM>("Centroid2PPM")
          .method<&IProcessingCurvix::Centroid2WithStartsAndStopsPPM>("Centroid2WithStartsAndStopsPPM")
          .method<&IProcessingCurvix::SavitzkyGolaySmooth>("SavitzkyGolaySmooth")
          .method<&IProcessingCurvix::SetDataEventsStatus>("SetDataEventsStatus")
          .build();
  return info;
}

// ConvertToBinary returns its new string as the call's result, so a dispatch caller passes two
// arguments for its three parameters.
const com::InterfaceInfo& IXYBinary::describe() {
  // AddBinary's binarySum carries no direction attribute: a plain pointer,
  // which the dispatch table treats as in/out.
  static const com::InterfaceInfo info = InterfaceBuilder<IXYBinary>("IXYBinary", kIID, "IXYBinary Interface")
                                             .method<&IXYBinary::ConvertToBinary>("ConvertToBinary", {In, In, RetVal})
                                             .method<&IXYBinary::ConvertFromBinary>("ConvertFromBinary")
                                             .method<&IXYBinary::Swap4Bytes>("Swap4Bytes")
                                             .method<&IXYBinary::AddBinary>("AddBinary", {In, In, In, In})
                                             .build();
  return info;
}

}  // namespace curvix
