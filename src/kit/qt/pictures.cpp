#include "kit/qt/pictures.h"

#include <QBitmap>
#include <QColor>
#include <QImage>


// The pictures live in this static library; nothing else references them, so they are registered by hand.
static void RegisterResources() { Q_INIT_RESOURCE(torvel); }

namespace torvel::gui {

namespace {
void EnsureResources() {
  static const bool registered = (RegisterResources(), true);
  (void)registered;
}
}  // namespace

QPixmap Picture(const QString& number) {
  EnsureResources();
  return QPixmap(QStringLiteral(":/torvel/pictures/%1.png").arg(number));
}

QIcon StripImage(const QString& number, int i) {
  const QPixmap strip = Picture(number);
  const int side = strip.height();
  if (side <= 0 || (i + 1) * side > strip.width()) return QIcon();
  QPixmap image = strip.copy(i * side, 0, side, side);
  image.setMask(image.createMaskFromColor(QColor(0, 255, 0), Qt::MaskInColor));
  return QIcon(image);
}

QIcon AppIcon() {
  QIcon icon;
  icon.addPixmap(Picture("128-32"));
  icon.addPixmap(Picture("128"));
  return icon;
}

}  // namespace torvel::gui
