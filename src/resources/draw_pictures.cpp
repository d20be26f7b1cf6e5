// Draws the wizard's pictures into PNG files: the four side pictures (129 port page, 131 chunk page, 130
// download page, 138 backup dialog), the list symbols (136) and the program icon (128).
// Run it again after a change and commit the files it writes:
//   cmake --build <build> --target torvel_draw_pictures && <build>/bin/torvel_draw_pictures src/resources/pictures
// With --icons it draws the program icon in the sizes a desktop asks for instead, for the installed desktop
// entry:  <build>/bin/torvel_draw_pictures --icons src/resources/icons   (SIZExSIZE/torvel.png)
//
// The side pictures share one frame: a blue panel, the dish of the receiver at the top, the page's own
// drawing in the middle and the step markers at the bottom, so the four read as one set.
// Raster drawing only (no text), so no application object and no display are needed.
#include <QBuffer>
#include <QColor>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <cstdio>
#include <string>

namespace {

// 3 pixels a dialog unit of the 81 x 157 picture controls: large enough to be scaled down cleanly.
constexpr int kSideW = 243;
constexpr int kSideH = 471;

const QColor kInk(255, 255, 255);
const QColor kSoftInk(255, 255, 255, 150);
const QColor kAccent(255, 193, 7);
const QColor kGood(102, 220, 120);

QPen Stroke(const QColor& c, qreal w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void Panel(QPainter& p) {
  QLinearGradient g(0, 0, 0, kSideH);
  g.setColorAt(0, QColor(13, 45, 110));
  g.setColorAt(1, QColor(24, 118, 210));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0, 0, kSideW, kSideH), 18, 18);
  // A faint orbit behind everything.
  p.setBrush(Qt::NoBrush);
  p.setPen(Stroke(QColor(255, 255, 255, 28), 3));
  p.drawEllipse(QPointF(kSideW * 0.5, kSideH * 0.46), kSideW * 0.62, kSideW * 0.62);
}

// The dish at the top, the same on every picture.
void Dish(QPainter& p) {
  const QPointF c(kSideW * 0.5, 78);
  p.save();
  p.translate(c);
  p.rotate(-30);
  QPainterPath bowl;
  bowl.moveTo(-42, -8);
  bowl.quadTo(0, 52, 42, -8);
  bowl.closeSubpath();
  p.setPen(Stroke(kInk, 4));
  p.setBrush(QColor(255, 255, 255, 60));
  p.drawPath(bowl);
  p.drawLine(QPointF(0, 18), QPointF(0, -30));  // feed arm
  p.setBrush(kAccent);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(0, -32), 6, 6);
  p.restore();
  p.setPen(Stroke(kInk, 5));
  p.drawLine(QPointF(c.x() + 6, c.y() + 20), QPointF(c.x() + 14, c.y() + 52));  // mast
  // Waves from the sky.
  p.setBrush(Qt::NoBrush);
  p.setPen(Stroke(kSoftInk, 3));
  for (int i = 0; i < 3; ++i) {
    const qreal r = 14 + i * 11;
    p.drawArc(QRectF(c.x() + 30 - r, c.y() - 58 - r, 2 * r, 2 * r), 200 * 16, 70 * 16);
  }
}

// Step markers at the bottom: 1, 2, 3 for the pages; current < 0 draws the backup's disk marker instead.
void Steps(QPainter& p, int current) {
  const qreal y = kSideH - 44;
  if (current < 0) {
    p.setPen(Stroke(kInk, 3));
    p.setBrush(QColor(255, 255, 255, 50));
    const QRectF disk(kSideW * 0.5 - 18, y - 18, 36, 36);
    p.drawRoundedRect(disk, 4, 4);
    p.drawRect(QRectF(disk.left() + 9, disk.top(), 18, 11));
    p.drawRect(QRectF(disk.left() + 7, disk.top() + 20, 22, 16));
    return;
  }
  for (int i = 0; i < 3; ++i) {
    const QPointF c(kSideW * 0.5 + (i - 1) * 40, y);
    p.setPen(Stroke(kInk, 3));
    p.setBrush(i == current ? QBrush(kAccent) : QBrush(QColor(255, 255, 255, 40)));
    p.drawEllipse(c, i == current ? 11 : 8, i == current ? 11 : 8);
  }
}

