#include "presentation/pages/chat_roles/role_list.h"

#include "core/theme/material_icons.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat_roles/chat_roles_page.h"

#include <QPainter>

namespace zelmo {

namespace {

const QString kOwnerRole = QStringLiteral("owner");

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

void RoleRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ChatMember& member = m_model->members.at(index.row());
    const QWidget* view = option.widget;
    const bool rtl = option.direction == Qt::RightToLeft;
    const QString name = memberDisplayName(member);
    const QColor color = roleColor(member.role());
    const QPalette& pal = option.palette;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(0, 0, 0, -1);
    const bool owner = member.role() == kOwnerRole;
    if (!owner && (option.state & QStyle::State_MouseOver)) {
        QColor hover = pal.color(QPalette::Text);
        hover.setAlpha(18);
        p->fillRect(r, hover);
    }
    if (!owner && (option.state & QStyle::State_HasFocus) && view && view->hasFocus()) {
        QColor focus = pal.color(QPalette::Highlight);
        focus.setAlpha(40);
        p->fillRect(r, focus);
    }
    // Avatar: the role colour at 15 %, the letter bold in the role colour.
    const int avatar = 40;
    const int edge = 16;
    QRect circle(rtl ? r.right() - edge - avatar + 1 : r.left() + edge, r.center().y() - avatar / 2, avatar, avatar);
    paintLetterAvatar(p, circle, color, avatarLetter(name), option.font);
    // Texts between the avatar and the chevron.
    const int chevron = owner ? 0 : 24 + 8;
    const int start = edge + avatar + 16;
    QRect text = rtl ? QRect(r.left() + edge + chevron, r.top(), r.width() - start - edge - chevron, r.height())
                     : QRect(r.left() + start, r.top(), r.width() - start - edge - chevron, r.height());
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    QFont titleFont = option.font;
    titleFont.setPixelSize(16);
    p->setFont(titleFont);
    p->setPen(pal.color(QPalette::Text));
    const QFontMetrics titleMetrics(titleFont);
    QRect titleRect(text.left(), text.center().y() - titleMetrics.height(), text.width(), titleMetrics.height());
    p->drawText(titleRect, align | Qt::AlignVCenter, titleMetrics.elidedText(name, Qt::ElideRight, text.width()));
    QFont subFont = option.font;
    subFont.setPixelSize(14);
    p->setFont(subFont);
    p->setPen(color);
    const QFontMetrics subMetrics(subFont);
    const QString label = roleLabel(AppLocalizations::current(), member.role());
    QRect subRect(text.left(), text.center().y() + 2, text.width(), subMetrics.height());
    p->drawText(subRect, align | Qt::AlignVCenter, subMetrics.elidedText(label, Qt::ElideRight, text.width()));
    if (!owner) {
        const QPixmap icon = MaterialIcons::pixmap(MaterialIcons::chevronRight, 24, pal.color(QPalette::Text), rtl,
                                                   view ? view->devicePixelRatioF() : 1.0);
        const int x = rtl ? r.left() + edge : r.right() - edge - 24 + 1;
        p->drawPixmap(QRect(x, r.center().y() - 12, 24, 24), icon);
    }
    QColor divider = pal.color(QPalette::Text);
    divider.setAlpha(30);
    p->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), divider);
    p->restore();
}

}  // namespace zelmo
