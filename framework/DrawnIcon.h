#pragma once

#include <QIcon>

#include <functional>

class QPainter;

namespace corla {

/// An icon drawn by `draw` on a 16 by 16 canvas, scaled to whatever size and device pixel
/// ratio it is shown at (sharp on a high-density screen and in a big toolbar).
QIcon DrawnIcon(const std::function<void(QPainter&)>& draw);

} // namespace corla
