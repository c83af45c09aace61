#include "study/plot/plot_file.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <cctype>
#include <cmath>

#include "study/atomic_file.h"
#include "study/plot/chart.h"
#include "study/plot/png_bytes.h"
#include "study/messages.h"

namespace study {

namespace {

QtMessageHandler qtDefault = nullptr;

// Qt's note that it made a runtime directory of its own says nothing about a figure.
void quietRuntimeDirectory(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set")) return;
  if (qtDefault) qtDefault(type, context, text);
}

}  // namespace

void ensureGuiApplication() {
  if (QCoreApplication::instance()) return;
  qtDefault = qInstallMessageHandler(quietRuntimeDirectory);
  // Nothing is shown: the minimal platform needs no display, and with its fonts on it
  // draws text as any other (Qt 5.15's offscreen platform would do too, but leaks its
  // screen at exit).
  static int argc = 3;
  static char name[] = "qorstudy", option[] = "-platform", platform[] = "minimal:enable_fonts";
  static char* argv[] = {name, option, platform, nullptr};
  static QGuiApplication app(argc, argv);
}

namespace {

bool endsWith(const std::string& s, const char* suffix) {
  const std::string t(suffix);
  if (s.size() < t.size()) return false;
  std::string tail = s.substr(s.size() - t.size());
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == t;
}

constexpr int kCaptionPoints = 7;
constexpr double kCaptionMargin = 8;  // left and right of the caption, points
constexpr int kCaptionFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// The caption's box below a drawing of `width` points: as many lines as it wraps to.
QRectF captionBox(const QString& caption, QSizeF drawing) {
  if (caption.isEmpty()) return {};
  const QFontMetricsF metrics(plotFont(kCaptionPoints));
  const QRectF wrapped = metrics.boundingRect(
      QRectF(0, 0, drawing.width() - 2 * kCaptionMargin, 1e6), kCaptionFlags, caption);
  return {kCaptionMargin, drawing.height() + 2, drawing.width() - 2 * kCaptionMargin,
          std::ceil(wrapped.height()) + 4};
}

}  // namespace

PlotFile::PlotFile(std::string path, QSizeF points, int dpi, const QString& caption)
    : path_(std::move(path)), size_(points), page_(points), caption_(caption) {
  ensureGuiApplication();
  if (dpi < kLeastDpi || dpi > kMostDpi)
    throw StudyError("--dpi " + std::to_string(dpi) + ": from " + std::to_string(kLeastDpi) +
                     " to " + std::to_string(kMostDpi));
  const QRectF captionArea = captionBox(caption_, size_);
  if (!captionArea.isNull()) page_.setHeight(captionArea.bottom() + 2);
  if (endsWith(path_, ".png")) {
    const double scale = dpi / 72.0;
    scale_ = scale;
    image_ = std::make_unique<QImage>(static_cast<int>(page_.width() * scale + 0.5),
                                      static_cast<int>(page_.height() * scale + 0.5),
                                      QImage::Format_RGB32);
    image_->setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
    image_->setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
    image_->fill(Qt::white);
    painter_.begin(image_.get());
    painter_.scale(scale, scale);
  } else if (endsWith(path_, ".pdf")) {
    pdfBytes_.open(QIODevice::WriteOnly);
    pdf_ = std::make_unique<QPdfWriter>(&pdfBytes_);
    pdf_->setPageSize(QPageSize(page_, QPageSize::Point));
    pdf_->setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf_->setResolution(72);
    pdf_->setCreator("qorstudy");
    if (!painter_.begin(pdf_.get())) throw StudyError(path_ + ": cannot be written");
  } else if (endsWith(path_, ".svg")) {
    svgBytes_.open(QIODevice::WriteOnly);
    svg_ = std::make_unique<QSvgGenerator>();
    svg_->setOutputDevice(&svgBytes_);
    // One user unit per point, and a size in points, so that a browser shows the page
    // at its printed size.
    svg_->setResolution(72);
    svg_->setSize(QSize(static_cast<int>(std::ceil(page_.width())),
                        static_cast<int>(std::ceil(page_.height()))));
    svg_->setViewBox(QRectF(QPointF(0, 0), page_));
    svg_->setTitle("qorstudy figure");
    svg_->setDescription(caption_);
    if (!painter_.begin(svg_.get())) throw StudyError(path_ + ": cannot be written");
    painter_.fillRect(QRectF(QPointF(0, 0), page_), Qt::white);
  } else {
    throw StudyError(path_ + ": a figure is written as .png, .pdf or .svg");
  }
  painter_.setRenderHint(QPainter::Antialiasing);
  painter_.setRenderHint(QPainter::TextAntialiasing);
}

PlotFile::~PlotFile() {
  if (painter_.isActive()) painter_.end();
}

void PlotFile::drawCaption() {
  const QRectF box = captionBox(caption_, size_);
  if (box.isNull()) return;
  // Whatever scale the drawing set, the caption is in points below it.
  painter_.resetTransform();
  painter_.scale(scale_, scale_);
  painter_.setClipping(false);
  painter_.setFont(plotFont(kCaptionPoints));
  painter_.setPen(palette::kGrey.darker(130));
  painter_.drawText(box, kCaptionFlags, caption_);
}

void PlotFile::finish() {
  if (finished_) return;
  finished_ = true;
  drawCaption();
  if (!painter_.end()) throw StudyError(path_ + ": the figure cannot be drawn");
  // The figure is made in memory and then written aside and renamed, so that a failed
  // write (a full disk) leaves no cut file and whatever was there before.
  QByteArray bytes;
  if (image_) {
    bytes = pngBytes(*image_);
    if (bytes.isEmpty()) throw StudyError(path_ + ": the PNG cannot be made");
  } else if (pdf_) {
    pdf_.reset();  // the document is complete once the writer is gone
    bytes = pdfBytes_.data();
  } else {
    svg_.reset();
    bytes = svgBytes_.data();
  }
  if (bytes.isEmpty()) throw StudyError(path_ + ": the figure came out empty; nothing is written");
  AtomicFile file(path_);
  file.write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  file.commit();
}

}  // namespace study
