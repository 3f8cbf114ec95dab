/*
 * Lays a report of the test log out a few entries at a time, paints one page of it as an image on
 * screen, and sends the whole of it to a printer or a PDF file. Pages come from one shared report,
 * made for the printer's paper and the current source; changing either replaces the report and
 * starts again at page 1. Three timers drive the work between user actions: one lays out more, one
 * watches the log, one waits for page 1's charts. Printing and saving run nested event loops in
 * which the preview may be destroyed, so they check a guard before touching it again.
 */
#include "ui/logmodule/ReportPreview.h"

#include "ui/logmodule/DaysChoice.h"
#include "ui/logmodule/LogMessages.h"
#include "ui/logmodule/ScreenFit.h"
#include "ui/shared/MessageBox.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace tw::ui {

namespace {

// Entries laid out at a time, as far as a page asked for, and for how long
// at most in a turn of the event loop while the preview is open: long
// comments take a layout each, and a turn must stay short.
constexpr qint64 kLayOutStep = 40;
// The clock is read between steps, not within one. If a step takes 4 ms, steps start at 0, 4, 8
// and 12 ms and the turn ends after the fourth, at 16 ms.
constexpr qint64 kLayOutTurnMs = 15;
// How often the preview asks whether the log has changed, and whether page
// 1's charts are gathered.
constexpr int kWatchMs = 1000;
// Shorter than the watch on the log, since page 1 may already be on screen without its charts.
constexpr int kChartsMs = 50;

// The paper sizes offered, by the names people know them by; a printer's
// own is added when it is another.
struct Paper {
    // Kept as the item data of the paper box, and compared with the printer's own paper to find
    // the item to show.
    QPageSize::PageSizeId id;
    const char *name;
};
constexpr Paper kPapers[] = {{QPageSize::A4, "A4"}, {QPageSize::Letter, "Letter"},
                             {QPageSize::Legal, "Legal"}, {QPageSize::A5, "A5"}};

// Matches by id, so a printer's A4 gets the short name used in the paper box; a size not in the
// table goes by the name Qt gives it.
QString paperName(const QPageSize &paper)
{
    for (const Paper &p : kPapers)
        if (p.id == paper.id())
            return QString::fromLatin1(p.name);
    return paper.name();
}

// Where Letter is the paper in use (CLDR's list); A4 everywhere else.
bool usesLetter(QLocale::Territory territory)
{
    static constexpr QLocale::Territory letter[] = {
        QLocale::UnitedStates, QLocale::Canada,     QLocale::Mexico,     QLocale::PuertoRico,
        QLocale::Philippines,  QLocale::Chile,      QLocale::Colombia,   QLocale::CostaRica,
        QLocale::Guatemala,    QLocale::Nicaragua,  QLocale::Panama,     QLocale::ElSalvador,
        QLocale::Venezuela,    QLocale::Belize};
    return std::find(std::begin(letter), std::end(letter), territory) != std::end(letter);
}

// The caller deletes the dialog and should hold it in a QPointer: it is a child of the preview, so
// it goes too if the preview is destroyed during the work. Auto-reset and auto-close are off so
// that reaching the maximum neither resets nor hides it, and a job done within 400 ms need not
// show it.
QProgressDialog *makeProgress(const QString &title, QWidget *parent)
{
    auto *progress = new QProgressDialog(parent);
    progress->setObjectName(QStringLiteral("dlgReportProgress"));
    progress->setWindowTitle(title);
    progress->setCancelButtonText(QStringLiteral("Cancel"));
    progress->setWindowModality(Qt::ApplicationModal);
    progress->setMinimumDuration(400);
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    return progress;
}

} // namespace

QPageSize defaultPaper(const QLocale &locale)
{
    // The printer's paper comes first because it is what is loaded or set up there; the country is
    // asked only when there is no default printer or it reports no valid size.
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (!printer.isNull() && printer.defaultPageSize().isValid())
        return printer.defaultPageSize();
    return QPageSize(usesLetter(locale.territory()) ? QPageSize::Letter : QPageSize::A4);
}

