#pragma once

#include <QLatin1StringView>
#include <QStringView>

#include <span>

namespace zelmo::intl {

// What every catalogue must agree on for one message name.
struct MessageInfo {
    QLatin1StringView name;
    int arity = 0;        // number of arguments of its template (0: a fixed text)
    bool plural = false;  // an entry of plural forms over one count
    bool hasAccessor = true;
};

// The 675 names of message_set.def, in catalogue order.
std::span<const MessageInfo> messageSet();
const MessageInfo* findMessageInfo(QStringView name);

// The project's own texts of extra_message_set.def (English and Russian only), in file order.
std::span<const MessageInfo> extraMessageSet();
const MessageInfo* findExtraMessageInfo(QStringView name);

}  // namespace zelmo::intl
