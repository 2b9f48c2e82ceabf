/*
 * Turns a notification into what its row shows and what a tap on it opens. Look, title, body and
 * target each come from a switch over the type, so a new type needs a case in all four or it gets
 * the neutral result after the switch. Opening goes from type to target to route, and a missing id
 * ends it quietly. An absorbed chat first passes through a confirm callback, which
 * absorbedChatDialog can supply, and navigation goes on from its OK button.
 */
#include "presentation/pages/notifications/notification_rules.h"

#include "core/async/detached.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"
#include "core/theme/material_icons.h"
#include "core/theme/tokens.h"
#include "core/utils/text_direction.h"
#include "core/utils/text_rules.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace zelmo {

namespace {

using T = NotificationType;

}  // namespace

NotificationLook notificationLook(NotificationType type)
{
    switch (type) {
    case T::squareAttack: return {MaterialIcons::gpsFixed, AppColors::failure};
    case T::squareCaptured: return {MaterialIcons::flag, AppColors::success};
    case T::squareLost: return {MaterialIcons::outlinedFlag, AppColors::warning};
    case T::squareDefended: return {MaterialIcons::shield, AppColors::teal500};
    case T::checkinAtPoint:
    case T::dailyCheckinCount: return {MaterialIcons::locationOn, AppColors::seed};
    case T::pointExpiringWeek:
    case T::pointExpiringDay:
    case T::pointExpiringToday: return {MaterialIcons::timer, AppColors::warning};
    case T::vantleInviteReward:
    case T::commissionEarned: return {MaterialIcons::monetizationOn, AppColors::amber500};
    case T::replyInChat: return {MaterialIcons::reply, AppColors::seed};
    case T::reputationIncreased:
    case T::reputationCanPoints: return {MaterialIcons::trendingUp, AppColors::success};
    case T::reputationCannotSend: return {MaterialIcons::trendingDown, AppColors::failure};
    case T::tempBanned:
    case T::permBanned: return {MaterialIcons::block, AppColors::failure};
    case T::messageReported: return {MaterialIcons::report, AppColors::deepOrange};
    case T::reportConfirmed: return {MaterialIcons::verified, AppColors::success};
    case T::chatAbsorbed: return {MaterialIcons::outlinedFlag, AppColors::failure};
    case T::unknown: break;
    }
    return {MaterialIcons::notificationsNone, AppColors::grey};
}

// The type alone decides the title; names, amounts and dates go into the body. An unknown type
// still gets a general title.
QString notificationTitle(const AppLocalizations& l, const AppNotification& n)
{
    switch (n.type()) {
    case T::squareAttack: return l.notifSquareAttack();
    case T::squareCaptured: return l.notifSquareCaptured();
    case T::squareLost: return l.notifSquareLost();
    case T::squareDefended: return l.notifSquareDefended();
    case T::checkinAtPoint: return l.notifCheckinAtPoint();
    case T::dailyCheckinCount: return l.notifDailyCheckinCount();
    case T::pointExpiringWeek: return l.notifPointExpiringWeek();
    case T::pointExpiringDay: return l.notifPointExpiringDay();
    case T::pointExpiringToday: return l.notifPointExpiringToday();
    case T::vantleInviteReward: return l.notifVantleInviteReward();
    case T::commissionEarned: return l.notifCommissionEarned();
    case T::replyInChat: return l.notifReplyInChat();
    case T::reputationIncreased: return l.notifReputationIncreased();
    case T::reputationCanPoints: return l.notifReputationCanPoints();
    case T::reputationCannotSend: return l.notifReputationCannotSend();
    case T::tempBanned: return l.notifTempBanned();
    case T::permBanned: return l.notifPermBanned();
    case T::messageReported: return l.notifMessageReported();
    case T::reportConfirmed: return l.notifReportConfirmed();
    case T::chatAbsorbed: return l.notifChatAbsorbed();
    case T::unknown: break;
    }
    return l.notifDefault();
}

