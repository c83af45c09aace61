#pragma once
// Where a box (a legend, an overlay) goes so that it covers no data: the emptiest
// corner of a room, else the free place nearest its top.
//
// Qt Core only (rectangles), so that a window can place its text by the same rule as
// the figures place their legends.

#include <QRectF>
#include <QSizeF>
#include <vector>

namespace study {

// The place of a box of `size` inside `room`: the first corner (top right, top left,
// bottom right, bottom left; the top left first when `left`) that meets none of
// `data`, else the place meeting none nearest the top (in steps of 4 units, from the
// top, right to left), else the place meeting the fewest. Meeting one of `data` costs
// more than meeting all of `guides`, so guides are avoided only where that costs no
// data. Rectangles meet as QRectF::intersects has it (touching edges do not).
QRectF freePlace(const QRectF& room, QSizeF size, const std::vector<QRectF>& data,
                 const std::vector<QRectF>& guides, bool left);

}  // namespace study
