// Draws resources/icon.png (32 x 32, 24-bit colour) and resources/pool.jpg
// (127 x 79): a kidney-shaped pool with a diving board, seen from above.
// Everything is drawn from fixed shapes at four times the size and scaled
// down, so each run writes the same files.
//
// Usage: make_artwork <output directory>

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>

#include <cstdio>

namespace {

constexpr int kSupersample = 4;

const QColor kGrass(112, 178, 84);
const QColor kGrassDark(84, 150, 62);
const QColor kDeck(236, 226, 204);
const QColor kDeckEdge(200, 186, 156);
const QColor kCoping(250, 250, 248);
const QColor kCopingEdge(150, 150, 150);
const QColor kShallowWater(120, 214, 246);
const QColor kDeepWater(22, 112, 196);
const QColor kBoard(252, 252, 252);
const QColor kBoardEdge(120, 124, 130);
const QColor kSteel(150, 158, 166);

// The pool outline in picture units (127 x 79): the smaller lobe on the
// left is the shallow end, the larger on the right the deep end.
QPainterPath kidney()
{
    QPainterPath path(QPointF(20, 42));
    path.cubicTo(20, 26, 36, 16, 48, 22);
    path.cubicTo(57, 27, 63, 28, 71, 21);
    path.cubicTo(85, 10, 110, 16, 110, 40);
    path.cubicTo(110, 60, 94, 69, 72, 68);
    path.cubicTo(54, 68, 34, 70, 26, 60);
    path.cubicTo(22, 55, 20, 49, 20, 42);
    path.closeSubpath();
    return path;
}

QPainterPath grown(const QPainterPath &path, double by)
{
    QPainterPathStroker stroker;
    stroker.setWidth(2 * by);
    stroker.setJoinStyle(Qt::RoundJoin);
    return path.united(stroker.createStroke(path)).simplified();
}

void drawGround(QPainter &p, const QRectF &area, const QPainterPath &pool, double deckWidth)
{
    QLinearGradient grass(area.topLeft(), area.bottomRight());
    grass.setColorAt(0, kGrass);
    grass.setColorAt(1, kGrassDark);
    p.fillRect(area, grass);

    const QPainterPath deck = grown(pool, deckWidth);
    p.setPen(QPen(kDeckEdge, deckWidth * 0.12));
    p.setBrush(kDeck);
    p.drawPath(deck);
}

void drawWater(QPainter &p, const QPainterPath &pool, bool ripples)
{
    const QRectF box = pool.boundingRect();
    QLinearGradient water(box.topLeft(), box.bottomRight());
    water.setColorAt(0, kShallowWater);
    water.setColorAt(1, kDeepWater);
    p.setPen(Qt::NoPen);
    p.setBrush(water);
    p.drawPath(pool);

    p.save();
    p.setClipPath(pool);
    // The coping's shadow on the water along the upper left rim.
    p.setPen(QPen(QColor(10, 60, 120, 90), box.height() * 0.10));
    p.setBrush(Qt::NoBrush);
    p.drawPath(pool.translated(box.width() * 0.02, box.height() * 0.04));
    if (ripples) {
        p.setPen(QPen(QColor(255, 255, 255, 150), box.height() * 0.022, Qt::SolidLine,
                      Qt::RoundCap));
        const double w = box.width(), h = box.height();
        auto ripple = [&](double x, double y, double len) {
            QPainterPath r(QPointF(box.x() + x * w, box.y() + y * h));
            r.cubicTo(box.x() + (x + len / 3) * w, box.y() + (y - 0.05) * h,
                      box.x() + (x + 2 * len / 3) * w, box.y() + (y + 0.05) * h,
                      box.x() + (x + len) * w, box.y() + y * h);
            p.drawPath(r);
        };
        ripple(0.10, 0.42, 0.16);
        ripple(0.20, 0.62, 0.14);
        ripple(0.52, 0.34, 0.18);
        ripple(0.60, 0.70, 0.16);
        ripple(0.38, 0.52, 0.10);
    }
    p.restore();
}

void drawCoping(QPainter &p, const QPainterPath &pool, double width)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kCopingEdge, width + width * 0.45, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(pool);
    p.setPen(QPen(kCoping, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(pool);
}

// A plank on a stand at the deck's edge, reaching out over the deep end.
void drawBoard(QPainter &p, const QPainterPath &pool, const QRectF &plank, const QRectF &stand,
               double edge)
{
    p.save();
    p.setClipPath(pool);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(8, 50, 110, 110));
    p.drawRoundedRect(plank.translated(plank.height() * 0.35, plank.height() * 0.55),
                      plank.height() / 2, plank.height() / 2);
    p.restore();

    p.setPen(QPen(kBoardEdge.darker(115), edge));
    p.setBrush(kSteel);
    p.drawRoundedRect(stand, edge * 2, edge * 2);

    p.setPen(QPen(kBoardEdge, edge));
    p.setBrush(kBoard);
    p.drawRoundedRect(plank, plank.height() / 2, plank.height() / 2);
    // A non-slip tread down the middle of the plank.
    QRectF tread = plank.adjusted(plank.height() * 0.6, plank.height() * 0.33,
                                  -plank.height() * 1.4, -plank.height() * 0.33);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(214, 220, 226));
    p.drawRoundedRect(tread, tread.height() / 2, tread.height() / 2);
}

