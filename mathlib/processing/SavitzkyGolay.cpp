#include "SavitzkyGolay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>

#include "CurvixError.h"
#include "SavitzkyGolayKernels.h"

namespace curvix {

namespace {

constexpr int kOrder = 2;
constexpr int kSize = kOrder + 1;
using Matrix = std::array<std::array<double, kSize>, kSize>;
using Pivots = std::array<int, kSize>;

// Replaces an exactly zero pivot so that the decomposition goes on.
constexpr double kTinyPivot = 1.0e-20;

// LU decomposition in place with implicit partial pivoting (Crout): rows
// are compared by their candidate pivot scaled by the row's largest
// element, a later row winning a tie. pivots[j] is the row swapped into
// row j.
void ludcmp(Matrix& a, Pivots& pivots) {
  std::array<double, kSize> scale{};
  for (int i = 0; i < kSize; ++i) {
    double big = 0.0;
    for (int j = 0; j < kSize; ++j) big = std::max(big, std::fabs(a[i][j]));
    if (big == 0.0) throw MessageError("Singular matrix in routine ludcmp.");
    scale[i] = 1.0 / big;
  }
  for (int j = 0; j < kSize; ++j) {
    for (int i = 0; i < j; ++i) {
      double sum = a[i][j];
      for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    double big = 0.0;
    int pivotRow = j;
    for (int i = j; i < kSize; ++i) {
      double sum = a[i][j];
      for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const double scaled = scale[i] * std::fabs(sum);
      if (scaled >= big) {
        big = scaled;
        pivotRow = i;
      }
    }
    if (pivotRow != j) {
      std::swap(a[pivotRow], a[j]);
      scale[pivotRow] = scale[j];
    }
    pivots[j] = pivotRow;
    if (a[j][j] == 0.0) a[j][j] = kTinyPivot;
    if (j != kSize - 1) {
      const double inverse = 1.0 / a[j][j];
      for (int i = j + 1; i < kSize; ++i) a[i][j] *= inverse;
    }
  }
}

// Solves a x = b with the decomposition of ludcmp; b is replaced by x. The
// forward pass skips the leading zeros of the right-hand side.
void LUBackSubstitute(const Matrix& a, const Pivots& pivots, std::array<double, kSize>& b) {
  int firstNonZero = -1;
  for (int i = 0; i < kSize; ++i) {
    const int p = pivots[i];
    double sum = b[p];
    b[p] = b[i];
    if (firstNonZero >= 0) {
      for (int j = firstNonZero; j < i; ++j) sum -= a[i][j] * b[j];
    } else if (sum != 0.0) {
      firstNonZero = i;
    }
    b[i] = sum;
  }
  for (int i = kSize - 1; i >= 0; --i) {
    double sum = b[i];
    for (int j = i + 1; j < kSize; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}

// Weights of the window -nl .. nr into out (nl + nr + 1 entries, element 0
// for offset -nl). The fit matrix holds sums of powers of the offsets.
void computeCoefficients(std::ptrdiff_t nl, std::ptrdiff_t nr, std::span<double> out) {
  Matrix a{};
  for (int ab = 0; ab <= 2 * kOrder; ++ab) {
    double sum = 0.0;
    for (std::ptrdiff_t k = -nl; k <= nr; ++k) {
      if (k == 0)
        sum += (ab == 0) ? 1.0 : 0.0;
      else
        sum += std::pow(static_cast<double>(k), ab);
    }
    for (int i = std::max(0, ab - kOrder); i <= std::min(kOrder, ab); ++i) a[i][ab - i] = sum;
  }
  Pivots pivots{};
  ludcmp(a, pivots);
  std::array<double, kSize> w{1.0, 0.0, 0.0};
  LUBackSubstitute(a, pivots, w);
  for (std::ptrdiff_t k = -nl; k <= nr; ++k) {
    const double dk = static_cast<double>(k);
    out[static_cast<std::size_t>(k + nl)] = w[0] + w[1] * dk + w[2] * (dk * dk);
  }
}

// The weights of every window of a half-window h: the 2h + 1 windows of
// width 2h + 1 around a point, told apart by how many points lie left of
// it (nl = 0 .. 2h, nr = 2h - nl).
class WindowWeights {
 public:
  explicit WindowWeights(std::size_t h) : m_h(h), m_sets(2 * h + 1) {
    const auto span = static_cast<std::ptrdiff_t>(2 * h);
    for (std::ptrdiff_t nl = 0; nl <= span; ++nl) {
      std::vector<double>& w = m_sets[static_cast<std::size_t>(nl)];
      w.resize(2 * h + 1);
      computeCoefficients(nl, span - nl, w);
    }
  }
  std::size_t halfWindow() const { return m_h; }
  const std::vector<double>& forLeftSide(std::size_t nl) const { return m_sets[nl]; }

 private:
  std::size_t m_h;
  std::vector<std::vector<double>> m_sets;
};

// Spectra are smoothed one after the other with the same half-window: its
// weights are kept per thread while it stays the same. Only a small one's
// (null for a larger one, whose sets grow with its square).
const WindowWeights* keptWindowWeights(std::size_t h) {
  constexpr std::size_t kLargestKept = 64;
  if (h > kLargestKept) return nullptr;
  thread_local std::optional<WindowWeights> kept;
  if (!kept || kept->halfWindow() != h) kept.emplace(h);
  return &*kept;
}

}  // namespace

std::vector<double> savGolCoefficients(int nl, int nr) {
  if (nl < 0 || nr < 0) throw std::invalid_argument("savGolCoefficients: negative window side");
  std::vector<double> weights(static_cast<std::size_t>(nl) + static_cast<std::size_t>(nr) + 1);
  computeCoefficients(nl, nr, weights);
  return weights;
}

void smoothSavitzkyGolay(XYPointList& points, int halfWindow) {
  if (halfWindow <= 0) throw MessageError("The smoothing half-window must be positive.");
  const std::size_t n = points.size();
  const std::size_t h = static_cast<std::size_t>(halfWindow);
  const std::size_t width = 2 * h + 1;
  if (n < width) throw MessageError("There are not enough data points to smooth.");
  const auto span = static_cast<std::ptrdiff_t>(2 * h);

  // Every output is computed from unsmoothed values. The edge outputs come
  // from copies of the first and last windows; the inner pass streams the
  // values through a buffer that always still holds the unsmoothed values
  // of the windows not yet done. All weights are computed, and everything
  // that could fail is done, before the first value is written.
  std::vector<double> head(width), tail(width);
  for (std::size_t k = 0; k < width; ++k) {
    head[k] = points[k].y;
    tail[k] = points[n - width + k].y;
  }
  const WindowWeights* kept = keptWindowWeights(h);
  std::vector<double> edgeWeights, centredWeights;
  // The weights of the window with nl points left of its point.
  const auto weightsWithLeftSide = [&](std::size_t nl, std::vector<double>& scratch) -> const double* {
    if (kept) return kept->forLeftSide(nl).data();
    scratch.resize(width);
    computeCoefficients(static_cast<std::ptrdiff_t>(nl), span - static_cast<std::ptrdiff_t>(nl), scratch);
    return scratch.data();
  };
  std::vector<double> leftOut(h), rightOut(h);
  // Left edge: the window starts at the first point, nl = s. Position h
  // gives the centred set, which the inner points reuse.
  for (std::size_t s = 0; s < h; ++s)
    leftOut[s] = detail::applyWeights(head.data(), weightsWithLeftSide(s, edgeWeights), width);
  const double* centred = weightsWithLeftSide(h, centredWeights);
  const double centreValue = detail::applyWeights(head.data(), centred, width);
  // Right edge: the window ends at the last point, nr = n - 1 - s.
  for (std::size_t s = n - h; s < n; ++s) {
    const std::size_t nr = n - 1 - s;
    rightOut[s - (n - h)] = detail::applyWeights(tail.data(), weightsWithLeftSide(2 * h - nr, edgeWeights), width);
  }

  constexpr std::size_t kBlock = 1024;
  const std::size_t innerEnd = n - h;  // first right-edge position
  if (h + 1 < innerEnd) {
    // buffer[i] holds the unsmoothed y of point s0 - h + i: the windows of
    // the block of outputs starting at s0.
    const std::size_t keep = 2 * h;
    // No longer than the inner points: a short spectrum (a survey window) zero-fills no more.
    const std::size_t block = std::min(kBlock, innerEnd - (h + 1));
    std::vector<double> buffer(block + keep);
    std::vector<double> out(block);
    std::size_t filled = 0;
    for (std::size_t s0 = h + 1; s0 < innerEnd;) {
      const std::size_t count = std::min(block, innerEnd - s0);
      // Points from s0 - h + filled on are not written yet: the inner
      // outputs so far lie below s0 and the edges are written last.
      const std::size_t first = s0 - h;
      for (std::size_t i = filled; i < count + keep; ++i) buffer[i] = points[first + i].y;
      detail::convolve(buffer.data(), centred, width, out.data(), count);
      for (std::size_t b = 0; b < count; ++b) points[s0 + b].y = out[b];
      s0 += count;
      // The next block's windows start at the new s0 - h.
      std::memmove(buffer.data(), buffer.data() + count, keep * sizeof(double));
      filled = keep;
    }
  }

  for (std::size_t s = 0; s < h; ++s) points[s].y = leftOut[s];
  points[h].y = centreValue;
  for (std::size_t s = n - h; s < n; ++s) points[s].y = rightOut[s - (n - h)];
}

}  // namespace curvix
