// The program's own icon: a microphone on the product's blue.
#pragma once

#include <QIcon>

// A 32 x 32 picture, drawn on demand (the application must exist).
QIcon VelmoraWindowIcon();
