/*
 * Draws one pane of the active graph window and turns mouse and keyboard input into zooming,
 * panning and selections. Data, title and selections are looked up from the host when needed,
 * while the widget keeps an optional view range and the state of the current mouse gesture.
 * Painting and pixel conversion both start from viewRange(), which falls back to the full data
 * range while no view is set. A press records the gesture, moves update it, and a left release
 * becomes a selection on a chromatogram or, after a drag, a zoom elsewhere. Callbacks are optional
 * and are tested before being called.
 */
#include "lumeris/workstation/PlotPane.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include "lumeris/workstation/Envelope.h"

namespace lumeris::workstation {

namespace {

constexpr int kLeftMargin = 64;
constexpr int kRightMargin = 12;
constexpr int kTopMargin = 24;
constexpr int kBottomMargin = 34;
constexpr int kClickSlop = 3;  // pixels a press may move and still be a click

const QColor kTrace(20, 60, 160);
const QColor kRegion(255, 170, 60, 90);
const QColor kRegionEdge(220, 120, 20);
const QColor kCursor(200, 30, 30);
const QColor kActiveFrame(40, 110, 220);

// Tick spacing of 1, 2 or 5 times a power of ten giving about `count` ticks.
double niceStep(double span, int count) {
  // The negated comparison also catches a NaN span, which would otherwise reach log10.
  if (!(span > 0) || count < 1) return 1.0;
  const double raw = span / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // A span of 10 with count 7 gives raw 1.43 and power 1, so the step is 2. The spacing is never
  // below raw, so ticks come out no denser than asked.
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * power) return m * power;
  // Reached only if rounding in log10 or pow leaves raw slightly above ten times the power.
  return 10.0 * power;
}

QString tickLabel(double value, double step) {
  // Very large or very small values switch to three significant digits so that labels stay short.
  // Zero is exempt and takes the fixed format below.
  if (std::fabs(value) >= 1e5 || (std::fabs(value) < 1e-3 && value != 0.0)) return QString::number(value, 'g', 3);
  // The step decides the decimals, so neighbouring labels differ: a step of 0.5 gives 1 decimal,
  // 0.02 gives 2, and 20 gives -1, clamped to 0.
  const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step))), 0, 6);
  return QString::number(value, 'f', decimals);
}

}  // namespace

