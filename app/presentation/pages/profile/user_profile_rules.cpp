/*
 * Works out the values that another user's profile page displays, as functions of their arguments
 * alone: no state is kept and no call has to come before another. An empty optional has a defined
 * result throughout, such as the grey colour, the username or the unfiltered list.
 */
#include "presentation/pages/profile/user_profile_rules.h"

#include "core/theme/tokens.h"
#include "domain/entities/chat.h"
#include "domain/entities/point.h"
#include "texts/l10n/app_localizations.h"

namespace zelmo::UserProfileRules {

QColor avatarColor(const std::optional<QString>& text)
{
    if (!text)
        return AppColors::blueGrey500;
    QString digits = *text;
    if (const qsizetype hash = digits.indexOf(QLatin1Char('#')); hash >= 0)
        digits.remove(hash, 1);
    bool ok = false;
    // "#2196F3" becomes FF2196F3, which is opaque. With eight digits, "802196F3" becomes
    // FF802196F3, and the mask below drops the added FF again, so the text's own alpha of 80
    // counts.
    const qulonglong value = QString(QStringLiteral("FF") + digits).toULongLong(&ok, 16);
    // Signs, blanks and more than 16 digits are no hexadecimal number here.
    if (!ok || digits.contains(QLatin1Char('+')) || digits.contains(QLatin1Char('-')) ||
        digits.contains(QLatin1Char(' ')))
        return AppColors::blueGrey500;
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

QString displayName(const std::optional<QString>& name, const QString& username)
{
    return name && !name->isEmpty() ? *name : username;
}

QString shortChatName(const std::optional<QString>& chatName, const AppLocalizations& l10n)
{
    QString name = chatName.value_or(l10n.thisChat());
    if (name.size() <= 14)
        return name;
    qsizetype cut = 12;
    // The last unit kept must not be a high surrogate without its partner. A name of 15 units thus
    // becomes 13 with the ellipsis, or 12 in that case.
    if (name.at(cut - 1).isHighSurrogate())
        --cut;
    return name.left(cut) + QStringLiteral("…");
}

QStringList collectTags(const QList<Point>& points)
{
    QStringList tags;
    for (const Point& p : points) {
        for (const QString& tag : p.tags()) {
            // A search through the list keeps the order of first meeting, which a hash set would
            // lose.
            if (!tags.contains(tag))
                tags << tag;
        }
    }
    return tags;
}

QList<Point> pointsWithTag(const QList<Point>& points, const std::optional<QString>& tag)
{
    if (!tag)
        return points;
    QList<Point> out;
    for (const Point& p : points) {
        if (p.tags().contains(*tag))
            out << p;
    }
    return out;
}

ChatRowAction chatRowAction(const Chat& chat, const std::optional<QString>& fromChatId)
{
    const QString id = QString::number(chat.id());
    ChatRowAction action;
    action.reference = chat.username().value_or(id);
    // The opener may have used either form. For a chat with username "news" and id 42, both "news"
    // and "42" go back.
    action.goesBack = fromChatId && (*fromChatId == action.reference || *fromChatId == id);
    return action;
}

}  // namespace zelmo::UserProfileRules
