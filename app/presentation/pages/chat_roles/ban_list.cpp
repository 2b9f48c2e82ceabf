/*
 * Turns chat block entries into finished display strings and draws them as list rows. banRowTexts
 * runs when the model is reset, so measuring and painting read ready texts and do no parsing.
 * sizeHint and the painting helpers must agree on which lines a row has and on the gaps between
 * them. The button's box comes from unblockButtonRect, which the page also uses to test clicks, so
 * both have to pass it the same row box, font, label and direction.
 */
#include "presentation/pages/chat_roles/ban_list.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/text_format.h"
#include "core/time/date_time.h"
#include "core/utils/text_direction.h"
#include "core/utils/text_rules.h"
#include "texts/l10n/app_localizations.h"

#include <QPainter>

namespace zelmo {

namespace {

const QColor& kOrange = AppColors::warning;
constexpr int kEdge = 16;
constexpr int kAvatar = 40;

// Treats an empty string like a missing one, so that a value_or chain moves on to its next
// fallback.
std::optional<QString> nonEmpty(std::optional<QString> text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

// The red "blocked" sign in a faint red circle.
void paintBlockedSign(QPainter* p, const QRect& circle, bool rtl, qreal dpr)
{
    QColor fill = AppColors::failure;
    fill.setAlphaF(0.12);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawEllipse(circle);
    // Taking 8 pixels off each side of the 40-pixel circle leaves 24, the size the pixmap is made
    // for, so the sign is not rescaled.
    p->drawPixmap(circle.adjusted(8, 8, -8, -8),
                  MaterialIcons::pixmap(MaterialIcons::block, 24, AppColors::failure, rtl, dpr));
}

constexpr TextFormat kNameFormat{TypeRole::title};
constexpr TextFormat kStatusFormat{TypeRole::small};
constexpr TextFormat kReasonFormat{TypeRole::compact};
constexpr TextFormat kByFormat{TypeRole::caption};
constexpr TextFormat kUnblockFormat{TypeRole::body, QFont::DemiBold, Theme::ColorRole::success};

// day.month.year hour:minute in local time.
QString localDayAndTime(const DateTime& at)
{
    // The third of May 2024 at 7:04 reads "03.05.2024 07:04"; the year is not padded.
    const DateTime local = at.toLocal();
    return twoDigits(local.day()) + QLatin1Char('.') + twoDigits(local.month()) + QLatin1Char('.') +
           QString::number(local.year()) + QLatin1Char(' ') + twoDigits(local.hour()) + QLatin1Char(':') +
           twoDigits(local.minute());
}

}  // namespace

BanRowTexts banRowTexts(const AppLocalizations& l10n, const ChatBan& ban)
{
    BanRowTexts row;
    // An entry without an id gets 0, and the name of last resort is then "User 0".
    row.userId = ban.userId.value_or(0);
    // The name wins, then the username, then the id: an empty name with username "ann" shows
    // "ann".
    row.displayName =
        nonEmpty(ban.userName)
            .value_or(nonEmpty(ban.userUsername).value_or(QStringLiteral("User ") + QString::number(row.userId)));
    // The permanent flag is tested first, so an end time that comes along with it is ignored.
    if (ban.permanent) {
        row.status = BanRowTexts::Status::permanent;
        row.statusLine = l10n.permanentBanTitle();
    } else if (ban.expiresAt) {
        row.status = BanRowTexts::Status::until;
        // Local time like the creation time below; isolated, so that the date keeps its order inside
        // right-to-left text. An end that does not read as a time is shown as it came.
        const std::optional<DateTime> end = DateTime::tryParse(*ban.expiresAt);
        row.statusLine =
            l10n.banUntilText(QChar(0x2068) + (end ? localDayAndTime(*end) : *ban.expiresAt) + QChar(0x2069));
    } else {
        row.statusLine = l10n.temporaryBanLabel();
    }
    if (ban.reason)
        row.reasonLine = l10n.reasonText(*ban.reason);
    // Collecting the parts first means the dot appears only between two of them. A creation time
    // that cannot be parsed is left out, whereas an unreadable end time above is shown raw.
    QStringList parts;
    const std::optional<QString> byName = nonEmpty(ban.byName);
    if (const std::optional<QString> who = byName ? byName : nonEmpty(ban.byUsername))
        parts << l10n.bannedByText(*who);
    if (ban.createdAt) {
        if (const std::optional<DateTime> at = DateTime::tryParse(*ban.createdAt))
            parts << localDayAndTime(*at);
    }
    row.byLine = parts.join(QStringLiteral(" · "));
    return row;
}

// The button is the label's width plus 12 pixels on each side, 36 high, and 8 pixels from the
// row's trailing edge. QRect::right() is the last pixel inside, hence the +1: in a row from 0 to
// 399, a button 100 wide starts at 399 - 8 - 100 + 1 = 292 and ends at 391, which leaves 8 pixels
// free.
QRect unblockButtonRect(const QRect& row, const QFont& font, const QString& label, bool rtl)
{
    const int width = QFontMetrics(kUnblockFormat.font(font)).horizontalAdvance(label) + 24;
    const int x = rtl ? row.left() + 8 : row.right() - 8 - width + 1;
    return {x, row.center().y() - 18, width, 36};
}

// Adds up the lines that paintBanTexts draws, with the same 4 and 2 pixel gaps, so a change there
// must be repeated here. The 20 is 10 pixels above and below, and the final 1 is the hairline.
// With a 20-pixel name, a 16-pixel status and nothing else, 20 + 4 + 16 + 20 = 60 is raised to 72,
// and the row becomes 73 high.
QSize BanRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const BanRowTexts& row = m_model->rows.at(index.row());
    int height = QFontMetrics(kNameFormat.font(option.font)).height() + 4 +
                 QFontMetrics(kStatusFormat.font(option.font)).height();
    if (!row.reasonLine.isEmpty())
        height += QFontMetrics(kReasonFormat.font(option.font)).height();
    if (!row.byLine.isEmpty())
        height += QFontMetrics(kByFormat.font(option.font)).height() + 2;
    return {option.rect.width(), std::max(height + 20, 72) + 1};
}

namespace {

// The green "Unblock" text button at the row's end, tinted under the mouse; gives its box.
QRect paintUnblockButton(QPainter* p, const QStyleOptionViewItem& option, const QRect& r, bool rtl)
{
    const QString unblock = AppLocalizations::current().unblockAction();
    const QRect button = unblockButtonRect(r, option.font, unblock, rtl);
    const QWidget* view = option.widget;
    const QPoint mouse = view ? view->mapFromGlobal(QCursor::pos()) : QPoint(-1, -1);
    // The hover state covers the whole row, so the cursor's own position decides whether the
    // button is tinted.
    if (button.contains(mouse) && (option.state & QStyle::State_MouseOver)) {
        QColor hover = AppColors::success;
        hover.setAlpha(30);
        p->setBrush(hover);
        // The pen is still off from paintBlockedSign, so the tint gets no outline. A radius of 18
        // is half the button's height and makes its ends round.
        p->drawRoundedRect(button, 18, 18);
    }
    p->setFont(kUnblockFormat.font(option.font));
    p->setPen(kUnblockFormat.color(view));
    p->drawText(button, Qt::AlignCenter, unblock);
    return button;
}

// Name, status, reason and who blocked when, one line each between the sign and the button.
void paintBanTexts(QPainter* p, const QStyleOptionViewItem& option, const BanRowTexts& row, const QRect& r,
                   const QRect& button, bool rtl)
{
    const QPalette& pal = option.palette;
    const int start = kEdge + kAvatar + 16;
    // The 16 is the button's 8-pixel margin plus an 8-pixel gap before it. A 400-pixel row with a
    // 100-pixel button leaves 400 - 72 - 100 - 16 = 212 for the text.
    const int width = r.width() - start - button.width() - 16;
    const int left = rtl ? button.right() + 8 : r.left() + start;
    const Qt::LayoutDirection interface = rtl ? Qt::RightToLeft : Qt::LeftToRight;
    int y = r.top() + 10;
    // Draws one line, shortened with an ellipsis to the free width, and moves y below it. The
    // calls must therefore follow the order on screen, and absent lines are skipped by the callers
    // so that they take no height.
    auto line = [&](const QString& text, const QFont& font, const QColor& color) {
        const QFontMetrics m(font);
        p->setFont(font);
        p->setPen(color);
        drawContentText(*p, QRect(left, y, width, m.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        m.elidedText(text, Qt::ElideRight, width), interface);
        y += m.height();
    };
    line(row.displayName, kNameFormat.font(option.font), pal.color(QPalette::Text));
    y += 4;
    line(row.statusLine, kStatusFormat.font(option.font),
         row.status == BanRowTexts::Status::permanent ? AppColors::failure : kOrange);
    if (!row.reasonLine.isEmpty())
        line(row.reasonLine, kReasonFormat.font(option.font), pal.color(QPalette::Text));
    if (!row.byLine.isEmpty()) {
        y += 2;
        QColor dim = pal.color(QPalette::Text);
        dim.setAlphaF(0.5);
        line(row.byLine, kByFormat.font(option.font), dim);
    }
}

}  // namespace

// Saves and restores the painter because the view goes on using it for other rows. The sign comes
// first, as it switches off the pen the button's tint relies on, and the button comes before the
// texts, which need its box to know their width.
void BanRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const BanRowTexts& row = m_model->rows.at(index.row());
    const QWidget* view = option.widget;
    const bool rtl = option.direction == Qt::RightToLeft;
    const QPalette& pal = option.palette;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Leaves the last pixel row to the hairline; ChatBansPage::unblockRect trims the same pixel,
    // which keeps the drawn button and its click area together.
    const QRect r = option.rect.adjusted(0, 0, 0, -1);
    if ((option.state & QStyle::State_HasFocus) && view && view->hasFocus()) {
        QColor focus = pal.color(QPalette::Highlight);
        focus.setAlpha(40);
        p->fillRect(r, focus);
    }
    QRect circle(rtl ? r.right() - kEdge - kAvatar + 1 : r.left() + kEdge, r.center().y() - kAvatar / 2, kAvatar,
                 kAvatar);
    paintBlockedSign(p, circle, rtl, view ? view->devicePixelRatioF() : 1.0);
    const QRect button = paintUnblockButton(p, option, r, rtl);
    paintBanTexts(p, option, row, r, button, rtl);
    // The hairline under the row.
    QColor divider = pal.color(QPalette::Text);
    divider.setAlpha(30);
    p->setPen(Qt::NoPen);
    p->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), divider);
    p->restore();
}

}  // namespace zelmo
