#pragma once
// The pictures of src/resources/pictures by their resource numbers.
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace torvel::gui {

// A bitmap or icon resource ("129", "128", ...); a null pixmap for an unknown number.
QPixmap Picture(const QString& number);

// Image i (0, 1, ...) of a 16-pixel-high strip such as 136, with pure green (0, 255, 0) made transparent, as
// an image list cuts and masks it.
QIcon StripImage(const QString& number, int i);

// The program's icon (128) in the sizes drawn.
QIcon AppIcon();

}  // namespace torvel::gui
