/*
 * Supplies and paints the rows of a member list. The model holds the members as a plain list and
 * hands out just their names through data(). The delegate reads the full member straight from the
 * model's list by row number, so the view must show this model directly: a sorting or filtering
 * proxy between them would paint the wrong members. Painting runs from back to front: hover and
 * focus tints, avatar, texts, chevron, then the divider.
 */
#include "presentation/pages/chat_roles/role_list.h"

#include "core/theme/emoji_font.h"
#include "core/theme/material_icons.h"
#include "core/theme/tokens.h"
#include "core/utils/text_direction.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat_info/chat_info_rules.h"
#include "presentation/pages/chat_roles/chat_roles_page.h"

#include <QPainter>

namespace zelmo {

namespace {

// The role colour at 15 % behind the letter, bold in the role colour.
void paintLetterAvatar(QPainter* p, const QRect& circle, const QColor& color, const QString& letter, const QFont& base)
{
    QColor fill = color;
    fill.setAlphaF(0.15);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawEllipse(circle);
    QFont letterFont = base;
    letterFont.setPixelSize(17);
    letterFont.setWeight(QFont::Bold);
    p->setFont(letterFont);
    p->setPen(color);
    p->drawText(circle, Qt::AlignCenter, letter);
}

}  // namespace

QVariant RoleListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return memberDisplayName(members.at(index.row()));
}

QSize RoleRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), 65};  // 64 and the divider
}

namespace {

// The avatar, text and chevron positions all derive from these, so changing one shifts the others
// with it.
constexpr int kRoleAvatar = 40;
constexpr int kRoleEdge = 16;
constexpr int kChevron = 24;

// The member's name over the role's label in the role colour, between the avatar and the chevron.
void paintMemberTexts(QPainter* p, const QStyleOptionViewItem& option, const QRect& r, const QString& name,
                      const ChatRole& role, const QColor& color, bool withChevron)
{
    const bool rtl = option.direction == Qt::RightToLeft;
    const int chevron = withChevron ? kChevron + 8 : 0;
    const int start = kRoleEdge + kRoleAvatar + 16;
    // In a row 360 wide, start is 72 and the chevron takes 32, which leaves 240 for the text: x
    // from 72 left to right, from 48 right to left. The owner's row has no chevron and gets 272.
    const QRect text =
        rtl ? QRect(r.left() + kRoleEdge + chevron, r.top(), r.width() - start - kRoleEdge - chevron, r.height())
            : QRect(r.left() + start, r.top(), r.width() - start - kRoleEdge - chevron, r.height());
    // The side is already chosen from the row's direction; AlignAbsolute keeps Qt from mirroring
    // it a second time.
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    QFont titleFont = option.font;
    titleFont.setPixelSize(FontSize::title);
    p->setFont(titleFont);
    p->setPen(option.palette.color(QPalette::Text));
    const QFontMetrics titleMetrics(titleFont);
    // The two lines meet around the row's middle: with the centre at y 31, the name's box ends at
    // 30 and the role's begins at 33.
    const QRect titleRect(text.left(), text.center().y() - titleMetrics.height(), text.width(), titleMetrics.height());
    drawContentText(*p, titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                    titleMetrics.elidedText(name, Qt::ElideRight, text.width()),
                    rtl ? Qt::RightToLeft : Qt::LeftToRight);
    QFont subFont = option.font;
    subFont.setPixelSize(FontSize::body);
    p->setFont(subFont);
    p->setPen(color);
    const QFontMetrics subMetrics(subFont);
    // Looked up at each paint, so a change of language needs no more than a repaint.
    const QString label = roleLabel(AppLocalizations::current(), role);
    const QRect subRect(text.left(), text.center().y() + 2, text.width(), subMetrics.height());
    p->drawText(subRect, align | Qt::AlignVCenter, subMetrics.elidedText(label, Qt::ElideRight, text.width()));
}

// The chevron at the row's end: the row opens the member's sheet.
void paintChevron(QPainter* p, const QStyleOptionViewItem& option, const QRect& r)
{
    const bool rtl = option.direction == Qt::RightToLeft;
    const QWidget* view = option.widget;
    const QPixmap icon =
        MaterialIcons::pixmap(MaterialIcons::chevronRight, kChevron, option.palette.color(QPalette::Text), rtl,
                              view ? view->devicePixelRatioF() : 1.0);
    // QRect::right() is the last pixel inside, hence the + 1: in a row 360 wide the icon starts at
    // 320 and leaves 16 free at the edge.
    const int x = rtl ? r.left() + kRoleEdge : r.right() - kRoleEdge - kChevron + 1;
    p->drawPixmap(QRect(x, r.center().y() - kChevron / 2, kChevron, kChevron), icon);
}

}  // namespace

