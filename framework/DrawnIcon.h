#pragma once

#include <QIcon>

#include <functional>

class QPainter;

namespace corla {

/// An icon drawn by `draw` on a 16 by 16 canvas, at 16 and 32 pixels.
QIcon DrawnIcon(const std::function<void(QPainter&)>& draw);

} // namespace corla