PlotPane::PlotPane(int index, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), m_index(index), m_callbacks(std::move(callbacks)) {
  // Without tracking, Qt sends move events only while a button is held, and the pointer readout
  // would stop between drags.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  setMinimumSize(320, 160);
  // Qt no longer clears the background before painting, so render() has to fill the whole widget
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Looks the pane up again on every call, so the widget follows whichever window is active. Callers
// must handle null, which is the normal state with no window open.
const host::PaneDataObject* PlotPane::data() const {
  const com::ComPtr<host::GraphWindowObject> window = host::Workstation::instance().activeGraphWindow();
  if (!window || m_index > window->paneCount()) return nullptr;
  return window->paneData(m_index).get();
}

bool PlotPane::isChromatogram() const {
  const host::PaneDataObject* d = data();
  return d && d->kind() == host::PaneKind::Chromatogram;
}

bool PlotPane::sortedData() const {
  const host::PaneDataObject* d = data();
  return d && ascendingX(d->points());
}

// Scans all points rather than the first and last, so unsorted data works too. The result always
// has a positive width, which the pixel conversions need because they divide by it.
std::pair<double, double> PlotPane::fullRange() const {
  const host::PaneDataObject* d = data();
  double low = 0.0, high = 0.0;
  bool any = false;
  if (d) {
    for (const ::host::XYEntry& p : d->points()) {
      // One NaN or infinite x would otherwise spoil both limits.
      if (!std::isfinite(p.x)) continue;
      low = any ? std::min(low, p.x) : p.x;
      high = any ? std::max(high, p.x) : p.x;
      any = true;
    }
  }
  // Past this line at least one point was found, so d is known to be non-null.
  if (!any) return {0.0, 1.0};
  // A single x value of 5 gives the range 4.5 to 5.5.
  if (high <= low) return {low - 0.5, high + 0.5};
  if (d->kind() == host::PaneKind::Spectrum) {
    const double pad = 0.02 * (high - low);  // sticks at the ends stay off the frame
    return {low - pad, high + pad};
  }
  return {low, high};
}

void PlotPane::resetView() {
  m_view.reset();
  update();
}

// An unset m_view means the range is recomputed from the data on each call, so an unzoomed pane
// keeps up with new data.
std::pair<double, double> PlotPane::viewRange() const { return m_view ? *m_view : fullRange(); }

void PlotPane::setViewRange(double x0, double x1) {
  // Empty, reversed and non-finite ranges are dropped and the current view stays. Callers such as
  // zoomAbout() rely on this instead of checking their own results.
  if (!(x1 > x0) || !std::isfinite(x0) || !std::isfinite(x1)) return;
  m_view = std::make_pair(x0, x1);
  update();
}

// Takes the size as an argument so render() can lay out for a target other than the widget. The
// minimum of 1 pixel keeps divisions by the width valid. A size of 800 by 400 leaves an area of
// 724 by 342.
QRect PlotPane::plotArea(const QSize& size) const {
  return QRect(kLeftMargin, kTopMargin, std::max(1, size.width() - kLeftMargin - kRightMargin),
               std::max(1, size.height() - kTopMargin - kBottomMargin));
}

double PlotPane::xToPixel(double x) const {
  const QRect area = plotArea(size());
  const auto [x0, x1] = viewRange();
  return area.left() + (x - x0) / (x1 - x0) * area.width();
}

// Inverse of xToPixel(). Pixels outside the plot area are not clamped, so a pointer in the margin
// yields an x beyond the view.
double PlotPane::pixelToX(double px) const {
  const QRect area = plotArea(size());
  const auto [x0, x1] = viewRange();
  return x0 + (px - area.left()) / area.width() * (x1 - x0);
}

void PlotPane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  render(painter, size());
}

