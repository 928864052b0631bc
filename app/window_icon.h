// The program's own icon: a microphone on the product's blue.
#pragma once

#include <QIcon>

class QPainter;

// The side of the canvas the drawing is made on, in pixels.
inline constexpr int kVelmoraIconSide = 32;

// Draws the icon on a kVelmoraIconSide square canvas from the painter's
// origin; a scaled painter draws it at any size (the installed theme icons
// are drawn this way).
void PaintVelmoraIcon(QPainter& painter);

// A 32 x 32 picture, drawn on demand (the application must exist).
QIcon VelmoraWindowIcon();
