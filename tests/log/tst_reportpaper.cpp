// The paper the log is printed on and what Save as PDF tells, through the
// print preview: the paper of the user's country at first (Letter in the
// United States, A4 in Germany), another chosen from the keyboard, the
// PDF's pages of that size as pdfinfo reads them, and a box that says
// where the file went, with a button that opens its folder.
#include "common/MainWindowFixture.h"
#include "common/TestMain.h"
#include "ReportSamples.h"

#include "ui/logmodule/LogReport.h"
#include "ui/logmodule/ReportPreview.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tw::ui;
using tw::LogEntry;
using tw::test::sampleEntries;

namespace {

// The first page's size in whole points, as pdfinfo reads it: "612 x 792"
// for Letter, "595 x 842" for A4.
QString pageSizeOf(const QString &pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished(30000))
        return QStringLiteral("<pdfinfo failed>");
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(text);
    return QStringLiteral("%1 x %2").arg(qRound(size.captured(1).toDouble())).arg(qRound(size.captured(2).toDouble()));
}

// The page shown, taller than wide by this much.
double shownRatio(const ReportPreview &preview)
{
    const QImage page = preview.pageImage();
    return double(page.height()) / page.width();
}

constexpr double kA4 = 297.0 / 210.0;
constexpr double kLetter = 11.0 / 8.5;

} // namespace

class TestReportPaper : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QList<QUrl> m_opened;

    // Save as PDF… to `path`, answering its file dialog; `onBox` sees the
    // boxes it shows (false: it answered the box itself).
    tw::test::ModalScript saveAsPdf(ReportPreview &preview, const QString &path,
                                    std::function<bool(QMessageBox *)> onBox = {})
    {
        tw::test::ModalScript script;
        script.onBox = std::move(onBox);
        script.onOther = [&](QWidget *modal) {
            if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                files->selectFile(path);
                QMetaObject::invokeMethod(files, "accept");
            }
        };
        tw::test::runWithModals([&] { preview.findChild<QPushButton *>(QStringLiteral("cmdSavePdf"))->click(); },
                                script, 60000);
        return script;
    }

public slots:
    // Stands in for the file manager.
    void openedUrl(const QUrl &url) { m_opened << url; }

private slots:
    void init()
    {
        m_opened.clear();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openedUrl");
    }
    void cleanup()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QLocale::setDefault(QLocale::system());
        tw::test::verifyNoWindowLeft();
    }

    void thePaperIsTheCountrys_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QString>("pdfinfo");
        QTest::newRow("United States") << "en_US" << "Letter" << "612 x 792";
        QTest::newRow("Canada") << "en_CA" << "Letter" << "612 x 792";
        QTest::newRow("Mexico") << "es_MX" << "Letter" << "612 x 792";
        QTest::newRow("Germany") << "de_DE" << "A4" << "595 x 842";
        QTest::newRow("United Kingdom") << "en_GB" << "A4" << "595 x 842";
        QTest::newRow("Australia") << "en_AU" << "A4" << "595 x 842";
    }
    void thePaperIsTheCountrys()
    {
        QFETCH(QString, locale);
        QFETCH(QString, paper);
        QFETCH(QString, pdfinfo);
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this computer has a default printer, whose paper comes first");
        QLocale::setDefault(QLocale(locale));
        ReportPreview preview(listReportSource(sampleEntries(10), QDateTime::currentDateTime()), nullptr);
        QVERIFY(qAbs(shownRatio(preview) - (paper == "A4" ? kA4 : kLetter)) < 0.01);
        const QString path = m_dir.filePath(locale + QStringLiteral(".pdf"));
        const tw::test::ModalScript script = saveAsPdf(preview, path);
        QCOMPARE(pageSizeOf(path), pdfinfo);
        auto *choice = preview.findChild<QComboBox *>(QStringLiteral("cmbPaper"));
        QVERIFY(choice);
        QCOMPARE(choice->currentText(), paper);
        QCOMPARE(script.boxes.size(), size_t(1));
        QVERIFY2(script.boxes[0].text.endsWith(QStringLiteral(" on %1 paper.").arg(paper)), qPrintable(script.boxes[0].text));
    }

    // Chosen from the keyboard (Alt+E, then the arrow keys), the paper lays
    // the preview out afresh and is the PDF's.
    void thePaperIsChosenInThePreview()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        ReportPreview preview(listReportSource(sampleEntries(120), QDateTime::currentDateTime()), nullptr);
        preview.show();
        QVERIFY(QTest::qWaitForWindowActive(&preview));
        auto *choice = preview.findChild<QComboBox *>(QStringLiteral("cmbPaper"));
        QVERIFY(choice);
        QVERIFY(!choice->accessibleName().isEmpty());
        QTest::keyClick(&preview, Qt::Key_E, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), choice);
        for (const auto &[key, paper, ratio, pdfinfo] :
             {std::tuple{Qt::Key_Up, "A4", kA4, "595 x 842"}, std::tuple{Qt::Key_Down, "Letter", kLetter, "612 x 792"},
              std::tuple{Qt::Key_Down, "Legal", 14.0 / 8.5, "612 x 1008"}}) {
            QTest::keyClick(choice, key);
            QCOMPARE(choice->currentText(), QString::fromLatin1(paper));
            QCOMPARE(preview.currentPage(), 0);
            QVERIFY2(qAbs(shownRatio(preview) - ratio) < 0.01, qPrintable(QString::number(shownRatio(preview))));
            const QString path = m_dir.filePath(QStringLiteral("chosen-%1.pdf").arg(QString::fromLatin1(paper)));
            saveAsPdf(preview, path);
            QCOMPARE(pageSizeOf(path), QString::fromLatin1(pdfinfo));
        }
    }

    // The box names the file, its pages and paper; "Open Folder" opens the
    // folder it is in, as the file manager would be asked to; OK opens
    // nothing.
    void savingSaysWhereWithTheFolderAButtonAway()
    {
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        ReportPreview preview(listReportSource(sampleEntries(80), QDateTime::currentDateTime()), nullptr);
        const QString path = m_dir.filePath(QStringLiteral("saved/report.pdf"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        tw::test::ModalScript script = saveAsPdf(preview, path, [](QMessageBox *box) {
            for (QAbstractButton *button : box->buttons())
                if (button->text() == QStringLiteral("Open Folder")) {
                    button->click();
                    return false;
                }
            return true;
        });
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(script.boxes.size(), size_t(1));
        const tw::test::SeenBox &box = script.boxes[0];
        QCOMPARE(box.title, QStringLiteral("Save as PDF"));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.format, Qt::PlainText);
        QVERIFY(box.applicationModal);
        QVERIFY(box.buttons.contains(QStringLiteral("OK")) && box.buttons.contains(QStringLiteral("Open Folder")));
        QCOMPARE(box.buttons.size(), 2);
        QCOMPARE(box.defaultButton, QMessageBox::Ok);
        const int pages = preview.report().pageCount();
        QCOMPARE(box.text, QStringLiteral("The report was saved as a PDF file:\n%1\n\n%2 pages on A4 paper.")
                               .arg(QDir::toNativeSeparators(path)).arg(pages));
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(path).absolutePath())});

        m_opened.clear();
        script = saveAsPdf(preview, m_dir.filePath(QStringLiteral("saved/again.pdf")));
        QCOMPARE(script.boxes.size(), size_t(1));
        QVERIFY(m_opened.isEmpty());
    }
};

TIDEWELL_GUI_TEST_MAIN(TestReportPaper)

#include "tst_reportpaper.moc"
