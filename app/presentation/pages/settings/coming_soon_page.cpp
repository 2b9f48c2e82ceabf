/*
 * Builds a placeholder page from a top bar and one centred line. Both texts come from functions
 * instead of strings, so the page can ask for them again when the language changes.
 */
#include "presentation/pages/settings/coming_soon_page.h"

#include "core/navigation/back_navigation.h"
#include "core/theme/tokens.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace zelmo {

ComingSoonPage::ComingSoonPage(std::function<QString()> title, std::function<QString()> line, QWidget* parent)
    : QWidget(parent), m_titleText(std::move(title)), m_lineText(std::move(line))
{
    setObjectName(QStringLiteral("comingSoonPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new PageTopBar(QString(), this);
    column->addWidget(m_bar);
    m_line = new QLabel(this);
    m_line->setTextFormat(Qt::PlainText);
    m_line->setAlignment(Qt::AlignCenter);
    m_line->setWordWrap(true);
    m_line->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    // The stretch gives the label the height left under the bar, so its text is centred in that
    // space.
    column->addWidget(m_line, 1);
    // Comes last because it writes to m_bar and m_line without a null check.
    retranslate();
}

QString ComingSoonPage::lineText() const
{
    return m_line->text();
}

void ComingSoonPage::retranslate()
{
    m_bar->setTitle(m_titleText());
    m_line->setText(m_lineText());
}

void ComingSoonPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

}  // namespace zelmo
