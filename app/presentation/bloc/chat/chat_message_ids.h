#pragma once

#include "domain/entities/message.h"

#include <QList>
#include <QSet>
#include <QString>

// What the chat bloc's list handlers and its send handlers both tell messages apart by.

namespace zelmo {

inline bool isLocalId(const QString& id)
{
    return id.startsWith(QLatin1String("local-"));
}

// The user's copy that the server does not have yet: sending, or failed (unconfirmed included).
inline bool isUnsent(const Message& m)
{
    return isLocalId(m.id()) && m.status() != MessageStatus::sent;
}

// The list's order, newest first: the unsent copies together at the newest end (however old, so
// they stay in view with their state until sent; the store's newest page lists them the same
// way), in their send order, then the rest by time.
inline bool listsBefore(const Message& a, const Message& b)
{
    if (isUnsent(a) != isUnsent(b))
        return isUnsent(a);
    return a.isNewerThan(b);
}

inline QSet<QString> idsOf(const QList<Message>& list)
{
    QSet<QString> ids;
    ids.reserve(list.size());
    for (const Message& m : list)
        ids.insert(m.id());
    return ids;
}

}  // namespace zelmo
