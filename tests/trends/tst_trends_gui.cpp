// The trend window, the CSV file on disk and the export command, through
// the real widgets and real files.
#include "common/ModalProbe.h"
#include "common/TestMain.h"
#include "trends/CsvReader.h"

#include "ui/log/CsvExport.h"
#include "ui/log/TrendChart.h"
#include "ui/log/TrendWindow.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QPdfWriter>
#include <QProcess>
#include <QPageSize>
#include <QValueAxis>
#include <QToolTip>

using tw::test::answerSaveDialog;
using tw::ui::TrendPoint;

namespace {

QDateTime at(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// As the log hands them over: newest first.
std::vector<TrendPoint> sampleLog()
{
    return {
        {at("2024-06-20T18:00:00Z"), "7.9", "84", "420", "130", "after the heat wave"},
        {at("2024-06-10T08:15:00Z"), "7.4", "n/a", "350", "110", "<b>bold?</b> & fine"},
        {at("2024-06-01T09:30:00Z"), "7.1", "78", "180", "70", ""},
    };
}

QChartView *chartView(QWidget &window, const QString &key)
{
    return window.findChild<QChartView *>(QStringLiteral("chart") + key);
}

template <typename Series>
Series *series(QChartView *view, const char *name)
{
    return view ? view->chart()->findChild<Series *>(QString::fromLatin1(name)) : nullptr;
}

QList<QPointF> expected(std::initializer_list<std::pair<const char *, double>> points)
{
    QList<QPointF> out;
    for (const auto &[time, value] : points)
        out << QPointF(at(time).toMSecsSinceEpoch(), value);
    return out;
}

} // namespace

class TestTrendsGui : public QObject {
    Q_OBJECT
private slots:
    void seriesHoldTheReadingsInTimeOrder();
    void bandsAndSharedTimeAxis();
    void tooFewEntriesGiveASentence_data();
    void tooFewEntriesGiveASentence();
    void clickingAPointShowsItsDetails();
    void hoveringAPointShowsATooltip();
    void reportPaintsTheCharts();
    void reportChartsInAPdf();

};

void TestTrendsGui::seriesHoldTheReadingsInTimeOrder()
{
    tw::ui::TrendWindow window(sampleLog());
    const std::vector<std::pair<const char *, QList<QPointF>>> want = {
        {"Ph", expected({{"2024-06-01T09:30:00Z", 7.1}, {"2024-06-10T08:15:00Z", 7.4},
                         {"2024-06-20T18:00:00Z", 7.9}})},
        // "n/a" is not a number: that entry has no temperature point.
        {"Temp", expected({{"2024-06-01T09:30:00Z", 78}, {"2024-06-20T18:00:00Z", 84}})},
        {"Calcium", expected({{"2024-06-01T09:30:00Z", 180}, {"2024-06-10T08:15:00Z", 350},
                              {"2024-06-20T18:00:00Z", 420}})},
        {"Alkalinity", expected({{"2024-06-01T09:30:00Z", 70}, {"2024-06-10T08:15:00Z", 110},
                                 {"2024-06-20T18:00:00Z", 130}})},
    };
    for (const auto &[key, points] : want) {
        QChartView *view = chartView(window, QString::fromLatin1(key));
        QVERIFY2(view, key);
        auto *dots = series<QScatterSeries>(view, "points");
        auto *line = series<QLineSeries>(view, "line");
        QVERIFY(dots && line);
        QCOMPARE(dots->points(), points);
        QCOMPARE(line->points(), points);
    }
}

void TestTrendsGui::bandsAndSharedTimeAxis()
{
    tw::ui::TrendWindow window(sampleLog());
    QCOMPARE(window.objectName(), QStringLiteral("frmTrends"));
    QVERIFY(window.isWindow());
    QVERIFY(!window.parent());
    QVERIFY(!window.windowIcon().isNull());

    struct Band {
        const char *key;
        double low, high;
    };
    for (const Band &b : {Band{"Ph", 7.2, 7.8}, Band{"Calcium", 200, 400}, Band{"Alkalinity", 80, 120}}) {
        auto *band = series<QAreaSeries>(chartView(window, QString::fromLatin1(b.key)), "band");
        QVERIFY2(band, b.key);
        QCOMPARE(band->brush().color(), QColor(0, 255, 0));
        for (const QPointF &p : band->lowerSeries()->points())
            QCOMPARE(p.y(), b.low);
        for (const QPointF &p : band->upperSeries()->points())
            QCOMPARE(p.y(), b.high);
    }
    QVERIFY(!series<QAreaSeries>(chartView(window, QStringLiteral("Temp")), "band"));

    // Value axes hold their points and band, on at most five round labels
    // (more crowd a small chart, and Qt Charts then elides them all).
    for (const char *key : {"Ph", "Temp", "Calcium", "Alkalinity"}) {
        QChartView *view = chartView(window, QString::fromLatin1(key));
        auto *axis = qobject_cast<QValueAxis *>(view->chart()->axes(Qt::Vertical).value(0));
        QVERIFY(axis);
        QVERIFY2(axis->tickCount() >= 2 && axis->tickCount() <= 5, key);
        QList<QPointF> held = series<QScatterSeries>(view, "points")->points();
        if (auto *band = series<QAreaSeries>(view, "band"))
            held << band->lowerSeries()->points() << band->upperSeries()->points();
        for (const QPointF &p : held)
            QVERIFY2(p.y() >= axis->min() && p.y() <= axis->max(), key);
    }

    // One time range for all four charts, holding every entry.
    QDateTime min, max;
    for (const char *key : {"Ph", "Temp", "Calcium", "Alkalinity"}) {
        QChartView *view = chartView(window, QString::fromLatin1(key));
        const auto axes = view->chart()->axes(Qt::Horizontal);
        QCOMPARE(axes.size(), 1);
        auto *axis = qobject_cast<QDateTimeAxis *>(axes.front());
        QVERIFY(axis);
        if (!min.isValid()) {
            min = axis->min();
            max = axis->max();
        }
        QCOMPARE(axis->min(), min);
        QCOMPARE(axis->max(), max);
        // The band spans the whole range.
        if (auto *band = series<QAreaSeries>(view, "band")) {
            QCOMPARE(band->upperSeries()->points().front().x(), qreal(min.toMSecsSinceEpoch()));
            QCOMPARE(band->upperSeries()->points().back().x(), qreal(max.toMSecsSinceEpoch()));
        }
    }
    QVERIFY(min < at("2024-06-01T09:30:00Z"));
    QVERIFY(max > at("2024-06-20T18:00:00Z"));

    // Shown, the four plot areas share their left and right edges, so one
    // moment is at one place in every chart, whatever the value labels.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto edges = [&window](auto edge) {
        QList<int> out;
        for (const char *key : {"Ph", "Temp", "Calcium", "Alkalinity"}) {
            QChartView *view = chartView(window, QString::fromLatin1(key));
            out << edge(view->mapFromScene(view->chart()->mapToScene(view->chart()->plotArea()))
                            .boundingRect());
        }
        return out;
    };
    auto same = [](const QList<int> &v) {
        for (int x : v)
            if (qAbs(x - v.front()) > 1)
                return false;
        return true;
    };
    QTRY_VERIFY(same(edges([](const QRect &r) { return r.left(); })));
    QTRY_VERIFY(same(edges([](const QRect &r) { return r.right(); })));