// Prepares every argument first, then lets the type pick the sentence. Missing fields don't stop
// the text: a chat or actor becomes the localized unknown name, a point an empty string and a
// number 0.
QString notificationBody(const AppLocalizations& l, const AppNotification& n)
{
    // The names keep their own direction and leave the sentence's to its words.
    const auto name = [](const std::optional<QString>& value, const QString& fallback) {
        return value ? isolatedText(*value) : fallback;
    };
    const QString chat = name(n.chatName(), l.unknownChat());
    const QString point = name(n.pointName(), QString());
    const QString actor = name(n.actorName(), l.unknownActor());
    const qint64 amount = n.amount().value_or(0);
    const qint64 count = n.count().value_or(0);
    const qint64 score = n.reputationScore().value_or(0);
    QString banEnd;
    // Without an end time banEnd stays empty and goes into the sentence like that. A ban until 5
    // March 2031, 9:07 local time, gives "05.03.2031 09:07".
    if (const auto& until = n.banUntil()) {
        const DateTime t = until->toLocal();
        banEnd = QStringLiteral("%1.%2.%3 %4:%5")
                     .arg(twoDigits(t.day()), twoDigits(t.month()))
                     .arg(t.year(), 4, 10, QLatin1Char('0'))
                     .arg(twoDigits(t.hour()), twoDigits(t.minute()));
    }
    switch (n.type()) {
    case T::squareAttack: return l.notifBodySquareAttack(actor, chat);
    case T::squareCaptured: return l.notifBodySquareCaptured(chat);
    case T::squareLost: return l.notifBodySquareLost(chat);
    case T::squareDefended: return l.notifBodySquareDefended(actor, chat);
    case T::checkinAtPoint: return l.notifBodyCheckinAtPoint(actor, point);
    case T::dailyCheckinCount: return l.notifBodyDailyCheckinCount(count, point);
    case T::pointExpiringWeek: return l.notifBodyPointExpiringWeek(point);
    case T::pointExpiringDay: return l.notifBodyPointExpiringDay(point);
    case T::pointExpiringToday: return l.notifBodyPointExpiringToday(point);
    case T::vantleInviteReward: return l.notifBodyVantleInviteReward(amount, chat);
    case T::commissionEarned: return l.notifBodyCommissionEarned(amount, point);
    case T::replyInChat: return l.notifBodyReplyInChat(actor, chat);
    case T::reputationIncreased: return l.notifBodyReputationIncreased(score, chat);
    case T::reputationCanPoints: return l.notifBodyReputationCanPoints(chat);
    case T::reputationCannotSend: return l.notifBodyReputationCannotSend(chat);
    case T::tempBanned: return l.notifBodyTempBanned(chat, banEnd);
    case T::permBanned: return l.notifBodyPermBanned(chat);
    case T::messageReported: return l.notifBodyMessageReported(chat);
    case T::reportConfirmed: return l.notifBodyReportConfirmed(chat);
    case T::chatAbsorbed: return l.notifBodyChatAbsorbed(chat, name(n.newChatName(), QString()));
    case T::unknown: break;
    }
    // An unknown type has a title but no body; the tile layout still reserves one line for the
    // empty text.
    return QString();
}

// Both times are made local before they are compared, because the day change between the forms is
// the user's midnight. A createdAt later than now gives a negative elapsed, which passes both
// limits, so it is shown without the year.
QString formatNotificationDate(const DateTime& createdAt, const DateTime& now)
{
    const DateTime local = createdAt.toLocal();
    const DateTime current = now.toLocal();
    constexpr qint64 kHourUs = 3'600'000'000LL;
    const qint64 elapsed = current.differenceMicroseconds(local);
    QString time = twoDigits(local.hour()) + QLatin1Char(':') + twoDigits(local.minute());
    // Both tests are needed. At 00:10 a notification from 23:30 is 40 minutes old but from another
    // day, so it gets its date; the 24 hour limit keeps the same day number of an earlier month
    // from passing as today.
    if (elapsed < 24 * kHourUs && local.day() == current.day())
        return time;
    // Integer division counts whole days: 6 days and 23 hours gives 6 and keeps the time, exactly
    // 7 days gives 7 and falls to the form with the year.
    if (elapsed / (24 * kHourUs) < 7)
        return twoDigits(local.day()) + QLatin1Char('.') + twoDigits(local.month()) + QLatin1Char(' ') + time;
    return twoDigits(local.day()) + QLatin1Char('.') + twoDigits(local.month()) + QLatin1Char('.') +
           QStringLiteral("%1").arg(local.year(), 4, 10, QLatin1Char('0'));
}

// The groups differ from those of the look: a commission shares the invite reward's icon but opens
// a point, not the wallet. The target also fixes which id openNotificationTarget needs from the
// notification.
NotificationTarget notificationTarget(NotificationType type)
{
    switch (type) {
    case T::squareAttack:
    case T::squareCaptured:
    case T::squareLost:
    case T::squareDefended: return NotificationTarget::chatTerritory;
    case T::checkinAtPoint:
    case T::dailyCheckinCount:
    case T::pointExpiringWeek:
    case T::pointExpiringDay:
    case T::pointExpiringToday:
    case T::commissionEarned: return NotificationTarget::point;
    case T::vantleInviteReward: return NotificationTarget::wallet;
    case T::replyInChat:
    case T::messageReported: return NotificationTarget::chatAtMessage;
    case T::reputationIncreased:
    case T::reputationCanPoints:
    case T::reputationCannotSend:
    case T::tempBanned:
    case T::permBanned:
    case T::reportConfirmed: return NotificationTarget::chatInfo;
    case T::chatAbsorbed: return NotificationTarget::absorbedChat;
    case T::unknown: break;
    }
    return NotificationTarget::none;
}

