/*
 * Defines the logging categories; QtInfoMsg keeps debug output of lcStartup silent until a logging
 * rule enables it.
 */
#include "core/errors/log_categories.h"

namespace zelmo {

Q_LOGGING_CATEGORY(lcShell, "zelmo.shell")
Q_LOGGING_CATEGORY(lcChats, "zelmo.chats")
Q_LOGGING_CATEGORY(lcMap, "zelmo.map")
Q_LOGGING_CATEGORY(lcAccount, "zelmo.account")
Q_LOGGING_CATEGORY(lcData, "zelmo.data")
Q_LOGGING_CATEGORY(lcStartup, "zelmo.startup", QtInfoMsg)

}  // namespace zelmo
