#pragma once
// Savitzky-Golay smoothing with a quadratic (order 2) least-squares fit.
#include <vector>

#include "XYPoint.h"

namespace curvix {

// Replaces every y by the value at that point of the quadratic fitted to
// 2 * halfWindow + 1 consecutive input points; near both ends the window
// keeps its length and is shifted to stay inside the data. Every output is
// computed from the unsmoothed input. x and the point count do not change;
// x is not looked at. A NaN or infinite y makes every output whose window
// holds it non-finite and leaves the others alone.
// Throws MessageError "The smoothing half-window must be positive." or
// "There are not enough data points to smooth."; the list is then unchanged.
void smoothSavitzkyGolay(XYPointList& points, int halfWindow);

// Weights c(-nl) .. c(nr) (element 0 is offset -nl) of the order-2 fit
// evaluated at offset 0, for a window of nl points to the left and nr to
// the right. Throws MessageError "Singular matrix in routine ludcmp." when
// the fit matrix has an all-zero row (nl = nr = 0). nl, nr >= 0.
std::vector<double> savGolCoefficients(int nl, int nr);

}  // namespace curvix
