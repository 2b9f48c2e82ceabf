/*
 * Builds the page that invites a friend to a chat: a reward card, three numbered conditions, a
 * time notice and the controls for creating a link. generate asks the repository for an invitation
 * and keeps its token, and redraw derives from the token, the loading flag and the error what is
 * visible and enabled. Texts are filled in by retranslate and theme-dependent looks by restyle,
 * both after the widgets exist and again when language or palette change. The link is computed
 * from the token on demand, so the label and the clipboard get the same text.
 */
#include "presentation/pages/chat_info/invite_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "core/utils/color_utils.h"
#include "domain/repositories/chat_actions_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat_info/chat_info_rules.h"
#include "presentation/widgets/painted_boxes.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/overlay_host.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// Plain text is forced because QLabel otherwise guesses the format, and a chat name or failure
// text that looks like markup would be rendered instead of shown as written.
QLabel* plain(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A label's font at a size and weight of the type scale.
void setWeightedFont(QLabel* label, int px, QFont::Weight weight)
{
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    label->setFont(f);
}

// The pixmap is drawn once, for the parent's pixel ratio and the given colour, so neither follows
// a later change; the label's fixed size keeps layouts from stretching it.
QLabel* icon(QWidget* parent, uint codePoint, int size, const QColor& color)
{
    auto* label = new QLabel(parent);
    label->setPixmap(MaterialIcons::pixmap(codePoint, size, color, false, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// The invitation's filled button: white semi-bold text on its blue, paler while disabled.
PaintedButton* filledButton(QWidget* parent, const char* name)
{
    auto* button = new PaintedButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    QColor disabled = AppColors::blue700;
    disabled.setAlpha(150);
    button->setLook({AppColors::blue700, QColor(), Radius::md}, QColor(), disabled);
    button->setLabel(Qt::white, QFont::DemiBold, Spacing::lg, 14);
    return button;
}

// A condition's number in a blue circle.
class NumberBadge : public QLabel {
public:
    // Fixing equal width and height makes the ellipse painted over the whole rectangle a circle.
    NumberBadge(int number, QWidget* parent) : QLabel(QString::number(number), parent)
    {
        setFixedSize(32, 32);
        QFont f = font();
        f.setPixelSize(FontSize::body);
        f.setBold(true);
        setFont(f);
    }

protected:
    // Replaces QLabel's own painting completely, so the text has to be drawn here too, after the
    // disc that would otherwise cover it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // No pen for the disc, or it would get an outline; the pen is set again for the text,
        // which cannot be drawn without one.
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::blue700);
        p.drawEllipse(QRectF(rect()));
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

// Adds the sections from top to bottom and fills them only at the end, because restyle and
// retranslate use widgets that the builders create.
InvitePage::InvitePage(PageContext context, Dependencies deps, InviteArguments arguments, QWidget* parent)
    : ScrollFormPage(parent), m_context(std::move(context)), m_chatId(std::move(arguments.chatId)),
      m_chatName(std::move(arguments.chatName)), m_actions(std::move(deps.actions))
{
    setObjectName(QStringLiteral("invitePage"));
    m_bar = topBar();
    QWidget* content = body();
    QVBoxLayout* column = form();
    column->setContentsMargins(Spacing::xl, Spacing::xl, Spacing::xl, Spacing::xl);
    column->addWidget(buildHeader(content));

    column->addSpacing(Spacing::xxl);
    m_conditionsTitle = plain(content, "conditionsTitle");
    setWeightedFont(m_conditionsTitle, FontSize::title, QFont::Bold);
    column->addWidget(m_conditionsTitle);
    column->addSpacing(Spacing::md);
    // The order is shared with the title and text arrays in retranslate: index 0 is the
    // registration, 1 the chat, 2 the active days.
    const uint icons[3] = {MaterialIcons::personAddAlt1, MaterialIcons::chatBubbleOutline,
                           MaterialIcons::calendarToday};
    for (int i = 0; i < 3; ++i) {
        // Spacing goes only between tiles: three tiles get two gaps.
        if (i > 0)
            column->addSpacing(Spacing::sm);
        column->addWidget(buildConditionTile(content, i, icons[i]));
    }

    column->addSpacing(Spacing::xl);
    column->addWidget(buildNotice(content));

    column->addSpacing(Spacing::xxl);
    m_errorText = plain(content, "inviteError");
    Theme::setColorRole(m_errorText, Theme::ColorRole::failure);
    m_errorText->setAlignment(Qt::AlignCenter);
    // The gap to the button is the label's own margin, so it vanishes with the label while there
    // is no error.
    m_errorText->setContentsMargins(0, 0, 0, Spacing::lg);
    column->addWidget(m_errorText);
    column->addWidget(buildCreateButton(content));
    addLinkActions(content, column);
    column->addStretch();

    restyle();
    retranslate();
}

// The gradient card with the reward and the chat's name.
QFrame* InvitePage::buildHeader(QWidget* content)
{
    auto* header = new RoundedBox(content);
    header->setObjectName(QStringLiteral("inviteHeader"));
    QLinearGradient gradient(0, 0, 1, 1);
    // In this mode the points are fractions of the painted shape, so (0, 0) to (1, 1) runs from
    // its top left to its bottom right corner at any size. Without it the gradient would span a
    // single pixel.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, AppColors::blue700);
    gradient.setColorAt(1, AppColors::blue400);
    header->setLook({gradient, QColor(), Radius::pill});
    auto* h = new QVBoxLayout(header);
    h->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    h->setSpacing(0);
    h->addWidget(icon(header, MaterialIcons::group, 56, Qt::white), 0, Qt::AlignHCenter);
    h->addSpacing(Spacing::md);
    m_earn = plain(header, "earnTitle");
    setWeightedFont(m_earn, FontSize::headline, QFont::Bold);
    Theme::setColorRole(m_earn, Theme::ColorRole::onAccent);
    m_earn->setAlignment(Qt::AlignCenter);
    h->addWidget(m_earn);
    h->addSpacing(6);
    m_inviteTo = plain(header, "inviteToChat");
    // 179 of 255 is about 0.70, so the gradient shows faintly through the white.
    Theme::setTextColor(m_inviteTo, withAlpha(Qt::white, 179 / 255.0));
    setWeightedFont(m_inviteTo, FontSize::body, QFont::Normal);
    m_inviteTo->setAlignment(Qt::AlignCenter);
    h->addWidget(m_inviteTo);
    return header;
}

// index counts from 0, while the badge and the object name count from 1: index 0 gives "1" and
// conditionTile1.
QFrame* InvitePage::buildConditionTile(QWidget* content, int index, uint codePoint)
{
    auto* tile = new RoundedBox(content);
    tile->setObjectName(QStringLiteral("conditionTile%1").arg(index + 1));
    auto* shadow = new QGraphicsDropShadowEffect(tile);
    shadow->setBlurRadius(4);
    shadow->setOffset(0, 2);
    shadow->setColor(translucent(Qt::black, 10));
    // Hands the effect over to the tile, which then deletes it.
    tile->setGraphicsEffect(shadow);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(Spacing::md);
    auto* number = new NumberBadge(index + 1, tile);
    row->addWidget(number, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::xs);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(icon(tile, codePoint, 16, AppColors::blue700));
    QLabel* title = plain(tile, "conditionTitle");
    setWeightedFont(title, FontSize::body, QFont::DemiBold);
    titleRow->addWidget(title, 1);
    texts->addLayout(titleRow);
    QLabel* text = plain(tile, "conditionText");
    Theme::setTextColor(text, AppColors::greyDark);
    setWeightedFont(text, FontSize::small, QFont::Normal);
    texts->addWidget(text);
    row->addLayout(texts, 1);
    // These lists are matched by position, so tiles have to be built in index order for
    // retranslate to reach the right one.
    m_tiles << tile;
    m_tileTitles << title;
    m_tileTexts << text;
    return tile;
}

QFrame* InvitePage::buildNotice(QWidget* content)
{
    // Gets no background here: the look depends on the theme and is set in restyle.
    m_notice = new RoundedBox(content);
    m_notice->setObjectName(QStringLiteral("inviteNotice"));
    auto* noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(14, 14, 14, 14);
    noticeRow->setSpacing(10);
    noticeRow->addWidget(icon(m_notice, MaterialIcons::timer, 20, AppColors::amber800), 0, Qt::AlignTop);
    m_noticeText = plain(m_notice, "noticeText");
    setWeightedFont(m_noticeText, FontSize::small, QFont::Normal);
    Theme::setTextColor(m_noticeText, AppColors::grey900);
    noticeRow->addWidget(m_noticeText, 1);
    return m_notice;
}

QPushButton* InvitePage::buildCreateButton(QWidget* content)
{
    m_create = filledButton(content, "createInviteButton");
    m_create->setIcon(MaterialIcons::icon(MaterialIcons::link, 18, Qt::white));
    m_create->setCursor(Qt::PointingHandCursor);
    // Lets Enter press the focused button; without it, outside a dialog, a QPushButton would react
    // to Space alone.
    m_create->setAutoDefault(true);
    connect(m_create, &QPushButton::clicked, this, [this] { detached(generate(), QStringLiteral("invite link")); });
    // While loading the icon is a white busy ring over the button's icon slot.
    m_createBusy = new BusySpinner(18, m_create);
    // As a child of the button the ring is hidden along with it and positioned in its coordinates.
    m_createBusy->setColor(Qt::white);
    m_createBusy->hide();
    return m_create;
}

// The created link with its copy button, sharing it, and asking for a new one.
void InvitePage::addLinkActions(QWidget* content, QVBoxLayout* column)
{
    m_linkBox = new RoundedBox(content);
    m_linkBox->setObjectName(QStringLiteral("inviteLinkBox"));
    auto* linkColumn = new QVBoxLayout(m_linkBox);
    linkColumn->setContentsMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::lg);
    linkColumn->setSpacing(6);
    m_linkCaption = plain(m_linkBox, "linkCaption");
    setWeightedFont(m_linkCaption, FontSize::small, QFont::Medium);
    Theme::setColorRole(m_linkCaption, Theme::ColorRole::grey);
    linkColumn->addWidget(m_linkCaption);
    auto* linkRow = new QHBoxLayout;
    m_linkText = plain(m_linkBox, "inviteLinkText");
    QFont mono = m_linkText->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setPixelSize(FontSize::compact);
    m_linkText->setFont(mono);
    Theme::setColorRole(m_linkText, Theme::ColorRole::link);
    m_linkText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    linkRow->addWidget(m_linkText, 1);
    m_copy = new QToolButton(m_linkBox);
    m_copy->setObjectName(QStringLiteral("copyLinkButton"));
    m_copy->setAutoRaise(true);
    m_copy->setIcon(MaterialIcons::icon(MaterialIcons::contentCopy, 18, AppColors::greyDark));
    m_copy->setCursor(Qt::PointingHandCursor);
    connect(m_copy, &QToolButton::clicked, this, [this] { copyLink(); });
    linkRow->addWidget(m_copy);
    linkColumn->addLayout(linkRow);
    column->addWidget(m_linkBox);
    column->addSpacing(Spacing::md);
    m_share = filledButton(content, "shareLinkButton");
    m_share->setIcon(MaterialIcons::icon(MaterialIcons::share, 18, Qt::white));
    m_share->setCursor(Qt::PointingHandCursor);
    m_share->setAutoDefault(true);
    connect(m_share, &QPushButton::clicked, this, [this] { copyLink(); });
    column->addWidget(m_share);
    column->addSpacing(Spacing::sm);
    m_createNew = new PaintedButton(content);
    m_createNew->setObjectName(QStringLiteral("createNewLinkButton"));
    m_createNew->setLook({Qt::NoBrush, AppColors::grey, Radius::md});
    m_createNew->setCursor(Qt::PointingHandCursor);
    m_createNew->setAutoDefault(true);
    // Runs the same request as the first creation; on success the new token replaces the old one.
    connect(m_createNew, &QPushButton::clicked, this, [this] { detached(generate(), QStringLiteral("invite link")); });
    column->addWidget(m_createNew);
}

QPushButton* InvitePage::createButton() const
{
    return m_create;
}

QPushButton* InvitePage::shareButton() const
{
    return m_share;
}

QPushButton* InvitePage::createNewButton() const
{
    return m_createNew;
}

// Passes the optional on as it is, since redraw asks for the link even before a token exists.
QString InvitePage::link() const
{
    return inviteLink(m_token);
}

// Without a token the create button shows; with one, the link box, share and create-new buttons
// take its place. Setting all of it on every call means the result depends on the current fields
// alone, not on which state came before.
void InvitePage::redraw()
{
    m_errorText->setVisible(m_error.has_value());
    m_errorText->setText(m_error.value_or(QString()));
    const bool hasToken = m_token.has_value();
    m_create->setVisible(!hasToken);
    // Disabled during a request, as is the create-new button, so a click cannot start a second
    // one.
    m_create->setEnabled(!m_loading);
    m_create->setIcon(m_loading ? QIcon() : MaterialIcons::icon(MaterialIcons::link, 18, Qt::white));
    m_createBusy->setVisible(m_loading && !hasToken);
    // Centres the ring vertically: a hint 42 high and a ring 18 high give y = 12. The size hint
    // can be used before a layout has given the button its height.
    m_createBusy->move(16, (m_create->sizeHint().height() - m_createBusy->height()) / 2);
    m_linkBox->setVisible(hasToken);
    m_share->setVisible(hasToken);
    m_createNew->setVisible(hasToken);
    m_createNew->setEnabled(!m_loading);
    m_linkText->setText(link());
}

void InvitePage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_bar->setTitle(l10n.inviteFriendTitle());
    m_earn->setText(l10n.earn10Vantles());
    m_inviteTo->setText(l10n.inviteToChatMessage(m_chatName));
    m_conditionsTitle->setText(l10n.inviteRewardConditions());
    const QString titles[3] = {l10n.inviteConditionNewRegistration(), l10n.inviteConditionCreateChat(),
                               l10n.inviteConditionActive3Days()};
    const QString texts[3] = {l10n.inviteConditionNewRegistrationDesc(), l10n.inviteConditionCreateChatDesc(),
                              l10n.inviteConditionActive3DaysDesc()};
    for (int i = 0; i < 3; ++i) {
        m_tileTitles[i]->setText(titles[i]);
        m_tileTexts[i]->setText(texts[i]);
    }
    m_noticeText->setText(l10n.inviteConditionsTimeLimit());
    m_create->setText(l10n.createInviteLink());
    m_linkCaption->setText(l10n.yourInviteLink());
    m_copy->setToolTip(l10n.copyButton());
    m_share->setText(l10n.shareInviteLink());
    m_createNew->setText(l10n.createNewLink());
    redraw();
}

void InvitePage::restyle()
{
    // The light look as designed; the dark theme keeps the shapes on its own surfaces.
    const ColorScheme& scheme = schemeFor(this);
    const bool dark = scheme.dark;
    const QColor base = palette().color(QPalette::Base);
    const QColor faintBorder = translucent(Qt::white, 40);
    for (RoundedBox* tile : std::as_const(m_tiles))
        tile->setLook({dark ? base : QColor(Qt::white), dark ? faintBorder : AppColors::greyLighter, Radius::md});
    m_notice->setLook(dark ? BoxLook{withAlpha(AppColors::amber200, 30 / 255.0),
                                     withAlpha(AppColors::amber200, 120 / 255.0), Radius::md}
                           : BoxLook{AppColors::amber50, AppColors::amber200, Radius::md});
    // Dark text on the light amber; the theme's text colour on the dark one. (A role, not the
    // palette: the theme's sheet puts back a label's earlier palette when it is re-applied.)
    if (dark) {
        Theme::setColorRole(m_noticeText, Theme::ColorRole::onSurface);
    } else {
        // An invalid QVariant removes the dynamic property, so no colour rule that depends on it
        // applies. A style sheet does not notice property changes by itself, hence the repolish.
        m_noticeText->setProperty("colorRole", QVariant());
        Theme::repolish(m_noticeText);
    }
    m_linkBox->setLook({dark ? base : AppColors::grey50, dark ? faintBorder : AppColors::greyLight, 14});
    // Text as the theme's plain buttons draw it.
    QColor disabledText = scheme.onSurface;
    // 38 % opacity marks the disabled text while keeping the theme's text colour.
    disabledText.setAlphaF(0.38f);
    m_createNew->setLabel(scheme.primary, QFont::Medium, Spacing::lg, Spacing::md, disabledText);
}

void InvitePage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new language changes only texts and a new palette only looks, so each repeats just its own
    // half of the setup.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::PaletteChange)
        restyle();
}

QCoro::Task<> InvitePage::generate()
{
    // Tells after the wait whether the page still exists; when it does not, the coroutine ends
    // before touching a member.
    auto alive = guard(this);
    m_loading = true;
    m_error.reset();
    redraw();
    // A local share of the repository keeps it alive for the request even if the page goes away.
    auto actions = m_actions;
    try {
        const ReferralInvite invite = co_await actions->createReferralInvite(m_chatId);
        if (!alive)
            co_return;
        // Assigned only on success: when asking for a new link fails, the previous token stays and
        // the error appears above the old link.
        m_token = invite.token;
    } catch (...) {
        const QString text = currentFailureText();
        if (!alive)
            co_return;
        m_error = text;
    }
    // Both outcomes meet here, so a failure enables the buttons again as well.
    m_loading = false;
    redraw();
}

void InvitePage::copyLink()
{
    QApplication::clipboard()->setText(link());
    // Without an overlay the link is still copied; only the confirmation is left out.
    if (OverlayHost* host = m_context.overlay(this))
        host->showSnackBar(SnackBar{AppLocalizations::current().linkCopied()});
}

}  // namespace zelmo