// Works from the given size rather than the widget's own, which is why it has its own pixel
// lambdas instead of calling xToPixel(). The order of drawing matters: selections go below the
// trace and the drag region on top.
void PlotPane::render(QPainter& painter, const QSize& size) const {
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  const host::PaneDataObject* d = data();
  const com::ComPtr<host::GraphWindowObject> window = host::Workstation::instance().activeGraphWindow();
  const bool active = window && window->activePaneIndex() == m_index;
  painter.setPen(QPen(active ? kActiveFrame : QColor(200, 200, 200), active ? 2 : 1));
  painter.drawRect(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0));
  if (!d) {
    painter.setPen(Qt::gray);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, "Open a data file (File > Open) to see its run.");
    return;
  }

  const QRect area = plotArea(size);
  // Plain variables, not a structured binding: the lambdas below capture them (clang 14).
  const auto range = viewRange();
  const double x0 = std::get<0>(range), x1 = std::get<1>(range);
  const auto& points = d->points();
  const bool sorted = ascendingX(points);
  // One envelope per pixel column bounds the drawing work by the width of the plot, not by the
  // number of points.
  const std::vector<EnvelopeColumn> columns =
      columnEnvelope(points, sorted, x0, x1, static_cast<std::size_t>(area.width()));
  // Both limits start at zero, so the zero line is always inside the vertical range, even when all
  // visible values lie well above it.
  double yHigh = 0.0, yLow = 0.0;
  for (const EnvelopeColumn& c : columns) {
    if (c.empty) continue;
    yHigh = std::max(yHigh, c.high);
    yLow = std::min(yLow, c.low);
  }
  // Keeps the divisor in yToPixel positive when the view is empty or flat at zero.
  if (yHigh <= yLow) yHigh = yLow + 1.0;
  // Headroom above the highest value: data from 0 to 100 is drawn on a scale up to 105.
  yHigh += 0.05 * (yHigh - yLow);
  auto yToPixel = [&](double y) { return area.bottom() - (y - yLow) / (yHigh - yLow) * area.height(); };
  auto xPixel = [&](double x) { return area.left() + (x - x0) / (x1 - x0) * area.width(); };

  // Title: the host's own.
  painter.setPen(Qt::black);
  QFont titleFont = painter.font();
  titleFont.setBold(true);
  painter.setFont(titleFont);
  painter.drawText(QRect(kLeftMargin, 2, size.width() - kLeftMargin - kRightMargin, kTopMargin - 4),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(QString::fromStdString(d->title()), Qt::ElideRight,
                                                    size.width() - kLeftMargin - kRightMargin));
  titleFont.setBold(false);
  painter.setFont(titleFont);

  // Selections under the trace.
  if (d->kind() == host::PaneKind::Chromatogram && window) {
    for (const host::Selection& s : window->selections()) {
      const double left = std::clamp(xPixel(s.startMinutes), double(area.left()), double(area.right()));
      const double right = std::clamp(xPixel(s.endMinutes), double(area.left()), double(area.right()));
      // Exact equality is intended, since a click stores the same number as both start and end.
      // Such a point selection is drawn as a dashed line.
      if (s.startMinutes == s.endMinutes) {
        // Tested on the unclamped value, because clamping would otherwise draw an off-screen point
        // at the edge of the plot.
        if (s.startMinutes < x0 || s.startMinutes > x1) continue;
        painter.setPen(QPen(kCursor, 1, Qt::DashLine));
        painter.drawLine(QPointF(left, area.top()), QPointF(left, area.bottom()));
      } else if (s.endMinutes >= x0 && s.startMinutes <= x1) {
        // At least one pixel wide, so a narrow region stays visible when zoomed far out.
        painter.fillRect(QRectF(left, area.top(), std::max(1.0, right - left), area.height()), kRegion);
        painter.setPen(kRegionEdge);
        painter.drawLine(QPointF(left, area.top()), QPointF(left, area.bottom()));
        painter.drawLine(QPointF(right, area.top()), QPointF(right, area.bottom()));
      }
    }
  }

  // Axes, ticks and labels.
  painter.setPen(Qt::black);
  painter.drawLine(area.bottomLeft(), area.bottomRight());
  painter.drawLine(area.bottomLeft(), area.topLeft());
  const QFontMetrics metrics = painter.fontMetrics();
  const double xStep = niceStep(x1 - x0, std::max(2, area.width() / 90));
  // Starts at the first multiple of the step inside the view: 1.5 for x0 = 1.3 and a step of 0.5.
  // The small tolerance keeps a tick that falls on x1 despite rounding in the repeated additions.
  for (double t = std::ceil(x0 / xStep) * xStep; t <= x1 + 1e-9 * xStep; t += xStep) {
    const double px = xPixel(t);
    painter.drawLine(QPointF(px, area.bottom()), QPointF(px, area.bottom() + 4));
    const QString label = tickLabel(t, xStep);
    painter.drawText(QPointF(px - metrics.horizontalAdvance(label) / 2.0, area.bottom() + 6 + metrics.ascent()), label);
  }
  const QString xName = d->kind() == host::PaneKind::Chromatogram ? "Time (min)" : "m/z";
  painter.drawText(QPointF(area.right() - metrics.horizontalAdvance(xName), size.height() - 3), xName);
  const double yStep = niceStep(yHigh - yLow, std::max(2, area.height() / 40));
  for (double t = std::ceil(yLow / yStep) * yStep; t <= yHigh; t += yStep) {
    const double py = yToPixel(t);
    painter.drawLine(QPointF(area.left() - 4, py), QPointF(area.left(), py));
    const QString label = tickLabel(t, yStep);
    painter.drawText(QPointF(area.left() - 6 - metrics.horizontalAdvance(label), py + metrics.ascent() / 2.0 - 1), label);
  }

  // The trace: per column the envelope; sticks for centroids.
  painter.save();
  // The clip applies to the trace only and is undone by the restore() below.
  painter.setClipRect(area.adjusted(0, -1, 1, 1));
  painter.setPen(QPen(kTrace, 1));
  const bool sticks = d->kind() == host::PaneKind::Spectrum && d->centroided();
  // yLow is never above zero, so sticks stand on the zero line even when negative values extend
  // the scale downwards.
  const double base = yToPixel(std::max(0.0, yLow));
  std::vector<QLineF> lines;
  // A column adds at most two segments: the link from the previous column and its own vertical
  // bar.
  lines.reserve(columns.size() * 2);
  std::optional<QPointF> previous;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const EnvelopeColumn& column = columns[c];
    if (column.empty) continue;
    const double px = area.left() + static_cast<double>(c) + 0.5;
    if (sticks) {
      // Centroids that share a pixel column merge into one stick with the height of the tallest.
      lines.emplace_back(QPointF(px, base), QPointF(px, yToPixel(column.high)));
      continue;
    }
    const QPointF first(px, yToPixel(column.first));
    // Links the last point of the previous filled column to the first of this one, so empty
    // columns are bridged by a straight line.
    if (previous) lines.emplace_back(*previous, first);
    if (column.high > column.low) lines.emplace_back(QPointF(px, yToPixel(column.low)), QPointF(px, yToPixel(column.high)));
    previous = QPointF(px, yToPixel(column.last));
  }
  if (!lines.empty()) painter.drawLines(lines.data(), static_cast<int>(lines.size()));
  // With no segments but a previous point, a single column holds data at one height, which would
  // otherwise be invisible.
  if (!sticks && lines.empty() && previous) painter.drawPoint(*previous);
  painter.restore();

  // The region being dragged.
  if (m_gesture == Gesture::Select && m_dragging) {
    const double left = std::min(m_pressAt.x(), m_pointer.x()), right = std::max(m_pressAt.x(), m_pointer.x());
    painter.fillRect(QRectF(left, area.top(), right - left, area.height()), QColor(60, 120, 220, 60));
  }
}

