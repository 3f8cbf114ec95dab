// The print preview of the test log: page 1 at once, the rest laid out
// while the user looks (the page count shows when it is known), one page
// painted at a time as the user turns to it. Print… and Save as PDF…
// print the whole report behind a progress dialog with Cancel. The report
// is of every test, or of the tests from one day to another, on the paper
// of the user's country or printer, or the one chosen here.
// The preview, its print and its PDF are one moment of the log, held while
// the preview is open; when the log changes meanwhile, the preview says so
// and offers to lay the report out again of the log as it is then.
#pragma once

#include "ui/logmodule/LogReport.h"

#include <QDialog>
#include <QLocale>
#include <QPageSize>
#include <QPrinter>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTimer;

namespace tw::ui {

class DaysChoice;

// The paper a report is laid out on until the user picks another: the
// default printer's, or else the one `locale`'s country uses (Letter in the
// United States and Canada, for instance; A4 in most of the world).
QPageSize defaultPaper(const QLocale &locale = QLocale());

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    ReportPreview(LogReportSource source, QWidget *parent);
    ~ReportPreview() override;

    int currentPage() const { return m_current; }
    const LogReport &report() const { return *m_report; }
    // The page shown, as painted.
    QImage pageImage() const { return m_image; }

public slots:
    void showPage(int index);
    void printReport();
    void saveAsPdf();

private slots:
    void layOutSome();
    // Lays the report out again for the tests now chosen.
    void chooseTests();
    // Lays the report out again of the log as it is now.
    void layOutLogAsItIsNow();
    // Says whether the log has changed since the moment shown.
    void checkLogChanged();
    // Page 1 painted again once its charts are gathered.
    void checkCharts();

private:
    void createControls();
    QLayout *createPaperChoice();
    DaysChoice *createTestChoice();
    // The paper choice shows the printer's paper.
    void showPaper();
    void choosePaper(const QPageSize &paper);
    // The report laid out afresh from page 1 (other paper, other tests).
    void layOutAgain();
    // Where the PDF went, with a way to its folder.
    void tellSaved(const QString &path, int pages);
    void updateControls();
    // Lays out at least as far as `index`; false if the log failed.
    bool reach(int index);
    void tellProblem(const LogStatus &status);
    void useSource(LogReportSource source);
    bool event(QEvent *event) override;
    LogReportPrint print(QPagedPaintDevice &device, QProgressDialog *progress);

    LogReportSource m_source;
    QPrinter m_printer;
    // Shared with a print under way, which lays out on from where the
    // preview has got to.
    std::shared_ptr<LogReport> m_report;
    int m_current = 0;
    QImage m_image;
    QTimer *m_layOut = nullptr;
    QTimer *m_watch = nullptr;    // whether the log has changed
    QTimer *m_charts = nullptr;   // whether page 1's charts are gathered
    bool m_chartsShown = false;
    QLabel *m_changedNote = nullptr;
    QPushButton *m_layOutAgain = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_page = nullptr;
    QLabel *m_count = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_pdf = nullptr;
    DaysChoice *m_days = nullptr;
    QComboBox *m_paper = nullptr;
};

} // namespace tw::ui
