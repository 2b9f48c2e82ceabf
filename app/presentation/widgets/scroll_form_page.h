#pragma once

#include <QMargins>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace zelmo {

class PageTopBar;

// A vertical scroll area over one column: no frame, the column as wide as the view, no
// horizontal bar. The column has no margins or spacing until the caller gives some.
struct ScrollColumn {
    QScrollArea* scroll = nullptr;
    QWidget* body = nullptr;        // parent of the column's widgets
    QVBoxLayout* column = nullptr;  // the body's layout
};
ScrollColumn makeScrollColumn(QWidget* parent, const QMargins& margins = {}, int spacing = 0);

// The page most forms are: a top bar, then the form in a scroll area, then an optional footer
// pinned under the scroll area (a save bar). Pages derive from it and fill form().
class ScrollFormPage : public QWidget {
    Q_OBJECT
public:
    // The form column starts with 16-pixel margins and no spacing.
    explicit ScrollFormPage(QWidget* parent = nullptr, const QString& title = QString());

    PageTopBar* topBar() const { return m_topBar; }
    QScrollArea* scrollArea() const { return m_scroll.scroll; }
    QWidget* body() const { return m_scroll.body; }
    QVBoxLayout* form() const { return m_scroll.column; }
    // The page's own column: top bar, scroll area, footer.
    QVBoxLayout* pageColumn() const { return m_pageColumn; }
    // Puts a widget under the scroll area, outside the scrolled part.
    void setFooter(QWidget* footer);

private:
    QVBoxLayout* m_pageColumn = nullptr;
    PageTopBar* m_topBar = nullptr;
    ScrollColumn m_scroll;
};

}  // namespace zelmo
