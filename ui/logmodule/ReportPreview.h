// The print preview of the test log: page 1 at once, the rest laid out
// while the user looks (the page count shows when it is known), one page
// painted at a time as the user turns to it. Print… and Save as PDF…
// print the whole report behind a progress dialog with Cancel. The report
// is of every test, or of the tests from one day to another.
#pragma once

#include "ui/logmodule/LogReport.h"

#include <QDialog>
#include <QPrinter>

#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTimer;

namespace tw::ui {

class DaysChoice;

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

private:
    void createControls();
    DaysChoice *createTestChoice();
    void updateControls();
    // Lays out at least as far as `index`; false if the log failed.
    bool reach(int index);
    void tellProblem(const LogStatus &status);
    LogReportPrint print(QPagedPaintDevice &device, QProgressDialog *progress);

    LogReportSource m_source;
    QPrinter m_printer;
    // Shared with a print under way, which lays out on from where the
    // preview has got to.
    std::shared_ptr<LogReport> m_report;
    int m_current = 0;
    QImage m_image;
    QTimer *m_layOut = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_page = nullptr;
    QLabel *m_count = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_pdf = nullptr;
    DaysChoice *m_days = nullptr;
};

} // namespace tw::ui