// The order matters. The paper must be set before the report is made for it and before the paper
// box reads it, and the controls and timers must exist before the first page is shown, because
// showing a page updates the controls and stops the layout timer on failure.
ReportPreview::ReportPreview(LogReportSource source, QWidget *parent)
    : QDialog(parent), m_source(std::move(source)), m_printer(QPrinter::HighResolution)
{
    setObjectName(QStringLiteral("logPrintPreview"));
    setWindowTitle(QStringLiteral("Print Preview - Pool Test Log"));
    m_printer.setDocName(QStringLiteral("Pool Test Log"));
    m_printer.setPageSize(defaultPaper());
    m_report = std::make_shared<LogReport>(m_printer, m_source);
    createControls();
    m_layOut = new QTimer(this);
    // An interval of 0 fires whenever the event loop has no other events waiting, so layout goes
    // on in the background while clicks and repaints are still handled.
    m_layOut->setInterval(0);
    connect(m_layOut, &QTimer::timeout, this, &ReportPreview::layOutSome);
    m_watch = new QTimer(this);
    m_watch->setInterval(kWatchMs);
    connect(m_watch, &QTimer::timeout, this, &ReportPreview::checkLogChanged);
    m_charts = new QTimer(this);
    m_charts->setInterval(kChartsMs);
    connect(m_charts, &QTimer::timeout, this, &ReportPreview::checkCharts);
    // Lays out as much as page 1 needs straight away; the timers started next do the rest.
    showPage(0);
    m_layOut->start();
    m_watch->start();
    m_charts->start();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::createControls()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("previewPages"));
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_page = new QLabel(m_scroll);
    m_page->setObjectName(QStringLiteral("previewPage"));
    m_page->setAccessibleName(QStringLiteral("Page"));
    m_scroll->setWidget(m_page);

    m_previous = new QPushButton(QStringLiteral("&Previous page"), this);
    m_previous->setObjectName(QStringLiteral("cmdPreviousPage"));
    m_next = new QPushButton(QStringLiteral("&Next page"), this);
    m_next->setObjectName(QStringLiteral("cmdNextPage"));
    m_pageBox = new QSpinBox(this);
    m_pageBox->setObjectName(QStringLiteral("spnPage"));
    m_pageBox->setAccessibleName(QStringLiteral("Page number"));
    // The value changes only when typing is finished. Otherwise typing 12 would first turn to page
    // 1 and then to page 12.
    m_pageBox->setKeyboardTracking(false);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblPageCount"));
    m_print = new QPushButton(QStringLiteral("P&rint\u2026"), this);
    m_print->setObjectName(QStringLiteral("cmdPrintReport"));
    m_pdf = new QPushButton(QStringLiteral("Save as P&DF\u2026"), this);
    m_pdf->setObjectName(QStringLiteral("cmdSavePdf"));
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("cmdClosePreview"));
    // In a dialog, Enter pressed in a field would otherwise click one of these buttons, for
    // instance after typing a page number.
    for (QPushButton *b : {m_previous, m_next, m_print, m_pdf, close})
        b->setAutoDefault(false);

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_previous);
    bar->addWidget(m_pageBox);
    bar->addWidget(m_count);
    bar->addWidget(m_next);
    bar->addSpacing(12);
    bar->addLayout(createPaperChoice());
    bar->addStretch(1);
    bar->addWidget(m_print);
    bar->addWidget(m_pdf);
    bar->addWidget(close);
    m_changedNote = new QLabel(QStringLiteral("The log has changed since this report was laid out: it "
                                              "shows the log as it was then."),
                               this);
    m_changedNote->setObjectName(QStringLiteral("lblLogChanged"));
    m_changedNote->setAccessibleName(QStringLiteral("The log has changed"));
    m_changedNote->setWordWrap(true);
    m_layOutAgain = new QPushButton(QStringLiteral("&Lay out again"), this);
    m_layOutAgain->setObjectName(QStringLiteral("cmdLayOutAgain"));
    m_layOutAgain->setAccessibleName(QStringLiteral("Lay the report out again of the log as it is now"));
    m_layOutAgain->setAutoDefault(false);
    auto *changed = new QHBoxLayout;
    changed->addWidget(m_changedNote, 1);
    changed->addWidget(m_layOutAgain);
    m_changedNote->hide();
    m_layOutAgain->hide();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    m_days = createTestChoice();
    layout->addWidget(m_days);
    layout->addLayout(changed);
    layout->addWidget(m_scroll, 1);
    // A page and a half at a glance where the screen has the room.
    fitWindowToScreen(this, QSize(900, 760));

    connect(m_previous, &QPushButton::clicked, this, [this] { showPage(m_current - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { showPage(m_current + 1); });
    // The box counts pages from 1 and m_current from 0. A value equal to the page already shown is
    // ignored, so it is not painted twice.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int n) {
        if (n - 1 != m_current)
            showPage(n - 1);
    });
    connect(m_print, &QPushButton::clicked, this, &ReportPreview::printReport);
    connect(m_pdf, &QPushButton::clicked, this, &ReportPreview::saveAsPdf);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_layOutAgain, &QPushButton::clicked, this, &ReportPreview::layOutLogAsItIsNow);
}

