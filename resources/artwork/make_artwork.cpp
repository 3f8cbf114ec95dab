// Draws resources/icon.png (32 x 32, 24-bit colour) and resources/pool.jpg
// (127 x 79): a kidney-shaped pool with a diving board, seen from above.
// Everything is drawn from fixed shapes at four times the size and scaled
// down, so each run writes the same files.
// The launchers' icons come from the same shapes as the 32 x 32 one: the
// desktop's usual sizes as PNG, each drawn afresh at its own size rather
// than scaled from another, and the shapes themselves as SVG, under
// icons/hicolor/<size>/apps/tidewell.*.
//
// Usage: make_artwork <output directory>

#include <QColor>
#include <QDir>
#include <QFile>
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

// Canvas pixels per finished pixel in each direction: a 32 x 32 icon is painted on 128 x 128, and
// scaling down blends 16 canvas pixels into each final one.
constexpr int kSupersample = 4;

// These opaque colours serve both the painted images and the SVG, so a change here reaches both.
// The half-transparent shadows and the tread's grey are written out where they are used, once for
// the painter and again in drawIconSvg(), and have to be kept equal by hand.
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
    // Each curve starts where the last one ended, and the sixth returns to this first point, so
    // closeSubpath() adds no visible straight edge. Moving this point means moving the last end
    // point too.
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

// Returns the outline pushed outwards by `by` units, with rounded corners.
QPainterPath grown(const QPainterPath &path, double by)
{
    // A stroke is centred on its path, so only half its width lies outside. A deck of 8 units
    // therefore needs a stroke 16 wide; the inner half disappears in the union with the pool, and
    // simplified() then removes the overlapping edges so that one clean outline can be filled and
    // stroked.
    QPainterPathStroker stroker;
    stroker.setWidth(2 * by);
    stroker.setJoinStyle(Qt::RoundJoin);
    return path.united(stroker.createStroke(path)).simplified();
}

// Fills the whole area with opaque grass, so it has to come before every other shape. The deck is
// drawn as a full shape, pool included, and relies on drawWater() to cover its middle.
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