namespace {

// The page on top of the right pane when wide, else pushed.
void openNotificationPage(AppNavigator& nav, Destination to)
{
    // The label is built first, since openOver takes over the destination and its pageId can't be
    // relied on afterwards.
    const QString what = QStringLiteral("open ") + to.pageId;
    detached(nav.openOver(std::move(to)), what);
}

ChatScreenArguments notificationChat(QString chatId, std::optional<QString> messageId = std::nullopt)
{
    ChatScreenArguments chat;
    chat.chatId = std::move(chatId);
    chat.messageId = std::move(messageId);
    return chat;
}

}  // namespace

// Opens the target only when the id it needs is there; the wallet needs none. nav is shared
// because the absorbed chat's callback keeps a copy and may run after this call returned. confirm
// must hold a callable for that target, since calling an empty std::function throws.
void openNotificationTarget(std::shared_ptr<AppNavigator> nav, const ConfirmAbsorbed& confirm, const AppNotification& n)
{
    // Chat ids are numbers in the notification but text in the routes: 42 becomes "42", and a
    // missing id stays missing.
    const auto idText = [](const std::optional<qint64>& id) {
        return id ? std::optional<QString>(QString::number(*id)) : std::nullopt;
    };
    const std::optional<QString> chatId = idText(n.chatId());
    switch (notificationTarget(n.type())) {
    case NotificationTarget::chatTerritory:
        if (chatId)
            openNotificationPage(*nav, routes::chatMap(*chatId));
        return;
    case NotificationTarget::point:
        if (n.pointId())
            openNotificationPage(*nav, routes::pointDetails(*n.pointId()));
        return;
    case NotificationTarget::wallet:
        // Always the route, also on wide windows.
        detached(nav->pushTo(routes::wallet()), QStringLiteral("push wallet"));
        return;
    case NotificationTarget::chatAtMessage:
        if (chatId)
            openNotificationPage(*nav, routes::chat(notificationChat(*chatId, n.messageId())));
        return;
    case NotificationTarget::chatInfo:
        if (chatId)
            openNotificationPage(*nav, routes::chatInfo(*chatId));
        return;
    case NotificationTarget::absorbedChat: {
        const auto newChatId = idText(n.newChatId());
        if (!newChatId)
            return;
        const QString& target = *newChatId;
        // The names are passed raw, without the isolation the body applies, and a missing one as
        // an empty string. The lambda copies the string that target refers to, so it stays valid
        // after newChatId is gone.
        confirm(n.chatName().value_or(QString()), n.newChatName().value_or(QString()),
                [nav, target] { openNotificationPage(*nav, routes::chat(notificationChat(target))); });
        return;
    }
    case NotificationTarget::none: return;
    }
}

// The returned function can outlive the page: the QPointer turns null when the widget is
// destroyed, and a call then does nothing, so onOk isn't run either.
ConfirmAbsorbed absorbedChatDialog(QWidget* page, PageContext context)
{
    QPointer<QWidget> alive(page);
    return [alive, context](const QString& oldName, const QString& newName, std::function<void()> onOk) {
        OverlayHost* host = alive ? context.overlay(alive) : nullptr;
        if (!host)
            return;
        const AppLocalizations l10n = AppLocalizations::current();
        auto* dialog =
            new AlertDialogContent(l10n.chatAbsorbedDialogTitle(), l10n.chatAbsorbedDialogBody(oldName, newName));
        dialog->setObjectName(QStringLiteral("chatAbsorbedDialog"));
        // Chat names are the server's text.
        if (auto* text = dialog->findChild<QLabel*>(QStringLiteral("dialogText")))
            text->setTextFormat(Qt::PlainText);
        // onOk moves into this action, so it runs from this button. The close comes first, before
        // onOk opens the next page.
        dialog->addAction(l10n.ok(), false, [dialog, onOk = std::move(onOk)] {
            OverlayHost::close(dialog);
            onOk();
        });
        detached(host->showDialog(dialog), QStringLiteral("chat absorbed dialog"));
    };
}

}  // namespace zelmo