void PlotPane::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (m_callbacks.activated) m_callbacks.activated(m_index);
  m_pressAt = m_pointer = event->position().toPoint();
  m_dragging = false;
  // Shift is read at the press, so letting go of it during the drag does not change the outcome.
  m_additive = event->modifiers() & Qt::ShiftModifier;
  if (event->button() == Qt::LeftButton) {
    m_gesture = Gesture::Select;
  } else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
    m_gesture = Gesture::Pan;
    // The view is frozen here and each move is computed from it, so a pan does not build up
    // rounding error.
    m_panStartView = viewRange();
  }
  update();
}

void PlotPane::mouseMoveEvent(QMouseEvent* event) {
  m_pointer = event->position().toPoint();
  // The distance is the sum of both axes, so 2 pixels across and 2 down already count as a drag.
  // Once set, the flag stays set even if the pointer returns to its start.
  if (m_gesture != Gesture::None && (m_pointer - m_pressAt).manhattanLength() > kClickSlop) m_dragging = true;
  if (m_gesture == Gesture::Pan && m_dragging) {
    const QRect area = plotArea(size());
    const double span = m_panStartView.second - m_panStartView.first;
    // The view moves against the pointer so that the data follows it: 50 pixels to the right on a
    // 500-pixel area showing 10 units shifts the range by -1.
    const double shift = -(m_pointer.x() - m_pressAt.x()) * span / area.width();
    m_view = std::make_pair(m_panStartView.first + shift, m_panStartView.second + shift);
  }
  if (m_gesture != Gesture::None) update();
  if (m_callbacks.pointerMoved) {
    // Converted after the pan above, so the reported x matches the updated view.
    const double x = pixelToX(m_pointer.x());
    std::optional<double> intensity;
    if (const host::PaneDataObject* d = data()) {
      const long i = nearestPoint(d->points(), sortedData(), x);
      if (i >= 0) intensity = d->points()[static_cast<std::size_t>(i)].y;
    }
    m_callbacks.pointerMoved(m_index, x, intensity);
  }
}

