// A page of the main window's tab container. Its controls, lines and bands
// are placed in twips from the top-left corner of the container (not of the
// page), as the layouts are drawn; the page maps them to its own origin.
#pragma once

#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <initializer_list>
#include <map>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tw::ui {

// Five equal tabs in one row, each the given height in twips.
class TabContainer : public QTabWidget {
    Q_OBJECT
public:
    TabContainer(int tabHeightTwips, QWidget *parent);
};

class TabPage : public QWidget {
    Q_OBJECT
public:
    explicit TabPage(QWidget *parent = nullptr);

    // Geometry in twips from the container's top-left corner.
    void place(QWidget *control, int left, int top, int width, int height);

    QLabel *addLabel(const char *name, const QString &caption, int left, int top, int width,
                     int height, Qt::Alignment alignment = Qt::AlignLeft);
    // A single-line box; `caption` (the label beside it) becomes its buddy
    // and gives its accessible name.
    QLineEdit *addTextBox(const char *name, QLabel *caption, int left, int top, int width,
                          int height, bool locked = false);
    QPushButton *addButton(const char *name, const QString &caption, int left, int top,
                           int width, int height);

    // Widens each placed label whose caption does not fit at the label's
    // font (the layouts were drawn for a narrower font), keeping its top,
    // its height and its left edge, or its centre when centred. Labels that
    // fit are left alone. A page not on screen is fitted when first shown:
    // measuring loads the captions' fonts, which start-up need not wait for.
    void fitCaptions();

    // Static drawings: a thin line, and a band filled with pure green.
    void addLine(int x1, int y1, int x2, int y2);
    void addBand(const char *name, int left, int top, int width, int height);

    // Keyboard order among the page's controls.
    static void setTabChain(std::initializer_list<QWidget *> chain);

    // The page's origin in the container, in pixels.
    QPoint containerOffset() const;

    // The drawn bands by name, in page pixels, for inspection.
    std::map<QString, QRect> bandRects() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Placed {
        QWidget *control;
        QRect twips;
    };
    struct Line {
        QPoint from, to; // twips
    };
    struct Band {
        QString name;
        QRect twips;
    };

    void relayout();
    void fitCaptionsNow();
    QRect toPage(const QRect &twipsRect) const;

    std::vector<Placed> m_placed;
    std::vector<Line> m_lines;
    std::vector<Band> m_bands;
    bool m_fitCaptionsOnShow = false;
};

} // namespace tw::ui
