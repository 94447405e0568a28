#pragma once
// One pane of the graph window as drawn: the trace of the pane's data
// object (a chromatogram, or a spectrum: a profile as a line, centroids as
// sticks), its title, axes, and for the chromatogram the window's
// selections. The data and the selections are read from the host's window
// state (lumeris/host/Workstation.h) at every paint; the pane keeps only
// its view (the x range shown) and the gesture in progress.
//
// Mouse: left click = a cursor position, left drag = a region (chromatogram;
// on a spectrum a drag zooms to the range), Shift adds to the selections
// instead of replacing them; the wheel zooms about the pointer; a right or
// middle drag pans; a double click on the chromatogram asks for the scan at
// that time. Keys: Escape or Delete clears the selections, Home shows the
// whole trace, + and - zoom, Left and Right pan.
#include <functional>
#include <optional>

#include <QImage>
#include <QWidget>

#include "lumeris/host/Workstation.h"

namespace lumeris::workstation {

class PlotPane : public QWidget {
 public:
  struct Callbacks {
    std::function<void(int pane)> activated;          // the pane was clicked
    std::function<void()> selectionsChanged;
    std::function<void(double minutes)> spectrumRequested;
    // x in the pane's units; intensity of the nearest point (nothing when the pane is empty).
    std::function<void(int pane, double x, std::optional<double> intensity)> pointerMoved;
  };

  // index: the pane's number in the graph window (from 1).
  PlotPane(int index, Callbacks callbacks, QWidget* parent = nullptr);

  int paneIndex() const { return m_index; }
  // The data shown: the window's pane of that index, null when there is none.
  const host::PaneDataObject* data() const;

  // Shows the whole trace (after new data).
  void resetView();
  // The x range shown; the whole trace when no range was set.
  std::pair<double, double> viewRange() const;
  void setViewRange(double x0, double x1);

  // Pixel column of x and x of a pixel column, in the current view.
  double xToPixel(double x) const;
  double pixelToX(double px) const;

  // Draws the pane into painter's device as paintEvent does (for the
  // benchmark and screenshots).
  void render(QPainter& painter, const QSize& size) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  QRect plotArea(const QSize& size) const;
  std::pair<double, double> fullRange() const;
  void zoomAbout(double x, double factor);
  void panBy(double dx);
  bool isChromatogram() const;
  bool sortedData() const;

  int m_index;
  Callbacks m_callbacks;
  std::optional<std::pair<double, double>> m_view;
  // The gesture in progress.
  enum class Gesture { None, Select, Pan } m_gesture = Gesture::None;
  QPoint m_pressAt;
  QPoint m_pointer;
  bool m_dragging = false;
  bool m_additive = false;
  std::pair<double, double> m_panStartView;
};

}  // namespace lumeris::workstation