QLayout *ReportPreview::createPaperChoice()
{
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("cmbPaper"));
    m_paper->setAccessibleName(QStringLiteral("Paper size"));
    for (const Paper &paper : kPapers)
        m_paper->addItem(QString::fromLatin1(paper.name), int(paper.id));
    showPaper();
    auto *label = new QLabel(QStringLiteral("Pap&er:"), this);
    label->setObjectName(QStringLiteral("lblPaper"));
    label->setBuddy(m_paper);
    // The activated signal comes from the user's choice only, not from showPaper setting the
    // index. Choosing the paper already in use does nothing, which spares a new layout and keeps
    // the current page.
    connect(m_paper, &QComboBox::activated, this, [this] {
        const auto id = QPageSize::PageSizeId(m_paper->currentData().toInt());
        if (id != m_printer.pageLayout().pageSize().id())
            choosePaper(QPageSize(id));
    });
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(label);
    row->addWidget(m_paper);
    return row;
}

void ReportPreview::showPaper()
{
    // The printer is the one place the paper is kept; the box only mirrors it. That is why this is
    // called again after each new layout, when the print dialog may have changed the paper.
    const QPageSize paper = m_printer.pageLayout().pageSize();
    int at = m_paper->findData(int(paper.id()));
    // A printer's own size that is not among ours.
    if (at < 0) {
        // The added item stays in the box, so a later call finds it by its id and does not add it
        // again.
        m_paper->addItem(paper.name(), int(paper.id()));
        at = m_paper->count() - 1;
    }
    const QSignalBlocker quiet(m_paper);
    m_paper->setCurrentIndex(at);
}

// The printer must have the new paper first, since the new report is made for the printer as it
// then stands.
void ReportPreview::choosePaper(const QPageSize &paper)
{
    m_printer.setPageSize(paper);
    layOutAgain();
}

// Replacing the pointer drops only the preview's share of the old report: a print still running
// holds its own and finishes with it. The chart flag is cleared and the chart timer started again
// because both belonged to the old report, and without that page 1 could stay without its charts.
void ReportPreview::layOutAgain()
{
    m_layOut->stop();
    m_report = std::make_shared<LogReport>(m_printer, m_source);
    m_chartsShown = false;
    showPaper();
    showPage(0);
    m_layOut->start();
    m_charts->start();
}

DaysChoice *ReportPreview::createTestChoice()
{
    // The log's own days by default: the whole of it, ready to be narrowed.
    auto *choice = new DaysChoice(m_source.logDays, m_source.days, bool(m_source.sourceOf), this);
    // A changed choice may lead to a new report; an edited one only brings the buttons up to date,
    // so Print and Save as PDF are disabled while the days differ from those shown.
    connect(choice, &DaysChoice::changed, this, &ReportPreview::chooseTests);
    connect(choice, &DaysChoice::edited, this, &ReportPreview::updateControls);
    return choice;
}