namespace {

// The member's own avatar, as every other list shows it: their emoji on their colour; a member
// without an emoji keeps the letter in the role's colour.
void paintMemberAvatar(QPainter* p, const QRect& circle, const ChatMember& member, const QColor& roleColour,
                       const QString& name, const QFont& base)
{
    const std::optional<User>& user = member.user();
    const QString emoji = user ? user->avatarEmoji().value_or(QString()) : QString();
    // A member without a user also ends up with an empty emoji, so user is set wherever it is
    // dereferenced below.
    if (emoji.isEmpty()) {
        paintLetterAvatar(p, circle, roleColour, avatarLetter(name), base);
        return;
    }
    p->setPen(Qt::NoPen);
    p->setBrush(userAvatarColor(user->avatarColor(), roleColour));
    p->drawEllipse(circle);
    p->setFont(emojiFontFor(base, FontSize::headlineSmall, emoji));
    p->setPen(Qt::white);
    p->drawText(circle, Qt::AlignCenter, emoji);
}

}  // namespace

void RoleRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ChatMember& member = m_model->members.at(index.row());
    const QWidget* view = option.widget;
    const bool rtl = option.direction == Qt::RightToLeft;
    const QString name = memberDisplayName(member);
    const QColor color = roleColor(member.role());
    const QPalette& pal = option.palette;
    // The helpers change pen, brush and font without putting them back; the restore at the end
    // keeps that from leaking into the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Leaves the bottom pixel to the divider, so tints do not cover it and the content is centred
    // in the remaining 64.
    const QRect r = option.rect.adjusted(0, 0, 0, -1);
    // The owner's row opens nothing: no hover, focus or chevron.
    const bool owner = member.role() == ChatRole::owner;
    if (!owner && (option.state & QStyle::State_MouseOver)) {
        QColor hover = pal.color(QPalette::Text);
        hover.setAlpha(18);
        p->fillRect(r, hover);
    }
    // The tint needs the view itself to have keyboard focus, and is skipped when the option
    // carries no widget. It can lie over the hover tint.
    if (!owner && (option.state & QStyle::State_HasFocus) && view && view->hasFocus()) {
        QColor focus = pal.color(QPalette::Highlight);
        focus.setAlpha(40);
        p->fillRect(r, focus);
    }
    // Mirrored like the text: in a row 360 wide the circle starts at 16, or at 304 right to left.
    const QRect circle(rtl ? r.right() - kRoleEdge - kRoleAvatar + 1 : r.left() + kRoleEdge,
                       r.center().y() - kRoleAvatar / 2, kRoleAvatar, kRoleAvatar);
    paintMemberAvatar(p, circle, member, color, name, option.font);
    paintMemberTexts(p, option, r, name, member.role(), color, !owner);
    if (!owner)
        paintChevron(p, option, r);
    // A faint tone of the text colour, so the line follows the palette; it is drawn under the
    // owner's row too.
    QColor divider = pal.color(QPalette::Text);
    divider.setAlpha(30);
    p->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), divider);
    p->restore();
}

}  // namespace zelmo