// The receiver: a flat box with a display and two lights.
void Receiver(QPainter& p, const QRectF& r) {
  p.setPen(Stroke(kInk, 4));
  p.setBrush(QColor(8, 30, 70));
  p.drawRoundedRect(r, 6, 6);
  p.setPen(Qt::NoPen);
  p.setBrush(kGood);
  p.drawRoundedRect(QRectF(r.left() + 12, r.center().y() - 6, r.width() * 0.35, 12), 3, 3);
  p.setBrush(kAccent);
  p.drawEllipse(QPointF(r.right() - 18, r.center().y()), 5, 5);
  p.setBrush(kInk);
  p.drawEllipse(QPointF(r.right() - 34, r.center().y()), 4, 4);
}

// A flash chip with its pins.
void Chip(QPainter& p, const QRectF& r) {
  p.setPen(Stroke(kInk, 4));
  for (int i = 0; i < 5; ++i) {
    const qreal x = r.left() + r.width() * (i + 1) / 6;
    p.drawLine(QPointF(x, r.top() - 12), QPointF(x, r.top()));
    p.drawLine(QPointF(x, r.bottom()), QPointF(x, r.bottom() + 12));
  }
  p.setBrush(QColor(8, 30, 70));
  p.drawRoundedRect(r, 6, 6);
  p.setPen(Qt::NoPen);
  p.setBrush(kSoftInk);
  p.drawEllipse(QPointF(r.left() + 14, r.top() + 14), 5, 5);
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& c) {
  p.setPen(Stroke(c, 8));
  p.drawLine(from, to);
  const qreal dir = to.y() > from.y() ? 1 : -1;
  QPolygonF head;
  head << QPointF(to.x() - 18, to.y() - dir * 16) << QPointF(to.x(), to.y() + dir * 6)
       << QPointF(to.x() + 18, to.y() - dir * 16);
  p.setBrush(c);
  p.setPen(Stroke(c, 4));
  p.drawPolygon(head);
}

