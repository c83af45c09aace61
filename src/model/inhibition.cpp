// The analysis of one window: placement, the inhibition on the ring and at the
// analysed primordium, and the result record.
//
// The arithmetic is the analysis core's (core/analysis.h), the same doubles as the
// plain formulas; the result lines are formatted without the streams' own number
// conversion (stream_text.h), character for character the same.

#include <iostream>

#include "model/model.h"
#include "model/stream_text.h"

void MyModel::analyse() {
  const int c = curPrim;
  const int l = lastPrim;

  // The window: the analysed primordium and the acting ones. It is empty when a
  // negative MaxPrims puts lastPrim before curPrim, which may then lie past the
  // record's end (MinPrims negative); the sums are 0 wherever it is.
  const int size = l >= c ? l - c + 1 : 0;
  window_.resize(size);
  placed_.resize(size);
  for (int i = 0; i < size; ++i) {
    const VertexData& p = *prims[c + i];
    window_[i] = {p.age, p.angle};
  }
  const core::AnalysisResult r =
      analyser_.analyse(window_.data(), size, {distance, alpha, beta, ringPoints},
                        placed_.data());
  for (int i = 0; i < size; ++i) {
    VertexData& p = *prims[c + i];
    p.x = placed_[i].x;
    p.y = placed_[i].y;
  }
  if (r.bestPoint >= 0) bestAngle = r.bestAngle;

  const int count = l - c;
  const bool writable = outFile.good();
  writeResult(count, r.least, r.greatest, r.actual);
  // A full disk or a vanished file would otherwise lose every later record silently;
  // a failed stream stays failed, so this is said once.
  if (writable && !outFile.good()) reportWriteFailure();
}

// The result record, then the analysis line: the same six fields, the record ending in
// a comma and the line in a seventh value instead. Each line goes out in one piece and
// is flushed, as std::endl would.
void MyModel::writeResult(int count, double least, double greatest, double actual) {
  if (!stream_text::writesLikeDefault(outFile) || !stream_text::writesLikeDefault(std::cout)) {
    outFile << dataId << "," << curPrim << "," << count << "," << least << "," << greatest
            << "," << actual << "," << std::endl;
    std::cout << dataId << "," << curPrim << "," << count << "," << least << "," << greatest
              << "," << actual << "," << actual / least << std::endl;
    return;
  }
  // The four doubles' digits first: their conversions are independent and overlap.
  const stream_text::Decimal values[] = {
      stream_text::decimal(least), stream_text::decimal(greatest),
      stream_text::decimal(actual), stream_text::decimal(actual / least)};
  char line[8 * (stream_text::kMaxLength + 1)];
  char* p = line;
  for (const int v : {dataId, curPrim, count}) {
    p = stream_text::write(p, v);
    *p++ = ',';
  }
  for (int i = 0; i < 3; ++i) {
    p = stream_text::write(p, values[i]);
    *p++ = ',';
  }
  char* const fields = p;
  *p++ = '\n';
  stream_text::writeLine(outFile, line, p - line);
  p = stream_text::write(fields, values[3]);
  *p++ = '\n';
  stream_text::writeLine(std::cout, line, p - line);
}
