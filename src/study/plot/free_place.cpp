/*
 * Scores candidate places for a box by what they would cover and returns the cheapest, corners
 * before the grid.
 */
#include "study/plot/free_place.h"

namespace study {

QRectF freePlace(const QRectF& room, QSizeF size, const std::vector<QRectF>& data,
                 const std::vector<QRectF>& guides, bool left) {
  auto covered = [&](const QRectF& box, const std::vector<QRectF>& what) {
    int n = 0;
    for (const QRectF& r : what) n += box.intersects(r);
    return n;
  };
  auto cost = [&](const QRectF& box) {
    // One data rectangle and three guides cost 1003, two data rectangles 2000. Data outweigh
    // guides as long as there are fewer than 1000 guides.
    return 1000 * covered(box, data) + covered(box, guides);
  };
  const QRectF right(room.right() - size.width(), room.top(), size.width(), size.height());
  const QRectF topLeft(room.left(), room.top(), size.width(), size.height());
  const QRectF bottomRight(right.left(), room.bottom() - size.height(), size.width(), size.height());
  const QRectF bottomLeft(room.left(), bottomRight.top(), size.width(), size.height());
  std::vector<QRectF> places = left ? std::vector<QRectF>{topLeft, right, bottomLeft, bottomRight}
                                    : std::vector<QRectF>{right, topLeft, bottomRight, bottomLeft};
  // Then every place in steps of 4 units, from the top, right to left.
  for (double y = room.top(); y + size.height() <= room.bottom(); y += 4)
    for (double x = room.right() - size.width(); x >= room.left(); x -= 4)
      places.push_back(QRectF(x, y, size.width(), size.height()));
  // The corners are listed even when the box is larger than the room and the grid adds nothing, so
  // front() exists.
  QRectF best = places.front();
  int bestCost = cost(best);
  for (const QRectF& place : places) {
    if (bestCost == 0) break;
    const int c = cost(place);
    // Strictly less, so the earlier place wins a tie and the order of the list is the preference.
    if (c < bestCost) {
      best = place;
      bestCost = c;
    }
  }
  return best;
}

}  // namespace study