void PlotPane::mouseReleaseEvent(QMouseEvent* event) {
  m_pointer = event->position().toPoint();
  const Gesture gesture = m_gesture;
  // Any button release ends the gesture, so letting go of another button during a left drag
  // cancels the selection.
  m_gesture = Gesture::None;
  if (gesture != Gesture::Select || event->button() != Qt::LeftButton) {
    update();
    return;
  }
  // Both ends are converted before setViewRange() can change the mapping.
  const double a = pixelToX(m_pressAt.x()), b = pixelToX(m_pointer.x());
  const com::ComPtr<host::GraphWindowObject> window = host::Workstation::instance().activeGraphWindow();
  if (isChromatogram() && window) {
    host::Selection made = m_dragging ? host::Selection{std::min(a, b), std::max(a, b)} : host::Selection{a, a};
    // Without Shift the new selection replaces all existing ones; with Shift it is appended to a
    // copy of them.
    std::vector<host::Selection> selections = m_additive ? window->selections() : std::vector<host::Selection>{};
    selections.push_back(made);
    window->setSelections(std::move(selections));
    if (m_callbacks.selectionsChanged) m_callbacks.selectionsChanged();
  } else if (m_dragging) {
    setViewRange(std::min(a, b), std::max(a, b));
  }
  m_dragging = false;
  update();
}

// Qt sends this in place of the second press, so no gesture starts and the release that follows
// only repaints. The first click has already placed a point selection on a chromatogram.
void PlotPane::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (isChromatogram()) {
    if (m_callbacks.spectrumRequested) m_callbacks.spectrumRequested(pixelToX(event->position().x()));
  } else {
    resetView();
  }
}

// Scales the distances on both sides of x, so x keeps its place on screen. View 0 to 10 about 2
// with factor 0.5 becomes 1 to 6, and 2 stays a fifth of the way in.
void PlotPane::zoomAbout(double x, double factor) {
  const auto [x0, x1] = viewRange();
  setViewRange(x - (x - x0) * factor, x + (x1 - x) * factor);
}

void PlotPane::panBy(double fraction) {
  const auto [x0, x1] = viewRange();
  const double shift = fraction * (x1 - x0);
  setViewRange(x0 + shift, x1 + shift);
}

void PlotPane::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 units for one notch of a common wheel; finer devices give fractional steps,
  // which the power below handles smoothly.
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0) return;
  // One notch up shows 80 percent of the range, two show 64 percent, and the same number down
  // restores the span.
  zoomAbout(pixelToX(event->position().x()), std::pow(0.8, steps));
  event->accept();
}

void PlotPane::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      if (const auto window = host::Workstation::instance().activeGraphWindow(); window && isChromatogram()) {
        window->setSelections({});
        if (m_callbacks.selectionsChanged) m_callbacks.selectionsChanged();
        update();
      }
      break;
    case Qt::Key_Home:
      resetView();
      break;
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so both zoom in.
    case Qt::Key_Equal: {
      const auto [x0, x1] = viewRange();
      zoomAbout((x0 + x1) / 2, 0.5);
      break;
    }
    case Qt::Key_Minus: {
      const auto [x0, x1] = viewRange();
      zoomAbout((x0 + x1) / 2, 2.0);
      break;
    }
    case Qt::Key_Left:
      panBy(-0.1);
      break;
    case Qt::Key_Right:
      panBy(0.1);
      break;
    default:
      // The base class ignores keys it does not handle, which lets them travel on to the parent
      // widget.
      QWidget::keyPressEvent(event);
  }
}

void PlotPane::leaveEvent(QEvent*) {
  // NaN and an empty intensity tell the receiver that the pointer is no longer over the pane.
  if (m_callbacks.pointerMoved) m_callbacks.pointerMoved(m_index, std::nan(""), std::nullopt);
}

}  // namespace lumeris::workstation