    // Every label whole: Qt Charts elides those it has no room for, even at
    // the window's smallest.
    for (const QSize size : {window.size(), window.minimumSizeHint()}) {
        window.resize(size);
        QTest::qWait(50);
        for (QChartView *view : window.findChildren<QChartView *>())
            for (QGraphicsItem *item : view->scene()->items())
                if (auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item); text && text->isVisible())
                    QVERIFY2(!text->toPlainText().contains("...") && !text->toPlainText().contains("…"),
                             qPrintable(view->objectName() + ": " + text->toPlainText()));
    }
}

void TestTrendsGui::tooFewEntriesGiveASentence_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("empty") << 0
                           << "The log has no entries yet, so there are no trends to show. Record your "
                              "water tests with \"Append to Log\" on the Chemistry tab.";
    QTest::newRow("one") << 1
                         << "The log has only one entry so far. Trends need at least two tests; record "
                            "another with \"Append to Log\" on the Chemistry tab.";
}

void TestTrendsGui::tooFewEntriesGiveASentence()
{
    QFETCH(int, entries);
    QFETCH(QString, sentence);
    std::vector<TrendPoint> points = sampleLog();
    points.resize(entries);
    tw::ui::TrendWindow window(points);
    window.show();
    auto *label = window.findChild<QLabel *>(QStringLiteral("lblTrendsEmpty"));
    QVERIFY(label);
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), sentence);
    QVERIFY(window.findChildren<QChartView *>().isEmpty());

    // Fed a fuller log later, the same window draws its charts.
    window.setPoints(sampleLog());
    QVERIFY(!window.findChild<QLabel *>(QStringLiteral("lblTrendsEmpty")));
    QCOMPARE(window.findChildren<QChartView *>().size(), 4);
}

