/*
 * Shows a clickable strip while the signed-in user's email is unverified. EmailVerificationStatus
 * turns the auth bloc's states into one optional flag and emits changed() when that flag changes.
 * Banners listen to this shared status and show or hide themselves, so they need no access to the
 * bloc. follow() must be called to connect the status to a bloc; a click on the banner opens the
 * account settings through the navigator.
 */
#include "presentation/widgets/email_verification_banner.h"

#include "core/async/detached.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "texts/l10n/app_localizations.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace zelmo {

EmailVerificationStatus& EmailVerificationStatus::instance()
{
    // Created on first use and never deleted, so it outlives the widgets connected to it, even
    // during shutdown.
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

// Applies the current state first and then listens, so a user who is already signed in is noticed
// without waiting for the next state. Calling it again replaces the stored subscription.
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

// No value means signed out, which differs from false, signed in but unverified. Setting the same
// value again emits nothing.
void EmailVerificationStatus::set(std::optional<bool> verified)
{
    if (verified == m_verified)
        return;
    // Stored before the signal, because the banner's slot reads the value back from the status.
    m_verified = verified;
    Q_EMIT changed();
}

EmailVerificationBanner::EmailVerificationBanner(std::shared_ptr<AppNavigator> navigator, QWidget* parent)
    : QWidget(parent), m_navigator(std::move(navigator))
{
    setObjectName(QStringLiteral("emailVerificationBanner"));
    setCursor(Qt::PointingHandCursor);
    // As tall as the wrapped text needs at the width given.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::lg, Spacing::sm, Spacing::lg, Spacing::sm);
    row->setSpacing(0);
    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::pixmap(MaterialIcons::email, 18, Qt::white));
    icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addSpacing(Spacing::sm);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("emailBannerText"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    // Ignoring the text's own width lets it take what the icon, action and arrow leave over and
    // wrap there, instead of forcing the banner wide.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Theme::setTextRole(m_text, Theme::TextRole::bodyCompact);
    Theme::setColorRole(m_text, Theme::ColorRole::onAccent);
    // Starts from the font the label already has, so only the weight changes.
    QFont medium = m_text->font();
    medium.setWeight(QFont::Medium);
    m_text->setFont(medium);
    row->addWidget(m_text, 1);
    row->addSpacing(Spacing::sm);
    m_action = new QLabel(this);
    m_action->setObjectName(QStringLiteral("emailBannerAction"));
    m_action->setTextFormat(Qt::PlainText);
    m_action->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    Theme::setTextRole(m_action, Theme::TextRole::bodySmall);
    Theme::setColorRole(m_action, Theme::ColorRole::onAccent);
    QFont link = m_action->font();
    link.setBold(true);
    link.setUnderline(true);
    m_action->setFont(link);
    row->addWidget(m_action, 0, Qt::AlignVCenter);
    row->addSpacing(Spacing::xs);
    m_arrow = new QLabel(this);
    m_arrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_arrow, 0, Qt::AlignVCenter);
    retranslate();
    connect(&EmailVerificationStatus::instance(), &EmailVerificationStatus::changed, this,
            &EmailVerificationBanner::sync);
    // The signal reports later changes only, so the starting visibility has to be set here.
    sync();
}

QString EmailVerificationBanner::text() const
{
    return m_text->text();
}

QString EmailVerificationBanner::actionText() const
{
    return m_action->text();
}

// Sets everything that depends on language or direction, both at construction and from
// changeEvent. The arrow is a pixmap, so it has to be rendered again, mirrored for right-to-left,
// when the direction flips.
void EmailVerificationBanner::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_text->setText(l10n.emailNotVerifiedBanner());
    m_action->setText(l10n.confirmEmail());
    m_arrow->setPixmap(
        MaterialIcons::pixmap(MaterialIcons::arrowForwardIos, 12, Qt::white, layoutDirection() == Qt::RightToLeft));
}

void EmailVerificationBanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        retranslate();
}

void EmailVerificationBanner::sync()
{
    // Hidden both when signed out and when verified; only a value of false shows the banner.
    const auto& verified = EmailVerificationStatus::instance().emailVerified();
    setVisible(verified.has_value() && !*verified);
}

void EmailVerificationBanner::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the banner cancels the click, and without a navigator a click does
    // nothing. The push runs detached, as an event handler cannot wait for it.
    if (m_navigator && rect().contains(event->position().toPoint()))
        detached(m_navigator->pushTo(routes::accountSettings()), QStringLiteral("account settings"));
}

void EmailVerificationBanner::paintEvent(QPaintEvent*)
{
    // Fills the background before the child labels are painted on top.
    QPainter p(this);
    p.fillRect(rect(), AppColors::amber);
}

}  // namespace zelmo
