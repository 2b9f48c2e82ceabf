/*
 * Builds a form page as a column of top bar, scroll area and optional footer; makeScrollColumn
 * also serves on its own wherever a scrolled column is needed.
 */
#include "presentation/widgets/scroll_form_page.h"

#include "core/navigation/back_navigation.h"
#include "core/theme/tokens.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace zelmo {

ScrollColumn makeScrollColumn(QWidget* parent, const QMargins& margins, int spacing)
{
    ScrollColumn parts;
    parts.scroll = new QScrollArea(parent);
    // The body follows the view's width, so its contents wrap instead of running under the hidden
    // horizontal bar.
    parts.scroll->setWidgetResizable(true);
    parts.scroll->setFrameShape(QFrame::NoFrame);
    parts.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    parts.body = new QWidget(parts.scroll);
    parts.column = new QVBoxLayout(parts.body);
    parts.column->setContentsMargins(margins);
    parts.column->setSpacing(spacing);
    parts.scroll->setWidget(parts.body);
    return parts;
}

ScrollFormPage::ScrollFormPage(QWidget* parent, const QString& title) : QWidget(parent)
{
    m_pageColumn = new QVBoxLayout(this);
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    m_pageColumn->setSpacing(0);
    m_topBar = new PageTopBar(title, this);
    m_pageColumn->addWidget(m_topBar);
    m_scroll = makeScrollColumn(this, QMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::lg));
    // The stretch gives the scroll area all the spare height, which keeps a footer at the bottom.
    m_pageColumn->addWidget(m_scroll.scroll, 1);
}

// The footer must not be null. A second call adds another one below the first.
void ScrollFormPage::setFooter(QWidget* footer)
{
    footer->setParent(this);
    m_pageColumn->addWidget(footer);
}

}  // namespace zelmo
