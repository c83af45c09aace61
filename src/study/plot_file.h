#pragma once
// A figure file, PNG or PDF by its name's extension, and the painter to draw it with.
//
// Drawing is in points (1/72 inch) on a page of the given size whatever the format:
// a PNG is rendered at `dpi` pixels per inch (point p lands on pixel p * dpi / 72), a
// PDF is vector graphics on a page of exactly that size. Fonts are set in points too.
// Needs no display: ensureGuiApplication() makes the Qt application that text
// rendering needs, on a platform without windows, when the program has none.
//
// Threading: a PlotFile is drawn on the thread that made the application (Qt's
// fonts are not to be used from several threads at once).

#include <QBuffer>
#include <QPainter>
#include <QSizeF>
#include <memory>
#include <string>

class QImage;
class QPdfWriter;

namespace study {

void ensureGuiApplication();

// The resolutions a PNG may have, pixels per inch: at the most a 7 x 4.5 inch figure is
// 8400 x 5400 pixels, 180 MB in memory.
constexpr int kLeastDpi = 30;
constexpr int kMostDpi = 1200;

class PlotFile {
 public:
  // Throws StudyError for a name that ends neither in .png nor in .pdf, and for a
  // resolution outside kLeastDpi to kMostDpi.
  PlotFile(std::string path, QSizeF points, int dpi = 200);
  ~PlotFile();
  PlotFile(const PlotFile&) = delete;
  PlotFile& operator=(const PlotFile&) = delete;

  QPainter& painter() { return painter_; }
  QSizeF size() const { return size_; }
  // Ends the drawing and writes the file whole (study/atomic_file.h); throws StudyError
  // when it cannot be written.
  void finish();

 private:
  std::string path_;
  QSizeF size_;
  std::unique_ptr<QImage> image_;
  QBuffer pdfBytes_;
  std::unique_ptr<QPdfWriter> pdf_;
  QPainter painter_;
  bool finished_ = false;
};

}  // namespace study