// Two hand rails over the coping with their steps below the water.
void drawLadder(QPainter &p, const QPointF &at, double unit)
{
    p.setBrush(Qt::NoBrush);
    const QColor step(225, 245, 252, 200);
    p.setPen(QPen(step, unit * 0.45, Qt::SolidLine, Qt::RoundCap));
    for (int i = 1; i <= 2; ++i)
        p.drawLine(at + QPointF(0, unit * 1.3 * i), at + QPointF(unit * 3, unit * 1.3 * i));
    for (double x : {0.0, unit * 3}) {
        QPainterPath rail(at + QPointF(x, unit * 3.2));
        rail.lineTo(at + QPointF(x, -unit * 0.6));
        rail.quadTo(at + QPointF(x, -unit * 2.2), at + QPointF(x + unit * 0.4, -unit * 2.6));
        p.setPen(QPen(QColor(90, 96, 104), unit * 0.95, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(rail);
        p.setPen(QPen(QColor(210, 216, 222), unit * 0.45, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(rail);
    }
}

// A red and white ring floating in the shallow end.
void drawRing(QPainter &p, const QPointF &centre, double radius)
{
    const QRectF box(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(10, 60, 120, 80), radius * 0.55));
    p.drawEllipse(box.translated(radius * 0.25, radius * 0.35));
    for (int i = 0; i < 8; ++i) {
        p.setPen(QPen(i % 2 ? QColor(250, 250, 250) : QColor(222, 48, 40), radius * 0.55,
                      Qt::SolidLine, Qt::FlatCap));
        p.drawArc(box, i * 45 * 16, 45 * 16);
    }
}

QImage supersampled(QSize size)
{
    QImage image(size * kSupersample, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QImage finished(const QImage &big, QSize size)
{
    return big.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

QImage drawPicture()
{
    const QSize size(127, 79);
    QImage image = supersampled(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kSupersample, kSupersample);

    const QPainterPath pool = kidney();
    drawGround(p, QRectF(QPointF(0, 0), QSizeF(size)), pool, 8);
    drawWater(p, pool, true);
    drawRing(p, QPointF(42, 47), 4.2);
    drawCoping(p, pool, 2.6);
    drawLadder(p, QPointF(33, 21.5), 1.4);
    drawBoard(p, pool, QRectF(88, 36.5, 36, 7), QRectF(112, 33, 11, 14), 0.6);
    p.end();
    return finished(image, size);
}

QImage drawIcon()
{
    const QSize size(32, 32);
    QImage image = supersampled(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kSupersample, kSupersample);

    // The same outline, taller in proportion so it reads at this size.
    const QTransform fit = QTransform::fromTranslate(2.5, 5.5).scale(24.0 / 90, 20.0 / 56)
                               .translate(-20, -11.5);
    const QPainterPath pool = fit.map(kidney());
    drawGround(p, QRectF(0, 0, 32, 32), pool, 3);
    drawWater(p, pool, false);
    drawCoping(p, pool, 1.5);
    drawBoard(p, pool, QRectF(17.5, 12.2, 14, 4.2), QRectF(27, 10.5, 4.6, 7.6), 0.5);
    p.end();
    return finished(image, size);
}

bool save(const QImage &image, const QString &path, const char *format, int quality)
{
    QImageWriter writer(path, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        std::fprintf(stderr, "make_artwork: %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_artwork <output directory>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const bool ok = save(drawIcon(), out.filePath(QStringLiteral("icon.png")), "png", -1)
        && save(drawPicture(), out.filePath(QStringLiteral("pool.jpg")), "jpeg", 92);
    return ok ? 0 : 1;
}
