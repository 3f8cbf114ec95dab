// The print preview of the test log: page 1 at once, the rest laid out
// while the user looks (the page count shows when it is known), one page
// painted at a time as the user turns to it. Print… and Save as PDF…
// print the whole report behind a progress dialog with Cancel. The report
// is of every test, or of the tests from one day to another.
// The preview, its print and its PDF are one moment of the log, held while
// the preview is open; when the log changes meanwhile, the preview says so
// and offers to lay the report out again of the log as it is then.
#pragma once

#include "ui/logmodule/LogReport.h"

#include <QDialog>
#include <QPrinter>

#include <memory>

class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTimer;

namespace tw::ui {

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
    void layOutAgain();
    // Says whether the log has changed since the moment shown.
    void checkLogChanged();
    // Page 1 painted again once its charts are gathered.
    void checkCharts();

private:
    void createControls();
    QLayout *createTestChoice();
    void updateControls();
    // The days chosen; none: every test. False when they make no sense.
    bool chosenDays(std::optional<LogDays> &days) const;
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
    QRadioButton *m_allTests = nullptr;
    QRadioButton *m_someDays = nullptr;
    QDateEdit *m_firstDay = nullptr;
    QDateEdit *m_lastDay = nullptr;
    QLabel *m_daysNote = nullptr;
    QTimer *m_daysChanged = nullptr;   // arrow keys step a day at a time: laid out once they rest
};

} // namespace tw::ui
