#pragma once
// A figure file, PNG, PDF or SVG by its name's extension, and the painter to draw it with.
//
// Drawing is in points (1/72 inch) on a page of the given size whatever the format:
// a PNG is rendered at `dpi` pixels per inch (point p lands on pixel p * dpi / 72), a
// PDF is vector graphics on a page of exactly that size, an SVG is vector graphics whose
// user unit is the point, its text kept as <text> elements. Fonts are set in points too.
//
// A caption (what the figure shows: the data, the parameters, the nulls, the version)
// is set below the drawing, in lines as many as it needs; the page grows by their height.
// Needs no display: ensureGuiApplication() makes the Qt application that text
// rendering needs, on a platform without windows, when the program has none.
//
// Threading: once ensureGuiApplication() has run on the thread that may make Qt's
// application object, each PlotFile is drawn by one thread; several may be drawn at
// once on threads of their own (a painter on an image or a PDF writer needs no other
// thread's help; Qt loads each thread's fonts one thread at a time).

#include <QBuffer>
#include <QPainter>
#include <QSizeF>
#include <memory>
#include <string>

class QImage;
class QPdfWriter;
class QSvgGenerator;

namespace study {

void ensureGuiApplication();

// The resolutions a PNG may have, pixels per inch: at the most a 7 x 4.5 inch figure is
// 8400 x 5400 pixels, 180 MB in memory.
constexpr int kLeastDpi = 30;
constexpr int kMostDpi = 1200;

class PlotFile {
 public:
  // Throws StudyError for a name that ends in none of .png, .pdf and .svg, and for a
  // resolution outside kLeastDpi to kMostDpi (a PNG's; the vector formats ignore it).
  // `points`: the drawing's size; the caption's lines are added below it.
  PlotFile(std::string path, QSizeF points, int dpi = 200, const QString& caption = {});
  ~PlotFile();
  PlotFile(const PlotFile&) = delete;
  PlotFile& operator=(const PlotFile&) = delete;

  QPainter& painter() { return painter_; }
  QSizeF size() const { return size_; }  // the drawing's, without the caption
  QSizeF pageSize() const { return page_; }
  // Ends the drawing and writes the file whole (study/atomic_file.h); throws StudyError
  // when it cannot be written. A PlotFile destroyed before finish() writes nothing.
  void finish();

 private:
  std::string path_;
  QSizeF size_, page_;
  QString caption_;
  double scale_ = 1;  // pixels per point of a PNG, 1 for the vector formats
  std::unique_ptr<QImage> image_;
  QBuffer pdfBytes_;
  std::unique_ptr<QPdfWriter> pdf_;
  QBuffer svgBytes_;
  std::unique_ptr<QSvgGenerator> svg_;
  QPainter painter_;
  bool finished_ = false;

  void drawCaption();
};

}  // namespace study
