#include "presentation/widgets/email_verification_banner.h"

#include "core/async/detached.h"
#include "core/navigation/app_router.h"
#include "core/theme/material_icons.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "generated/l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace zelmo {

namespace {
constexpr uint kMailIcon = 0xE22A;
constexpr uint kForwardArrow = 0xE09C;  // mirrors in right-to-left layouts
}  // namespace

EmailVerificationStatus& EmailVerificationStatus::instance()
{
    static EmailVerificationStatus* status = new EmailVerificationStatus;
    return *status;
}

void EmailVerificationStatus::setSignedIn(bool emailVerified)
{
    set(emailVerified);
}

void EmailVerificationStatus::setSignedOut()
{
    set(std::nullopt);
}

void EmailVerificationStatus::follow(AuthBloc& bloc)
{
    const auto apply = [this](const AuthState& state) {
        if (const auto* signedIn = std::get_if<Authenticated>(&state))
            setSignedIn(signedIn->user.emailVerified());
        else
            setSignedOut();
    };
    apply(bloc.state());
    m_subscription = bloc.listen(apply);
}

void EmailVerificationStatus::set(std::optional<bool> verified)
{
    if (verified == m_verified)
        return;
    m_verified = verified;
    Q_EMIT changed();
}

EmailVerificationBanner::EmailVerificationBanner(AppRouter& router, QWidget* parent) : QWidget(parent), m_router(router)
{
    setObjectName(QStringLiteral("emailVerificationBanner"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const AppLocalizations l10n = AppLocalizations::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(0);
    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::pixmap(kMailIcon, 18, Qt::white));
    row->addWidget(icon);
    row->addSpacing(8);
    auto* text = new QLabel(l10n.emailNotVerifiedBanner(), this);
    text->setStyleSheet(QStringLiteral("color:white; font-size:13px; font-weight:500;"));
    row->addWidget(text, 1);
    auto* action = new QLabel(l10n.confirmEmail(), this);
    action->setStyleSheet(QStringLiteral("color:white; font-size:12px; font-weight:bold; text-decoration:underline;"));
    row->addWidget(action);
    row->addSpacing(4);
    auto* arrow = new QLabel(this);
    arrow->setPixmap(MaterialIcons::pixmap(kForwardArrow, 12, Qt::white, rtl));
    row->addWidget(arrow);
    connect(&EmailVerificationStatus::instance(), &EmailVerificationStatus::changed, this,
            &EmailVerificationBanner::sync);
    sync();
}

void EmailVerificationBanner::sync()
{
    const auto& verified = EmailVerificationStatus::instance().emailVerified();
    setVisible(verified.has_value() && !*verified);
}

void EmailVerificationBanner::mouseReleaseEvent(QMouseEvent* event)
{
    if (rect().contains(event->position().toPoint()))
        detached(m_router.push(QStringLiteral("/profile/account")), QStringLiteral("account settings"));
}

void EmailVerificationBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFF, 0xA0, 0x00));
}

}  // namespace zelmo