// A new source is fetched only for a sensible choice that differs from the days shown; two absent
// choices count as equal. If the fetch fails, the source and report on screen stay as they were.
void ReportPreview::chooseTests()
{
    std::optional<LogDays> days;
    const bool sensible = m_days->chosenDays(days);
    if (!sensible || days == m_source.days || !m_source.sourceOf) {
        updateControls();
        return;
    }
    LogResult<LogReportSource> source = m_source.sourceOf(days);
    if (!source.ok()) {
        tellProblem(source);
        return;
    }
    useSource(std::move(source.value));
}

// The source is replaced before the layout, which builds the new report from it and goes back to
// page 1.
void ReportPreview::useSource(LogReportSource source)
{
    m_source = std::move(source);
    layOutAgain();
}

void ReportPreview::layOutLogAsItIsNow()
{
    if (!m_source.again)
        return;
    // The notice and its button are hidden only after the new source has been fetched, so a
    // failure leaves them there to try again.
    LogResult<LogReportSource> source = m_source.again();
    if (!source.ok()) {
        tellProblem(source);
        return;
    }
    m_changedNote->hide();
    m_layOutAgain->hide();
    useSource(std::move(source.value));
    // The watch was stopped when the change was told; it must run again to notice the next one.
    m_watch->start();
}

// A source without a logChanged function is never reported as changed.
void ReportPreview::checkLogChanged()
{
    if (!m_source.logChanged || !m_source.logChanged())
        return;
    m_watch->stop();   // told once, until laid out again
    m_changedNote->show();
    m_layOutAgain->show();
}

// The timer is stopped before the result is looked at, so a failure is told once. waitForCharts is
// called only when the charts are ready, to get their status.
void ReportPreview::checkCharts()
{
    if (!m_report->chartsReady())
        return;
    m_charts->stop();
    const LogStatus gathered = m_report->waitForCharts();
    if (!gathered.ok()) {
        tellProblem(gathered);
        return;
    }
    // Painted again only if page 1 is on screen and was painted without the charts. If the user is
    // on another page, turning back to page 1 paints it with them.
    if (m_current == 0 && !m_chartsShown)
        showPage(0);
}

bool ReportPreview::event(QEvent *event)
{
    // Asked at once when the user comes back to the preview.
    if (event->type() == QEvent::WindowActivate && m_watch && m_watch->isActive())
        checkLogChanged();
    return QDialog::event(event);
}

// Works until the report is complete, fails, or the turn's time is up; the timer then calls it
// again. A failure stops the timer, or the same problem would be told on every turn.
void ReportPreview::layOutSome()
{
    LogStatus status;
    QElapsedTimer turn;
    turn.start();
    while (status.ok() && !m_report->laidOut() && turn.elapsed() < kLayOutTurnMs)
        status = m_report->layOutMore(kLayOutStep);
    if (!status.ok()) {
        m_layOut->stop();
        tellProblem(status);
        return;
    }
    if (m_report->laidOut()) {
        m_layOut->stop();
        showPage(m_current);   // its foot now knows the last page
        return;
    }
    updateControls();
}

bool ReportPreview::reach(int index)
{
    // Goes one page further than asked, or to the end of the report, so the page wanted is not
    // painted while it is the last one begun. For page 1 (index 0) it stops once there are two
    // pages. Unlike the timer's turns this has no time limit, so a jump far ahead holds the window
    // until it is done.
    while (!m_report->laidOut() && m_report->pageCount() <= index + 1) {
        const LogStatus status = m_report->layOutMore(kLayOutStep);
        if (!status.ok()) {
            m_layOut->stop();
            tellProblem(status);
            return false;
        }
    }
    return true;
}

