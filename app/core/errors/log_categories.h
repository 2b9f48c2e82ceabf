#pragma once

#include <QLoggingCategory>

namespace zelmo {

// One logging category per area, for failures that are not shown to the user.
Q_DECLARE_LOGGING_CATEGORY(lcShell)    // start-up, navigation, update, shared widgets
Q_DECLARE_LOGGING_CATEGORY(lcChats)    // chat list, chat screen, chat info and moderation
Q_DECLARE_LOGGING_CATEGORY(lcMap)      // map, points, events, territory
Q_DECLARE_LOGGING_CATEGORY(lcAccount)  // sign-in, profile, wallet, settings, notifications
Q_DECLARE_LOGGING_CATEGORY(lcData)     // store, sync, REST and socket
Q_DECLARE_LOGGING_CATEGORY(lcStartup)  // start-up milestones, for measuring; debug only, off by default

}  // namespace zelmo
