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

inline QSet<QString> idsOf(const QList<Message>& list)
{
    QSet<QString> ids;
    ids.reserve(list.size());
    for (const Message& m : list)
        ids.insert(m.id());
    return ids;
}

}  // namespace zelmo
