#pragma once
// Where the window's overlay goes: clear of the organs drawn, by the rule the study's
// figures place their legends by (study/free_place.h).

#include <QGLViewer/camera.h>

#include <QPoint>
#include <QSize>

#include "host/qorhost/shown_organ.h"

class Viewer;

// The top left corner, in pixels of a window of `window`, of an overlay box of `box`
// over the picture of `organ` seen through `camera`: the top left corner of the window
// when that is clear, else the first other corner clear, else the clear place nearest
// the top. Clear means clear of every organ of the window and of the disk at the ring's
// best point (disks of `radius`, plane units), and, where that costs no organ, of the
// unit ring. The top left when `organ` has no placed organs.
QPoint overlayPlace(const qglviewer::Camera& camera, const QSize& window, const QSize& box,
                    const ShownOrgan& organ, double radius);

// Has `viewer` place its overlay by overlayPlace, clear of `organ` as it is at each
// drawing; `organ` must outlive the viewer's drawing.
void keepOverlayClearOf(Viewer& viewer, const ShownOrgan& organ, double radius);
