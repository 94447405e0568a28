#pragma once
// Peak detection and centroiding of profile data (x = m/z, y = intensity
// for spectra). The input is used in its given order: x is assumed to rise
// with the position and is never sorted here.
#include "XYPoint.h"

namespace curvix {

struct CentroidSettings {
  // Fraction of a peak's apex height at which its flanks end; 0 < value < 1.
  double heightFraction;
  // Largest x distance at which centroids merge; >= 0. In x units, or in
  // parts per million of the running group's x when mergeDistanceInPPM.
  double mergeDistance;
  bool mergeDistanceInPPM = false;
  // A centroid's y is the peak's highest intensity instead of its summed
  // intensity.
  bool reportIntensityNotArea = false;
  // Centroid only the part of each peak above the height-fraction level,
  // and report where that part starts and stops.
  bool useCentroid2 = false;
};

class PeakCentroider {
 public:
  // Checks heightFraction, then mergeDistance, and throws MessageError with
  // the library's message for the first one that is out of range (NaN is
  // out of range for both).
  explicit PeakCentroider(const CentroidSettings& settings);

  struct Result {
    XYPointList centroids;
    // One entry per centroid, same position: x = start, y = stop of the
    // peak, both in x units. Empty unless asked for.
    XYPointList startsAndStops;
  };

  // Finds the peaks of the profile, merges centroids closer than the merge
  // distance and returns the surviving centroids in the order their peaks
  // were found. Never reads outside the profile, whatever its values: a
  // NaN y is never an apex and a NaN inside a peak drops that peak (its
  // sums are NaN); a NaN or infinite x switches the spacing test off for
  // the peaks it touches and makes their centroid x NaN; unsorted x is used
  // as given (descending x yields mirrored peaks).
  Result run(const XYPointList& profile, bool wantStartsAndStops) const;

  // The merge step on its own. A merged-away centroid is marked with
  // y = -1 and stays in the list; the group it joined holds the merged x
  // and y. startsAndStops may be null, else it has one entry per centroid.
  void mergeCentroids(XYPointList& centroids, XYPointList* startsAndStops) const;

  const CentroidSettings& settings() const { return m_settings; }

 private:
  CentroidSettings m_settings;
};

}  // namespace curvix