// Fills the pool and shades it. Shadow and ripple sizes are fractions of the pool's bounding box,
// so the same code suits the picture and the much smaller icon.
void drawWater(QPainter &p, const QPainterPath &pool, bool ripples)
{
    const QRectF box = pool.boundingRect();
    QLinearGradient water(box.topLeft(), box.bottomRight());
    water.setColorAt(0, kShallowWater);
    water.setColorAt(1, kDeepWater);
    p.setPen(Qt::NoPen);
    p.setBrush(water);
    p.drawPath(pool);

    // The clip keeps shadow and ripples inside the pool. Without the matching restore() it would
    // stay in force and cut off the coping, ladder and board drawn later.
    p.save();
    p.setClipPath(pool);
    // The coping's shadow on the water along the upper left rim.
    p.setPen(QPen(QColor(10, 60, 120, 90), box.height() * 0.10));
    p.setBrush(Qt::NoBrush);
    // The outline moves right by 2% of the width and down by 4% of the height. Its pen reaches 5%
    // of the height to either side, so at the top a broad band lies on the water, while at the
    // bottom only about 1% stays inside the clip.
    p.drawPath(pool.translated(box.width() * 0.02, box.height() * 0.04));
    if (ripples) {
        p.setPen(QPen(QColor(255, 255, 255, 150), box.height() * 0.022, Qt::SolidLine,
                      Qt::RoundCap));
        const double w = box.width(), h = box.height();
        // Start and length are fractions of the box: ripple(0.10, 0.42, 0.16) runs from 10% to 26%
        // of the width at 42% of the height. The control points sit 5% above and then 5% below
        // that line, which gives a shallow S.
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
    // The plank's shadow is clipped to the pool so that it falls on the water only and not on the
    // deck or grass.
    p.setClipPath(pool);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(8, 50, 110, 110));
    p.drawRoundedRect(plank.translated(plank.height() * 0.35, plank.height() * 0.55),
                      plank.height() / 2, plank.height() / 2);
    p.restore();

    // The stand goes down before the plank, which then covers the part of it that lies underneath.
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
    // `at` is where the left rail crosses the level from which the steps are measured. The right
    // rail stands 3 units further right, and the steps lie 1.3 and 2.6 units below `at`.
    p.setBrush(Qt::NoBrush);
    const QColor step(225, 245, 252, 200);
    p.setPen(QPen(step, unit * 0.45, Qt::SolidLine, Qt::RoundCap));
    for (int i = 1; i <= 2; ++i)
        p.drawLine(at + QPointF(0, unit * 1.3 * i), at + QPointF(unit * 3, unit * 1.3 * i));
    for (double x : {0.0, unit * 3}) {
        // Each rail rises from 3.2 units below `at` to 0.6 above it, then bends over to the right.
        // It is stroked dark and then thinner in a light colour, which leaves a dark edge of a
        // quarter unit on both sides.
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
    // Eight arcs of 45 degrees alternate red and white. QPainter counts angles in sixteenths of a
    // degree, hence the factor 16: segment 3 starts at 2160, which is 135 degrees. Flat caps stop
    // each segment at its own end instead of running into its neighbour.
    for (int i = 0; i < 8; ++i) {
        p.setPen(QPen(i % 2 ? QColor(250, 250, 250) : QColor(222, 48, 40), radius * 0.55,
                      Qt::SolidLine, Qt::FlatCap));
        p.drawArc(box, i * 45 * 16, 45 * 16);
    }
}

// Makes the enlarged canvas, 508 x 316 for the 127 x 79 picture. A new QImage holds undefined
// pixels, so it is filled before anything is painted.
QImage supersampled(QSize size)
{
    QImage image(size * kSupersample, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Scales the canvas down to `size`. Both come from the same size, so ignoring the aspect ratio
// distorts nothing. The smooth mode does the averaging that the large canvas is for, and RGB888
// gives 24 bits with no alpha.
QImage finished(const QImage &big, QSize size)
{
    return big.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

// Paints from the ground up, as later shapes cover earlier ones: the ring floats under the coping,
// while the ladder and the board reach over it.
QImage drawPicture()
{
    const QSize size(127, 79);
    QImage image = supersampled(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on shapes are given in picture units, and the painter multiplies them up to canvas
    // pixels.
    p.scale(kSupersample, kSupersample);

    const QPainterPath pool = kidney();
    drawGround(p, QRectF(QPointF(0, 0), QSizeF(size)), pool, 8);
    drawWater(p, pool, true);
    drawRing(p, QPointF(42, 47), 4.2);
    drawCoping(p, pool, 2.6);
    drawLadder(p, QPointF(33, 21.5), 1.4);
    drawBoard(p, pool, QRectF(88, 36.5, 36, 7), QRectF(112, 33, 11, 14), 0.6);
    // The painter has to finish with the image before finished() reads it.
    p.end();
    return finished(image, size);
}

// The icon's shapes, in units of the 32 x 32 icon: the same outline as the
// picture's, taller in proportion so it reads at small sizes.
QPainterPath iconPool()
{
    // The transforms apply to a point from last to first: shift by (-20, -11.5), scale, then move
    // to (2.5, 5.5). The pool's x range of 20 to 110 becomes 2.5 to 26.5. Heights are scaled by
    // 0.357 against 0.267 for widths, which makes the outline taller.
    const QTransform fit = QTransform::fromTranslate(2.5, 5.5).scale(24.0 / 90, 20.0 / 56)
                               .translate(-20, -11.5);
    return fit.map(kidney());
}
// These measures are shared by drawIcon() and drawIconSvg(), which keeps the PNG and SVG shapes in
// step.
const QRectF kIconPlank(17.5, 12.2, 14, 4.2);
const QRectF kIconStand(27, 10.5, 4.6, 7.6);
// With the pool starting at x = 2.5, a deck of 3 runs half a unit past the icon's left edge and is
// cut off there.
constexpr double kIconDeck = 3;
constexpr double kIconCoping = 1.5;
constexpr double kIconEdge = 0.5;

// The icon at `pixels` square, drawn at that size (supersampled) from the
// shapes above.
QImage drawIcon(int pixels = 32)
{
    const QSize size(pixels, pixels);
    QImage image = supersampled(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 32 units of the shapes onto the canvas: 48 pixels gives a factor of 6, and 22 gives
    // 2.75. Dividing by 32.0 rather than 32 keeps that fraction.
    p.scale(kSupersample * pixels / 32.0, kSupersample * pixels / 32.0);

    const QPainterPath pool = iconPool();
    drawGround(p, QRectF(0, 0, 32, 32), pool, kIconDeck);
    drawWater(p, pool, false);
    drawCoping(p, pool, kIconCoping);
    drawBoard(p, pool, kIconPlank, kIconStand, kIconEdge);
    p.end();
    return finished(image, size);
}

// --- The same icon as SVG, shape for shape.

QString number(double v)
{
    // Six significant digits keep the SVG short. QString::number() ignores the locale, so the
    // decimal point is a full stop, as SVG requires.
    return QString::number(v, 'g', 6);
}

// Writes a path as the text of an SVG `d` attribute. The single Z at the end closes the last
// subpath.
QString pathData(const QPainterPath &path)
{
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            d += QStringLiteral("M%1 %2").arg(number(e.x), number(e.y));
        } else if (e.isLineTo()) {
            d += QStringLiteral("L%1 %2").arg(number(e.x), number(e.y));
        } else if (e.isCurveTo()) {
            // QPainterPath stores a cubic curve as three elements in a row: first control point,
            // second control point, end point. All three go into one C command, and `i` then skips
            // the two already used.
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element to = path.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(to.x), number(to.y));
            i += 2;
        }
    }
    return d + QLatin1Char('Z');
}

// Gives #rrggbb, which drops the alpha; callers with a half-transparent colour write the opacity
// as a separate attribute.
QString colour(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

// The result begins with a space so that it can directly follow another attribute, and `extra`
// needs its own leading space for the same reason. An alpha of 90 comes out as 90/255, or
// 0.352941.
QString stroke(const QColor &c, double width, const char *extra = "")
{
    return QStringLiteral(" fill=\"none\" stroke=\"%1\" stroke-opacity=\"%2\" stroke-width=\"%3\"%4")
        .arg(colour(c), number(c.alphaF()), number(width), QLatin1String(extra));
}

// `attributes` has to begin with a space, since it follows rx directly. With no ry given, SVG uses
// rx for both corner radii.
QString roundedRect(const QRectF &r, double radius, const QString &attributes)
{
    return QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\"%6/>\n")
        .arg(number(r.x()), number(r.y()), number(r.width()), number(r.height()), number(radius), attributes);
}

// Repeats the layers of drawIcon() in the same order, because SVG also paints later elements over
// earlier ones. The offsets and factors are copies of those in the draw functions, so a change to
// a shape there has to be made here as well.
QString drawIconSvg()
{
    const QPainterPath pool = iconPool();
    const QRectF box = pool.boundingRect();
    const QPainterPath deck = grown(pool, kIconDeck);
    const QColor shadow(10, 60, 120, 90);
    const QColor plankShadow(8, 50, 110, 110);
    // Both gradients use user space, so their end points are the same corners that the painter's
    // gradients run between. All nine values go in with one arg() call, so inserted text is not
    // searched for place markers again.
    QString svg = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n"
        "  <title>Tidewell</title>\n  <defs>\n"
        "    <linearGradient id=\"grass\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"32\" y2=\"32\">"
        "<stop offset=\"0\" stop-color=\"%1\"/><stop offset=\"1\" stop-color=\"%2\"/></linearGradient>\n"
        "    <linearGradient id=\"water\" gradientUnits=\"userSpaceOnUse\" x1=\"%3\" y1=\"%4\" x2=\"%5\" y2=\"%6\">"
        "<stop offset=\"0\" stop-color=\"%7\"/><stop offset=\"1\" stop-color=\"%8\"/></linearGradient>\n"
        "    <clipPath id=\"pool\"><path d=\"%9\"/></clipPath>\n  </defs>\n")
        .arg(colour(kGrass), colour(kGrassDark), number(box.left()), number(box.top()), number(box.right()),
             number(box.bottom()), colour(kShallowWater), colour(kDeepWater), pathData(pool));
    svg += QStringLiteral("  <rect width=\"32\" height=\"32\" fill=\"url(#grass)\"/>\n");
    svg += QStringLiteral("  <path d=\"%1\" fill=\"%2\" stroke=\"%3\" stroke-width=\"%4\"/>\n")
               .arg(pathData(deck), colour(kDeck), colour(kDeckEdge), number(kIconDeck * 0.12));
    svg += QStringLiteral("  <path d=\"%1\" fill=\"url(#water)\"/>\n").arg(pathData(pool));
    svg += QStringLiteral("  <g clip-path=\"url(#pool)\">\n    <path d=\"%1\"%2/>\n")
               .arg(pathData(pool.translated(box.width() * 0.02, box.height() * 0.04)),
                    stroke(shadow, box.height() * 0.10));
    // The same offset as in drawBoard(); the shade stays inside the clipped group so that it shows
    // on water only.
    const QRectF plankShade = kIconPlank.translated(kIconPlank.height() * 0.35, kIconPlank.height() * 0.55);
    svg += QStringLiteral("  ") + roundedRect(plankShade, kIconPlank.height() / 2,
                                              QStringLiteral(" fill=\"%1\" fill-opacity=\"%2\"")
                                                  .arg(colour(plankShadow), number(plankShadow.alphaF())));
    svg += QStringLiteral("  </g>\n");
    svg += QStringLiteral("  <path d=\"%1\"%2/>\n")
               .arg(pathData(pool), stroke(kCopingEdge, kIconCoping * 1.45, " stroke-linejoin=\"round\""));
    svg += QStringLiteral("  <path d=\"%1\"%2/>\n")
               .arg(pathData(pool), stroke(kCoping, kIconCoping, " stroke-linejoin=\"round\""));
    // A template filled once for the stand and once for the plank, so that both take the same
    // attributes.
    const QString edged = QStringLiteral(" fill=\"%1\" stroke=\"%2\" stroke-width=\"%3\"");
    svg += roundedRect(kIconStand, kIconEdge * 2,
                       edged.arg(colour(kSteel), colour(kBoardEdge.darker(115)), number(kIconEdge)));
    svg += roundedRect(kIconPlank, kIconPlank.height() / 2,
                       edged.arg(colour(kBoard), colour(kBoardEdge), number(kIconEdge)));
    const QRectF tread = kIconPlank.adjusted(kIconPlank.height() * 0.6, kIconPlank.height() * 0.33,
                                             -kIconPlank.height() * 1.4, -kIconPlank.height() * 0.33);
    // #d6dce2 is the 214, 220, 226 of the tread in drawBoard().
    svg += roundedRect(tread, tread.height() / 2, QStringLiteral(" fill=\"#d6dce2\""));
    return svg + QStringLiteral("</svg>\n");
}

// The sizes launchers and menus ask a hicolor theme for.
constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Writes one image in the named format, whatever the path's ending. A quality of -1 leaves the
// choice to the format's writer. A failure is reported here with its path and reason, so callers
// only pass the false on.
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

// Returns 0 when everything was written, 1 when a file or folder failed, and 2 for a wrong number
// of arguments.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_artwork <output directory>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // These two go straight into the output directory, which must already exist, as nothing
    // creates it before this point.
    bool ok = save(drawIcon(), out.filePath(QStringLiteral("icon.png")), "png", -1)
        && save(drawPicture(), out.filePath(QStringLiteral("pool.jpg")), "jpeg", 92);
    for (const int pixels : kIconSizes) {
        if (pixels == 32)
            continue;   // icon.png, the window icon, is installed at this size
        // Both markers take the same number, so 48 gives icons/hicolor/48x48/apps.
        const QString folder = QStringLiteral("icons/hicolor/%1x%1/apps").arg(pixels);
        // Testing `ok` first means that after one failure no further folder is made and no further
        // icon drawn. mkpath() also succeeds when the folder is already there.
        ok = ok && out.mkpath(folder)
            && save(drawIcon(pixels), out.filePath(folder + QStringLiteral("/tidewell.png")), "png", -1);
    }
    const QString scalable = QStringLiteral("icons/hicolor/scalable/apps");
    // This only names the file; it is opened after mkpath() has made its folder.
    QFile svg(out.filePath(scalable + QStringLiteral("/tidewell.svg")));
    ok = ok && out.mkpath(scalable) && svg.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && svg.write(drawIconSvg().toUtf8()) > 0;
    // save() has already given the reason for a failed image; for a folder or the SVG this is the
    // only message.
    if (!ok)
        std::fprintf(stderr, "make_artwork: the icons could not be written\n");
    return ok ? 0 : 1;
}
