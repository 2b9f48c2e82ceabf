/*
 * Turns a page id and its route state into a widget. Registered builders are looked up by id, with
 * a fixed page for errors and a placeholder for unknown ids, and a shell builder can then put its
 * frame around the result. The placeholder and the error page share one label helper and the same
 * centred layout.
 */
#include "core/navigation/page_registry.h"

#include "core/navigation/back_navigation.h"
#include "core/theme/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zelmo {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The text can come from a navigated location, so plain format keeps any markup in it from
    // being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

QWidget* PageRegistry::build(const QString& pageId, const RouteState& state, QWidget* parent) const
{
    // Checked before the lookup, so a builder registered under "error" is not used here.
    if (pageId == QLatin1String("error"))
        return makeErrorPage(state, parent);
    auto it = m_pages.find(pageId);
    if (it == m_pages.end())
        return new PlaceholderPage(pageId, state, parent);
    return (*it)(state, parent);
}

QWidget* PageRegistry::wrapInShell(const QString& shellId, QWidget* page, const RouteState& state,
                                   QWidget* parent) const
{
    auto it = m_shells.find(shellId);
    if (it == m_shells.end()) {
        // Without a registered shell the page stands alone, but it still has to move to the parent
        // the shell would have had.
        page->setParent(parent);
        return page;
    }
    return (*it)(page, state, parent);
}

PlaceholderPage::PlaceholderPage(QString pageId, const RouteState& state, QWidget* parent)
    : QWidget(parent), m_pageId(std::move(pageId))
{
    setObjectName(QStringLiteral("placeholder:") + m_pageId);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Like every page, it shows the way back when it can go back.
    layout->addWidget(new PageTopBar(QString(), this));
    layout->addStretch();
    auto* title = plainLabel(m_pageId, this);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    auto* where = plainLabel(state.location, this);
    Theme::setTextRole(where, Theme::TextRole::secondary);
    layout->addWidget(where);
    layout->addStretch();
}

QWidget* makeErrorPage(const RouteState& state, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("errorPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageTopBar(QString(), page));
    layout->addStretch();
    layout->addWidget(plainLabel(QStringLiteral("Page Not Found"), page));
    layout->addWidget(plainLabel(state.location, page));
    layout->addStretch();
    return page;
}

}  // namespace zelmo
