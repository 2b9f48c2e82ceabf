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
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/failure_text.h"
#include "presentation/widgets/overlay_host.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {


const QColor kInviteBlue{25, 118, 210};  // the invitation's own blue

QLabel* plain(QWidget* parent, const char* name, const QString& css = {})
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!css.isEmpty())
        label->setStyleSheet(css);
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

QLabel* icon(QWidget* parent, uint codePoint, int size, const QColor& color)
{
    auto* label = new QLabel(parent);
    label->setPixmap(MaterialIcons::pixmap(codePoint, size, color, false, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

QString filledButtonCss(const char* name)
{
    return QStringLiteral("QPushButton#%1 { background: rgb(25,118,210); color: white; border: none; "
                          "border-radius: 12px; padding: 14px 16px; font-weight: 600; }"
                          "QPushButton#%1:disabled { background: rgba(25,118,210,150); }")
        .arg(QString::fromLatin1(name));
}

}  // namespace

InvitePage::InvitePage(QString chatId, QString chatName, std::shared_ptr<ChatActionsRepository> actions,
                       QWidget* parent)
    : ScrollFormPage(parent), m_chatId(std::move(chatId)), m_chatName(std::move(chatName)), m_actions(std::move(actions))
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
    const uint icons[3] = {MaterialIcons::personAddAlt1, MaterialIcons::chatBubbleOutline, MaterialIcons::calendarToday};
    for (int i = 0; i < 3; ++i) {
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
    auto* header = new QFrame(content);
    header->setObjectName(QStringLiteral("inviteHeader"));
    header->setStyleSheet(QStringLiteral("#inviteHeader { border-radius: 20px; background: qlineargradient(x1:0, y1:0, "
                                         "x2:1, y2:1, stop:0 rgb(25,118,210), stop:1 rgb(66,165,245)); }"));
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
    m_inviteTo = plain(header, "inviteToChat",
                       QStringLiteral("color: %1;").arg(withAlpha(Qt::white, 179 / 255.0).name(QColor::HexArgb)));
    setWeightedFont(m_inviteTo, FontSize::body, QFont::Normal);
    m_inviteTo->setAlignment(Qt::AlignCenter);
    h->addWidget(m_inviteTo);
    return header;
}

QFrame* InvitePage::buildConditionTile(QWidget* content, int index, uint codePoint)
{
    auto* tile = new QFrame(content);
    tile->setObjectName(QStringLiteral("conditionTile%1").arg(index + 1));
    auto* shadow = new QGraphicsDropShadowEffect(tile);
    shadow->setBlurRadius(4);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 10));
    tile->setGraphicsEffect(shadow);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(Spacing::md);
    auto* number = new QLabel(QString::number(index + 1), tile);
    number->setFixedSize(32, 32);
    number->setAlignment(Qt::AlignCenter);
    number->setStyleSheet(QStringLiteral("background: rgb(25,118,210); color: white; border-radius: 16px; "
                                         "font-size: 14px; font-weight: 700;"));
    row->addWidget(number, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::xs);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(icon(tile, codePoint, 16, kInviteBlue));
    QLabel* title = plain(tile, "conditionTitle");
    setWeightedFont(title, FontSize::body, QFont::DemiBold);
    titleRow->addWidget(title, 1);
    texts->addLayout(titleRow);
    QLabel* text = plain(tile, "conditionText", QStringLiteral("color: %1;").arg(AppColors::greyDark.name()));
    setWeightedFont(text, FontSize::small, QFont::Normal);
    texts->addWidget(text);
    row->addLayout(texts, 1);
    m_tiles << tile;
    m_tileTitles << title;
    m_tileTexts << text;
    return tile;
}

QFrame* InvitePage::buildNotice(QWidget* content)
{
    m_notice = new QFrame(content);
    m_notice->setObjectName(QStringLiteral("inviteNotice"));
    auto* noticeRow = new QHBoxLayout(m_notice);
    noticeRow->setContentsMargins(14, 14, 14, 14);
    noticeRow->setSpacing(10);
    noticeRow->addWidget(icon(m_notice, MaterialIcons::timer, 20, QColor(255, 143, 0)), 0, Qt::AlignTop);
    m_noticeText = plain(m_notice, "noticeText");
    noticeRow->addWidget(m_noticeText, 1);
    return m_notice;
}

QPushButton* InvitePage::buildCreateButton(QWidget* content)
{
    m_create = new QPushButton(content);
    m_create->setObjectName(QStringLiteral("createInviteButton"));
    m_create->setStyleSheet(filledButtonCss("createInviteButton"));
    m_create->setIcon(MaterialIcons::icon(MaterialIcons::link, 18, Qt::white));
    m_create->setCursor(Qt::PointingHandCursor);
    m_create->setAutoDefault(true);
    connect(m_create, &QPushButton::clicked, this, [this] { detached(generate(), QStringLiteral("invite link")); });
    // While loading the icon is a white busy ring over the button's icon slot.
    m_createBusy = new BusySpinner(18, m_create);
    m_createBusy->setColor(Qt::white);
    m_createBusy->hide();
    return m_create;
}

