/*
 * Switches a loading page between its busy, error, content and empty faces. State flows down:
 * LoadStatePage passes each show call to its ListLoadView, a stack whose current widget is the
 * only record of the state. Retry flows up: a click in the error face is relayed by ListLoadView
 * and then by LoadStatePage, whose owner starts the new load. The content has to be handed over
 * with setContent before it can be shown.
 */
#include "presentation/widgets/load_state_page.h"

#include "core/navigation/back_navigation.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/busy_spinner.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// Leaves iconColor and retryGap at their defaults, so the view uses the failure colour and puts
// the same gap above and below the message.
LoadErrorLook loadErrorLookOf(uint icon, int iconSize, int gap, bool filledRetry)
{
    LoadErrorLook look;
    look.icon = icon;
    look.iconSize = iconSize;
    look.gap = gap;
    look.retry = filledRetry ? LoadErrorLook::Retry::filled : LoadErrorLook::Retry::text;
    return look;
}

}  // namespace

LoadErrorView::LoadErrorView(uint iconCode, int iconSize, int gap, QWidget* parent, bool filledRetry)
    : LoadErrorView(loadErrorLookOf(iconCode, iconSize, gap, filledRetry), parent)
{
}

LoadErrorView::LoadErrorView(const LoadErrorLook& look, QWidget* parent) : QWidget(parent), m_iconSize(look.iconSize)
{
    setObjectName(QStringLiteral("loadErrorView"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    // This stretch and the one at the end share the spare height and keep the group centred
    // vertically.
    column->addStretch();
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    // setIcon uses m_icon and m_iconSize, so both must be set by now. A default QColor is invalid
    // and selects the failure colour.
    setIcon(look.icon, look.iconColor.isValid() ? look.iconColor : AppColors::failure);
    column->addWidget(m_icon);
    column->addSpacing(look.gap);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("loadErrorText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    column->addWidget(m_text);
    m_retry = new QPushButton(this);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    switch (look.retry) {
    case LoadErrorLook::Retry::filled:
        Theme::setVariant(m_retry, Theme::ButtonVariant::filled);
        // The flag lets Enter press the button while it has the focus, also outside a QDialog.
        m_retry->setDefault(true);
        break;
    case LoadErrorLook::Retry::text:
        Theme::setVariant(m_retry, Theme::ButtonVariant::text);
        m_retry->setAutoDefault(true);
        break;
    case LoadErrorLook::Retry::plain: break;
    case LoadErrorLook::Retry::none: m_retry->hide(); break;
    }
    connect(m_retry, &QPushButton::clicked, this, &LoadErrorView::retryRequested);
    // Without a retry, the hidden button and its gap stay out of the layout, yet m_retry remains
    // valid, so setRetryText and retryButton still work.
    if (look.retry != LoadErrorLook::Retry::none) {
        // Only a negative retryGap falls back: with gap 16, a retryGap of -1 gives 16 and 0 puts
        // the button right under the message.
        column->addSpacing(look.retryGap < 0 ? look.gap : look.retryGap);
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
    }
    column->addStretch();
}

void LoadErrorView::setIcon(uint iconCode, const QColor& color)
{
    m_icon->setPixmap(MaterialIcons::pixmap(iconCode, m_iconSize, color));
}

void LoadErrorView::setMessage(const QString& message)
{
    m_text->setText(message);
}

void LoadErrorView::setRetryText(const QString& text)
{
    m_retry->setText(text);
}

QString LoadErrorView::message() const
{
    return m_text->text();
}

ListLoadView::ListLoadView(QWidget* parent) : ListLoadView(SpinnerLook{}, parent) {}

// Adds the loading face at index 0 and the error face at index 1; useErrorView and setLoadingFace
// put their replacements back at these places, and setContent appends after them.
ListLoadView::ListLoadView(const SpinnerLook& spinner, QWidget* parent) : QStackedWidget(parent)
{
    m_loading = new QWidget(this);
    auto* l = new QVBoxLayout(m_loading);
    l->addStretch();
    l->addWidget(new BusySpinner(36, spinner, m_loading), 0, Qt::AlignCenter);
    l->addStretch();
    addWidget(m_loading);

    m_errorPage = new QWidget(this);
    auto* e = new QVBoxLayout(m_errorPage);
    e->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    e->addStretch();
    m_error = new QLabel(m_errorPage);
    m_error->setObjectName(QStringLiteral("listError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    Theme::setColorRole(m_error, Theme::ColorRole::failure);
    e->addWidget(m_error);
    m_retry = new QPushButton(m_errorPage);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    Theme::setVariant(m_retry, Theme::ButtonVariant::text);
    connect(m_retry, &QPushButton::clicked, this, &ListLoadView::retryRequested);
    e->addWidget(m_retry, 0, Qt::AlignCenter);
    e->addStretch();
    addWidget(m_errorPage);
    setCurrentWidget(m_loading);
}

ListLoadView::ListLoadView(QWidget* list, QWidget* empty, QWidget* parent) : ListLoadView(parent)
{
    setContent(list, empty);
}

// The list must not be null, while empty may be. Pages are appended and earlier ones are not
// removed, which is why one call is the rule.
void ListLoadView::setContent(QWidget* list, QWidget* empty)
{
    m_list = list;
    m_empty = empty;
    list->setParent(this);
    addWidget(list);
    if (m_empty) {
        m_empty->setParent(this);
        addWidget(m_empty);
    }
}

void ListLoadView::useErrorView(LoadErrorView* view)
{
    // Noted before the removal, because the stack picks another current page once the shown one is
    // taken out.
    const bool showing = currentWidget() == m_errorPage;
    removeWidget(m_errorPage);
    m_errorPage->deleteLater();
    // The label and the button are children of the page about to be deleted. Clearing them
    // together with setting m_errorView sends later texts to the new view.
    m_error = nullptr;
    m_retry = nullptr;
    m_errorView = view;
    m_errorPage = view;
    view->setParent(this);
    insertWidget(1, view);
    // Hands over the text stored by an earlier setRetryText, so the two calls may come in either
    // order.
    view->setRetryText(m_retryText);
    connect(view, &LoadErrorView::retryRequested, this, &ListLoadView::retryRequested);
    if (showing)
        setCurrentWidget(view);
}

void ListLoadView::setLoadingFace(QWidget* face)
{
    // As in useErrorView, whether this face is showing must be read before it leaves the stack.
    const bool showing = currentWidget() == m_loading;
    removeWidget(m_loading);
    m_loading->deleteLater();
    m_loading = face;
    face->setParent(this);
    insertWidget(0, face);
    if (showing)
        setCurrentWidget(face);
}

void ListLoadView::showLoading()
{
    setCurrentWidget(m_loading);
}

void ListLoadView::showError(const QString& text)
{
    // Exactly one of the two error faces is in use: m_error is null as soon as m_errorView is set.
    if (m_errorView)
        m_errorView->setMessage(text);
    else
        m_error->setText(text);
    setCurrentWidget(m_errorPage);
}

void ListLoadView::showList(bool isEmpty)
{
    setCurrentWidget(isEmpty && m_empty ? m_empty : m_list);
}

bool ListLoadView::isLoading() const
{
    return currentWidget() == m_loading;
}

bool ListLoadView::isShowingError() const
{
    return currentWidget() == m_errorPage;
}

QString ListLoadView::errorText() const
{
    // The label keeps its last message after the page moves on, so the current face is checked
    // first; otherwise an old failure would be reported during a new load.
    if (currentWidget() != m_errorPage)
        return QString();
    return m_errorView ? m_errorView->message() : m_error->text();
}

void ListLoadView::setRetryText(const QString& text)
{
    m_retryText = text;
    if (m_errorView)
        m_errorView->setRetryText(text);
    else
        m_retry->setText(text);
}

LoadStatePage::LoadStatePage(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new PageTopBar(QString(), this);
    column->addWidget(m_bar);
    m_body = new ListLoadView(this);
    // Connected to the body rather than to its button, so Retry keeps working after useErrorView
    // replaces the error face.
    connect(m_body, &ListLoadView::retryRequested, this, &LoadStatePage::retryRequested);
    column->addWidget(m_body, 1);
    m_body->setRetryText(AppLocalizations::current().retry());
}

void LoadStatePage::showLoading()
{
    m_body->showLoading();
}

void LoadStatePage::showFailure(const QString& text)
{
    m_body->showError(text);
}

void LoadStatePage::showContent(bool isEmpty)
{
    m_body->showList(isEmpty);
}

bool LoadStatePage::isLoading() const
{
    return m_body->isLoading();
}

QString LoadStatePage::failureText() const
{
    return m_body->errorText();
}

void LoadStatePage::changeEvent(QEvent* event)
{
    // The body stores the new text and passes it to whichever error face is in use, even while
    // that face is not showing.
    if (event->type() == QEvent::LanguageChange)
        m_body->setRetryText(AppLocalizations::current().retry());
    QWidget::changeEvent(event);
}

}  // namespace zelmo