QImage SidePicture(int step, void (*middle)(QPainter&)) {
  QImage img(kSideW, kSideH, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  Panel(p);
  Dish(p);
  middle(p);
  Steps(p, step);
  return img;
}

// 129: the computer and the receiver joined by the serial cable.
void ConnectMiddle(QPainter& p) {
  const QRectF screen(kSideW * 0.5 - 62, 170, 124, 84);
  p.setPen(Stroke(kInk, 4));
  p.setBrush(QColor(8, 30, 70));
  p.drawRoundedRect(screen, 6, 6);
  p.setPen(Stroke(kSoftInk, 3));
  for (int i = 0; i < 3; ++i) p.drawLine(QPointF(screen.left() + 16, screen.top() + 22 + i * 18),
                                         QPointF(screen.right() - 16 - i * 20, screen.top() + 22 + i * 18));
  p.setPen(Stroke(kInk, 4));
  p.drawLine(QPointF(screen.center().x(), screen.bottom()), QPointF(screen.center().x(), screen.bottom() + 14));
  p.drawLine(QPointF(screen.center().x() - 30, screen.bottom() + 14),
             QPointF(screen.center().x() + 30, screen.bottom() + 14));
  // The cable with a 9-pin plug at its receiver end.
  QPainterPath cable;
  cable.moveTo(screen.right() - 10, screen.bottom() + 14);
  cable.cubicTo(kSideW - 10, 300, 20, 300, kSideW * 0.5, 330);
  p.setBrush(Qt::NoBrush);
  p.setPen(Stroke(kAccent, 5));
  p.drawPath(cable);
  QPolygonF plug;
  plug << QPointF(kSideW * 0.5 - 20, 328) << QPointF(kSideW * 0.5 + 20, 328) << QPointF(kSideW * 0.5 + 15, 344)
       << QPointF(kSideW * 0.5 - 15, 344);
  p.setBrush(kAccent);
  p.setPen(Stroke(kAccent, 3));
  p.drawPolygon(plug);
  Receiver(p, QRectF(kSideW * 0.5 - 70, 348, 140, 40));
}

// 131: the receiver's chunks, one of them chosen.
void SelectMiddle(QPainter& p) {
  const qreal left = kSideW * 0.5 - 72;
  for (int i = 0; i < 4; ++i) {
    const QRectF r(left, 172 + i * 52, 144, 40);
    const bool chosen = i == 1;
    p.setPen(Stroke(kInk, 4));
    p.setBrush(chosen ? QColor(255, 255, 255, 70) : QColor(8, 30, 70));
    p.drawRoundedRect(r, 6, 6);
    p.setPen(Stroke(kSoftInk, 3));
    p.drawLine(QPointF(r.left() + 44, r.center().y()), QPointF(r.right() - 18 - (i % 2) * 24, r.center().y()));
    const QRectF box(r.left() + 10, r.top() + 9, 22, 22);
    p.setPen(Stroke(kInk, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
    if (chosen) {
      p.setPen(Stroke(kGood, 5));
      p.drawLine(QPointF(box.left() + 4, box.center().y()), QPointF(box.center().x() - 1, box.bottom() - 4));
      p.drawLine(QPointF(box.center().x() - 1, box.bottom() - 4), QPointF(box.right() + 4, box.top() - 4));
    }
  }
}

// 130: data going down into the flash, with a bar filling.
void DownloadMiddle(QPainter& p) {
  Arrow(p, QPointF(kSideW * 0.5, 170), QPointF(kSideW * 0.5, 240), kAccent);
  Chip(p, QRectF(kSideW * 0.5 - 58, 268, 116, 80));
  const QRectF bar(kSideW * 0.5 - 80, 376, 160, 16);
  p.setPen(Stroke(kInk, 3));
  p.setBrush(QColor(8, 30, 70));
  p.drawRoundedRect(bar, 8, 8);
  p.setPen(Qt::NoPen);
  p.setBrush(kGood);
  p.drawRoundedRect(QRectF(bar.left() + 3, bar.top() + 3, bar.width() * 0.62, bar.height() - 6), 5, 5);
}

// 138: the flash read back into a file.
void BackupMiddle(QPainter& p) {
  Chip(p, QRectF(kSideW * 0.5 - 58, 170, 116, 72));
  Arrow(p, QPointF(kSideW * 0.5, 262), QPointF(kSideW * 0.5, 296), kAccent);
  // A file with a folded corner.
  const QRectF f(kSideW * 0.5 - 34, 308, 68, 74);
  QPolygonF sheet;
  sheet << f.topLeft() << QPointF(f.right() - 20, f.top()) << QPointF(f.right(), f.top() + 20) << f.bottomRight()
        << f.bottomLeft();
  p.setPen(Stroke(kInk, 4));
  p.setBrush(QColor(8, 30, 70));
  p.drawPolygon(sheet);
  p.drawLine(QPointF(f.right() - 20, f.top()), QPointF(f.right() - 20, f.top() + 20));
  p.drawLine(QPointF(f.right() - 20, f.top() + 20), QPointF(f.right(), f.top() + 20));
  p.setPen(Stroke(kSoftInk, 3));
  for (int i = 0; i < 3; ++i)
    p.drawLine(QPointF(f.left() + 12, f.top() + 36 + i * 13), QPointF(f.right() - 12, f.top() + 36 + i * 13));
}

// 136: two 16 x 16 symbols side by side on pure green, the colour the list makes transparent. Drawn pixel by
// pixel without smoothing, so no edge pixel is a blend with the green.
QImage ListSymbols() {
  QImage img(32, 16, QImage::Format_RGB32);
  img.fill(QColor(0, 255, 0));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor outline(40, 60, 90);
  // Image 0: a page with a folded corner and text lines.
  p.setPen(outline);
  p.setBrush(Qt::white);
  QPolygon page;
  page << QPoint(3, 1) << QPoint(9, 1) << QPoint(12, 4) << QPoint(12, 14) << QPoint(3, 14);
  p.drawPolygon(page);
  p.drawLine(9, 1, 9, 4);
  p.drawLine(9, 4, 12, 4);
  p.setPen(QColor(120, 140, 170));
  for (int y = 7; y <= 11; y += 2) p.drawLine(5, y, 10, y);
  // Image 1: a tick in a box.
  p.setPen(outline);
  p.setBrush(Qt::white);
  p.drawRect(16 + 2, 2, 11, 11);
  p.setPen(QPen(QColor(20, 150, 40), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.drawLine(16 + 5, 7, 16 + 7, 10);
  p.drawLine(16 + 7, 10, 16 + 11, 4);
  return img;
}

// 128: the receiver with the new firmware arriving, on the same blue.
QImage Icon(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 64.0, size / 64.0);
  QLinearGradient g(0, 0, 0, 64);
  g.setColorAt(0, QColor(13, 45, 110));
  g.setColorAt(1, QColor(24, 118, 210));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  p.setPen(QPen(kAccent, 6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(32, 10), QPointF(32, 30));
  p.setBrush(kAccent);
  p.setPen(QPen(kAccent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPolygonF head;
  head << QPointF(22, 27) << QPointF(42, 27) << QPointF(32, 38);
  p.drawPolygon(head);
  p.setPen(QPen(kInk, 3));
  p.setBrush(QColor(8, 30, 70));
  p.drawRoundedRect(QRectF(9, 40, 46, 15), 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(kGood);
  p.drawRect(QRectF(14, 45.5, 14, 4));
  p.setBrush(kAccent);
  p.drawEllipse(QPointF(48, 47.5), 2.5, 2.5);
  return img;
}

bool Save(const QImage& img, const QDir& dir, const QString& name) {
  const QString path = dir.filePath(name);
  if (!img.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// The program's icon for Windows: an icon file whose images are PNG data, each listed with its size.
bool SaveIcon(const QList<QImage>& sizes, const QDir& dir, const QString& name) {
  QList<QByteArray> images;
  for (const QImage& img : sizes) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "PNG")) return false;
    images << buffer.data();
  }
  QByteArray file;
  QDataStream out(&file, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out << quint16(0) << quint16(1) << quint16(images.size());  // reserved, type icon, count
  quint32 offset = 6 + 16 * images.size();
  for (int i = 0; i < images.size(); ++i) {
    // Width and height 0 mean 256; colour count 0, planes 1, 32 bits per pixel.
    out << quint8(sizes[i].width() % 256) << quint8(sizes[i].height() % 256) << quint8(0) << quint8(0)
        << quint16(1) << quint16(32) << quint32(images[i].size()) << offset;
    offset += images[i].size();
  }
  for (const QByteArray& image : images) out.writeRawData(image.constData(), image.size());
  QFile target(dir.filePath(name));
  if (!target.open(QIODevice::WriteOnly) || target.write(file) != file.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(target.fileName()));
    return false;
  }
  std::printf("%s\n", qPrintable(target.fileName()));
  return true;
}

}  // namespace

// The desktop's icon theme folders: SIZExSIZE/torvel.png.
bool DrawIcons(const QDir& dir) {
  bool ok = true;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString folder = QString("%1x%1").arg(size);
    ok = dir.mkpath(folder) && Save(Icon(size), QDir(dir.filePath(folder)), "torvel.png") && ok;
  }
  return ok;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--icons") return DrawIcons(QDir(QString::fromLocal8Bit(argv[2]))) ? 0 : 1;
  if (argc != 2) {
    std::fprintf(stderr, "usage: torvel_draw_pictures [--icons] FOLDER\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  bool ok = Save(SidePicture(0, ConnectMiddle), dir, "129.png");
  ok = Save(SidePicture(1, SelectMiddle), dir, "131.png") && ok;
  ok = Save(SidePicture(2, DownloadMiddle), dir, "130.png") && ok;
  ok = Save(SidePicture(-1, BackupMiddle), dir, "138.png") && ok;
  ok = Save(ListSymbols(), dir, "136.png") && ok;
  ok = Save(Icon(64), dir, "128.png") && ok;
  ok = Save(Icon(32), dir, "128-32.png") && ok;
  ok = SaveIcon({Icon(32), Icon(64)}, dir, "128.ico") && ok;
  return ok ? 0 : 1;
}
