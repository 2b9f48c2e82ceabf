#include "presentation/pages/chat_roles/member_list_parts.h"

#include "core/navigation/back_navigation.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/overlay_host.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {
}

ListLoadView::ListLoadView(QWidget* list, QWidget* empty, QWidget* parent)
    : QStackedWidget(parent), m_list(list), m_empty(empty)
{
    m_loading = new QWidget(this);
    auto* l = new QVBoxLayout(m_loading);
    l->addStretch();
    l->addWidget(new BusySpinner(36, m_loading), 0, Qt::AlignCenter);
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

    list->setParent(this);
    addWidget(list);
    if (m_empty) {
        m_empty->setParent(this);
        addWidget(m_empty);
    }
    setCurrentWidget(m_loading);
}

void ListLoadView::showLoading()
{
    setCurrentWidget(m_loading);
}

void ListLoadView::showError(const QString& text)
{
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

QString ListLoadView::errorText() const
{
    return currentWidget() == m_errorPage ? m_error->text() : QString();
}

void ListLoadView::setRetryText(const QString& text)
{
    m_retry->setText(text);
}

QToolButton* addRefreshButton(PageTopBar* bar)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("refreshButton"));
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    paintRefreshIcon(button, bar->palette().color(QPalette::WindowText));
    bar->addAction(button);
    return button;
}

void paintRefreshIcon(QToolButton* button, const QColor& color)
{
    button->setIcon(MaterialIcons::icon(MaterialIcons::refresh, 24, color));
}

void showActionError(QWidget* page, const QString& failureText)
{
    if (OverlayHost* host = OverlayHost::of(page))
        host->showSnackBar(SnackBar::failure(AppLocalizations::current().errorWithMessage(failureText)));
}

}  // namespace zelmo