void ReportPreview::showPage(int index)
{
    if (index < 0 || !reach(index))
        return;
    // The report may turn out shorter than the page asked for: index 9 in a finished report of 6
    // pages becomes 5, its last page.
    index = std::min(index, m_report->pageCount() - 1);
    m_current = index;
    // Asked before painting, so charts that become ready during the painting lead at worst to one
    // repaint too many, not to a page left without them.
    if (index == 0)
        m_chartsShown = m_report->chartsReady();
    // Painted in the printer's own coordinates onto a screen-sized image, so
    // the preview is the page the printer gets.
    const LogReport::Frame &frame = m_report->frame();
    const QRect paper = m_printer.pageLayout().fullRectPixels(m_printer.resolution());
    const QPointF margin = m_printer.pageLayout().paintRectPixels(m_printer.resolution()).topLeft();
    const qreal ratio = devicePixelRatioF();
    // Turns printer dots into screen pixels at 96 to the inch. Letter at 1200 dots per inch is
    // 10200 x 13200 dots; with a scale of 0.08 the image is 816 x 1056. On a screen of ratio 2 the
    // scale is 0.16 and the image is 1632 x 2112, shown at the same size.
    const qreal scale = 96.0 * ratio / m_printer.resolution();
    QImage image((QSizeF(paper.size()) * scale).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // An inch is 0.0254 m, so this gives the image the printer's resolution. Fonts set in points
    // then measure as they do on the printer and are scaled down with the rest; at the image's
    // default resolution the text would come out too small.
    image.setDotsPerMeterX(qRound(m_printer.resolution() / 0.0254));
    image.setDotsPerMeterY(qRound(m_printer.resolution() / 0.0254));
    {
        // Lives in its own block so that painting has ended before the image is copied below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Scaled first, so that the margin can be given in printer dots: 300 dots at a scale of
        // 0.08 move the page 24 pixels.
        painter.scale(scale, scale);
        painter.translate(margin);
        const LogStatus status = m_report->paintPage(painter, index);
        if (!status.ok())
            tellProblem(status);
    }
    Q_UNUSED(frame);
    m_image = image;
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    m_page->setPixmap(pixmap);
    // The scroll area does not resize its widget by itself, so the label is given the page's size
    // in logical pixels; the scroll bars follow from that.
    m_page->resize(pixmap.deviceIndependentSize().toSize());
    updateControls();
}

void ReportPreview::updateControls()
{
    const int known = m_report->pageCount();
    const bool all = m_report->laidOut();
    // Setting the range or the value would otherwise signal a new page number and call showPage
    // from within its own update.
    const QSignalBlocker quiet(m_pageBox);
    m_pageBox->setRange(1, known);
    m_pageBox->setValue(m_current + 1);
    // Until layout ends the count is only what is known so far. The product is taken before the
    // whole-number division, so 120 of 480 entries give 25 %, and a report without entries counts
    // as 100 %.
    m_count->setText(all ? QStringLiteral("of %1").arg(known)
                         : QStringLiteral("of %1 so far (%2 %)")
                               .arg(known)
                               .arg(m_report->entries() > 0 ? 100 * m_report->entriesLaidOut() / m_report->entries() : 100));
    m_previous->setEnabled(m_current > 0);
    // While layout goes on, Next stays enabled even on the last known page, because showPage lays
    // out further when needed.
    m_next->setEnabled(!all || m_current + 1 < known);
    // Printed only as chosen: not the pages of days no longer asked for.
    std::optional<LogDays> days;
    const bool shown = m_days->chosenDays(days) && days == m_source.days;
    m_print->setEnabled(shown);
    m_pdf->setEnabled(shown);
}

void ReportPreview::tellProblem(const LogStatus &status)
{
    reportLogStatus(status, this);
}

// Pages can be reused only on a device they were laid out for; for another, the report is laid out
// anew from the same source, so what is printed is still the moment of the log on screen.
LogReportPrint ReportPreview::print(QPagedPaintDevice &device, QProgressDialog *progress)
{
    // The pages the preview has laid out, unless the print dialog changed
    // the paper or the resolution.
    if (!m_report->laysOutFor(device))
        return printLogReport(device, m_source, progress);
    const std::shared_ptr<LogReport> report = m_report;   // should the preview close meanwhile
    return printLogReport(device, *report, progress);
}

void ReportPreview::printReport()
{
    // The dialog works on the preview's own printer, so the paper and resolution accepted there
    // are in m_printer when it returns.
    auto *dialog = new QPrintDialog(&m_printer, this);
    dialog->setObjectName(QStringLiteral("dlgPrint"));
    const QPointer<ReportPreview> guard(this);
    if (runDialog(dialog) != QDialog::Accepted || !guard)
        return;
    QPointer<QProgressDialog> progress = makeProgress(QStringLiteral("Print"), this);
    const LogReportPrint printed = print(m_printer, progress);
    // Deleting through the QPointer does no harm if the dialog has already gone with the preview;
    // the guard is then checked before any member is used.
    delete progress;
    if (!guard)
        return;
    // Cancelling is the user's own choice: the print job is dropped and no problem is told. The
    // check of the paper that follows is made in either case, since the dialog may have changed it
    // before the cancel.
    if (printed.cancelled)
        m_printer.abort();
    else if (!printed.status.ok())
        tellProblem(printed.status);
    // The print dialog may have chosen other paper: the preview shows it.
    if (!m_report->laysOutFor(m_printer))
        layOutAgain();
}

void ReportPreview::saveAsPdf()
{
    // The documents folder may be unknown or not exist; the dialog then starts in the home folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    auto *dialog = new QFileDialog(this, QStringLiteral("Save as PDF"),
                                   QDir(folder).filePath(QStringLiteral("pool-test-log-%1.pdf")
                                                             .arg(QDate::currentDate().toString(Qt::ISODate))),
                                   QStringLiteral("PDF files (*.pdf);;All files (*)"));
    dialog->setObjectName(QStringLiteral("dlgSavePdf"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    QString path;
    // Writes into a local variable, so the signal must come while runDialog is still running; an
    // empty path afterwards means no file was chosen.
    connect(dialog, &QFileDialog::fileSelected, dialog, [&path](const QString &file) { path = file; });
    const QPointer<ReportPreview> guard(this);
    if (runDialog(dialog) != QDialog::Accepted || !guard || path.isEmpty())
        return;

    // Written beside the target and renamed over it only when whole: a
    // cancelled or failed save leaves no file and the old one as it was.
    QSaveFile file(path);
    // With the fallback on, a folder that takes no temporary file would have the target itself
    // overwritten; with it off, opening fails and the user is told.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        showMessage(QStringLiteral("The report could not be saved to %1.\n\n%2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()),
                    QString::fromLatin1(kLogTitle), Message::Icon::Error, this);
        return;
    }
    LogReportPrint printed;
    {
        // The block ends the writer before the file is committed or cancelled, so nothing is still
        // writing to it by then.
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("Pool Test Log"));
        // Given the printer's resolution and page layout so that the pages already laid out for
        // the preview can serve for the PDF as well.
        writer.setResolution(m_printer.resolution());
        writer.setPageLayout(m_printer.pageLayout());
        QPointer<QProgressDialog> progress = makeProgress(QStringLiteral("Save as PDF"), this);
        printed = print(writer, progress);
        delete progress;
    }
    // Returning without a commit is enough here: the QSaveFile discards its temporary file when it
    // is destroyed.
    if (!guard)
        return;
    if (printed.cancelled || !printed.status.ok()) {
        file.cancelWriting();
        if (!printed.cancelled)
            tellProblem(printed.status);
        return;
    }
    // Only now is the target replaced. Write errors that happened earlier, such as a full disk,
    // also make the commit fail.
    if (!file.commit()) {
        showMessage(QStringLiteral("The report could not be saved to %1.\n\n%2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()),
                    QString::fromLatin1(kLogTitle), Message::Icon::Error, this);
        return;
    }
    tellSaved(path, printed.pages);
}

void ReportPreview::tellSaved(const QString &path, int pages)
{
    // The three values are filled in by a single arg call, so a path that itself contains %2 is
    // left as it is. One page on A4 reads "One page on A4 paper."
    const QString text = QStringLiteral("The report was saved as a PDF file:\n%1\n\n%2 on %3 paper.")
                             .arg(QDir::toNativeSeparators(path),
                                  pages == 1 ? QStringLiteral("One page") : QStringLiteral("%1 pages").arg(pages),
                                  paperName(m_printer.pageLayout().pageSize()));
    if (!showMessageOffering(text, QStringLiteral("Save as PDF"), QStringLiteral("Open Folder"), this))
        return;
    // As Log > Open containing folder… opens the log's.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        showMessage(QStringLiteral("The folder could not be opened. The report is at:\n%1")
                        .arg(QDir::toNativeSeparators(path)),
                    QString::fromLatin1(kLogTitle), Message::Icon::Error, this);
}

} // namespace tw::ui