void TestTrendsGui::clickingAPointShowsItsDetails()
{
    tw::ui::TrendWindow window(sampleLog());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QChartView *view = chartView(window, QStringLiteral("Ph"));
    auto *dots = series<QScatterSeries>(view, "points");
    const QPointF middle = dots->points().at(1);
    const QPoint pos = view->mapFromScene(view->chart()->mapToPosition(middle, dots));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pos);

    auto *label = window.findChild<QLabel *>(QStringLiteral("lblTrendPoint"));
    QVERIFY(label);
    const QString when = at("2024-06-10T08:15:00Z").toLocalTime().toString("yyyy-MM-dd HH:mm");
    QTRY_COMPARE(label->text(), when + "\npH: 7.4\n<b>bold?</b> & fine");
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(dots->selectedPoints(), QList<int>{1});

    // A click on another chart's dot moves the one selection there.
    QChartView *ta = chartView(window, QStringLiteral("Alkalinity"));
    auto *taDots = series<QScatterSeries>(ta, "points");
    const QPoint taPos = ta->mapFromScene(ta->chart()->mapToPosition(taDots->points().at(0), taDots));
    QTest::mouseClick(ta->viewport(), Qt::LeftButton, {}, taPos);
    const QString first = at("2024-06-01T09:30:00Z").toLocalTime().toString("yyyy-MM-dd HH:mm");
    QTRY_COMPARE(label->text(), first + "\nTA: 70 ppm\n(no comment)");
    QVERIFY(dots->selectedPoints().isEmpty());
    QCOMPARE(taDots->selectedPoints(), QList<int>{0});
}

void TestTrendsGui::hoveringAPointShowsATooltip()
{
    tw::ui::TrendWindow window(sampleLog());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QChartView *view = chartView(window, QStringLiteral("Temp"));
    auto *dots = series<QScatterSeries>(view, "points");
    QSignalSpy hovered(dots, &QScatterSeries::hovered);
    const QPoint pos = view->mapFromScene(view->chart()->mapToPosition(dots->points().at(1), dots));
    QTest::mouseMove(view->viewport(), pos - QPoint(30, 0));
    QTest::mouseMove(view->viewport(), pos);
    QTRY_VERIFY(!hovered.isEmpty());
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().contains("Temp: 84 °F<br>after the heat wave"), qPrintable(QToolTip::text()));
}

void TestTrendsGui::reportPaintsTheCharts()
{
    auto greenPixels = [](const std::vector<TrendPoint> &points) {
        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        tw::ui::paintTrendCharts(painter, QRectF(50, 40, 700, image.height() - 80), points);
        painter.end();
        int green = 0, dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = image.pixel(x, y);
                green += px == qRgb(0, 255, 0);
                dark += qGray(px) < 100;
                // Nothing outside the target rectangle.
                if (!QRect(50, 40, 700, image.height() - 80).contains(x, y) && px != qRgb(255, 255, 255))
                    return -1;
            }
        return dark > 0 ? green : -2;
    };
    // Three bands of the good ranges take a fair share of the area.
    QVERIFY(greenPixels(sampleLog()) > 10000);
    // The sentence instead: text, but no band.
    std::vector<TrendPoint> one = sampleLog();
    one.resize(1);
    QCOMPARE(greenPixels(one), 0);
}

void TestTrendsGui::reportChartsInAPdf()
{
    // On a printer the charts are laid out at screen scale and scaled up:
    // their text must come out as text, at about the size it has on screen.
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        QSKIP("pdftotext (Debian package poppler-utils) is not installed");
    QTemporaryDir dir;
    const QString pdf = dir.filePath("charts.pdf");
    {
        QPdfWriter writer(pdf);
        writer.setResolution(1200);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        tw::ui::paintTrendCharts(painter, QRectF(0, 0, writer.width(), writer.height() / 2.0), sampleLog());
    }
    QProcess p;
    p.start(pdftotext, {"-bbox", pdf, "-"});
    QVERIFY(p.waitForFinished());
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QMap<QString, double> heights;
    for (const auto &m : word.globalMatch(html))
        heights[m.captured(5)] = m.captured(4).toDouble() - m.captured(2).toDouble();
    for (const char *text : {"2024-05-31", "500", "140"}) {
        QVERIFY2(heights.contains(text), qPrintable(html.left(2000)));
        // 8.25 point labels: a line of them is some 6 to 14 points high.
        QVERIFY2(heights[text] > 5 && heights[text] < 15, qPrintable(QString::number(heights[text])));
    }
}

TIDEWELL_GUI_TEST_MAIN(TestTrendsGui)
#include "tst_trends_gui.moc"