// The created link with its copy button, sharing it, and asking for a new one.
void InvitePage::addLinkActions(QWidget* content, QVBoxLayout* column)
{
    m_linkBox = new QFrame(content);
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
    m_copy->setIcon(MaterialIcons::icon(MaterialIcons::contentCopy, 18, QColor(117, 117, 117)));
    m_copy->setCursor(Qt::PointingHandCursor);
    connect(m_copy, &QToolButton::clicked, this, [this] { copyLink(); });
    linkRow->addWidget(m_copy);
    linkColumn->addLayout(linkRow);
    column->addWidget(m_linkBox);
    column->addSpacing(Spacing::md);
    m_share = new QPushButton(content);
    m_share->setObjectName(QStringLiteral("shareLinkButton"));
    m_share->setStyleSheet(filledButtonCss("shareLinkButton"));
    m_share->setIcon(MaterialIcons::icon(MaterialIcons::share, 18, Qt::white));
    m_share->setCursor(Qt::PointingHandCursor);
    m_share->setAutoDefault(true);
    connect(m_share, &QPushButton::clicked, this, [this] { copyLink(); });
    column->addWidget(m_share);
    column->addSpacing(Spacing::sm);
    m_createNew = new QPushButton(content);
    m_createNew->setObjectName(QStringLiteral("createNewLinkButton"));
    m_createNew->setStyleSheet(QStringLiteral("QPushButton#createNewLinkButton { border: 1px solid rgb(158,158,158); "
                                              "border-radius: 12px; padding: 12px 16px; background: transparent; }"));
    m_createNew->setCursor(Qt::PointingHandCursor);
    m_createNew->setAutoDefault(true);
    connect(m_createNew, &QPushButton::clicked, this, [this] { detached(generate(), QStringLiteral("invite link")); });
    column->addWidget(m_createNew);
}

QString InvitePage::link() const
{
    return inviteLink(m_token);
}

void InvitePage::redraw()
{
    m_errorText->setVisible(m_error.has_value());
    m_errorText->setText(m_error.value_or(QString()));
    const bool hasToken = m_token.has_value();
    m_create->setVisible(!hasToken);
    m_create->setEnabled(!m_loading);
    m_create->setIcon(m_loading ? QIcon() : MaterialIcons::icon(MaterialIcons::link, 18, Qt::white));
    m_createBusy->setVisible(m_loading && !hasToken);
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
    const bool dark = schemeFor(this).dark;
    const QString card = dark ? palette().color(QPalette::Base).name() : QStringLiteral("white");
    const QString cardBorder = dark ? QStringLiteral("rgba(255,255,255,40)") : QStringLiteral("rgb(238,238,238)");
    for (QFrame* tile : std::as_const(m_tiles))
        tile->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                                .arg(tile->objectName(), card, cardBorder));
    m_notice->setStyleSheet(dark ? QStringLiteral("#inviteNotice { background: rgba(255,224,130,30); border: 1px solid "
                                                  "rgba(255,224,130,120); border-radius: 12px; } #noticeText { font-size: 12px; }")
                                 : QStringLiteral("#inviteNotice { background: rgb(255,248,225); border: 1px solid "
                                                  "rgb(255,224,130); border-radius: 12px; } #noticeText { font-size: 12px; "
                                                  "color: rgb(33,33,33); }"));
    m_linkBox->setStyleSheet(QStringLiteral("#inviteLinkBox { background: %1; border: 1px solid %2; border-radius: 14px; }")
                                 .arg(dark ? palette().color(QPalette::Base).name() : QStringLiteral("rgb(250,250,250)"),
                                      dark ? QStringLiteral("rgba(255,255,255,40)") : QStringLiteral("rgb(224,224,224)")));
}

void InvitePage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    else if (event->type() == QEvent::PaletteChange)
        restyle();
}

QCoro::Task<> InvitePage::generate()
{
    auto alive = guard(this);
    m_loading = true;
    m_error.reset();
    redraw();
    auto actions = m_actions;
    try {
        const ReferralInvite invite = co_await actions->createReferralInvite(m_chatId);
        if (!alive)
            co_return;
        m_token = invite.token;
    } catch (...) {
        const QString text = currentFailureText();
        if (!alive)
            co_return;
        m_error = text;
    }
    m_loading = false;
    redraw();
}

void InvitePage::copyLink()
{
    QApplication::clipboard()->setText(link());
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnackBar(SnackBar{AppLocalizations::current().linkCopied()});
}

}  // namespace zelmo
