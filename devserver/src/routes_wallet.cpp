// Wallet and top-ups, notifications, push tokens, and the universal search.
#include "backend.h"

#include <algorithm>

namespace zelmo::devserver {

namespace {

// Serves the wallet, the notifications, the push token and the search over chats, users and
// points. A top-up takes two steps: the init route records a pending payment under an invoice
// number, and completePayment later consumes that record and credits the coins. Notifications live
// in one list per user, and the routes for a single notification share one lookup that searches
// just the caller's list. The search caps each of its three result lists separately with the
// constant below.
constexpr int kSearchLimit = 5;

}  // namespace

// Consumes a pending payment. An invoice that was never issued and one already completed look the
// same here, and both get the 404 page. If the account is gone by now, the payment is still
// removed and the success page shown, but nothing is credited.
Reply Backend::completePayment(qint64 invoice)
{
    auto it = payments.find(invoice);
    if (it == payments.end())
        return Reply{404, "<html><body>Unknown or finished payment</body></html>", "text/html; charset=utf-8"};
    // Copies the pair out, since the erase on the next line destroys the entry it came from.
    // Erasing before crediting means a repeated call for the same invoice finds nothing and can't
    // add the coins twice.
    const auto [userId, coins] = it->second;
    payments.erase(it);
    if (findAccount(userId))
        addTransaction(userId, coins, rules::Transaction::topUp, QStringLiteral("Top-up"), invoice);
    return Reply{200, "<html><body>Payment complete. You can return to Zelmo.</body></html>",
                 "text/html; charset=utf-8"};
}

void Backend::registerWalletRoutes()
{
    route("GET", "/wallet", [this](Request& r) {
        const Account& a = account(r.userId);
        return ok(Json{{"user_id", r.userId}, {"balance", a.balance}, {"updated_at", a.walletUpdatedAt.toStdString()}});
    });

    route("GET", "/wallet/transactions", [this](Request& r) {
        bool okYear = false, okMonth = false;
        const int year = r.queryValue(QStringLiteral("year")).toInt(&okYear);
        const int month = r.queryValue(QStringLiteral("month")).toInt(&okMonth);
        // toInt reports failure for empty or non-numeric text, so a missing value is refused here
        // as well. The year has no range check; one without transactions gives an empty list.
        if (!okYear || !okMonth || month < 1 || month > 12)
            fail(400, QStringLiteral("year and month are required; month is 1 to 12"));
        Json list = Json::array();
        // Walks from the last stored transaction to the first, and the answer keeps that order.
        for (auto it = transactions.rbegin(); it != transactions.rend(); ++it) {
            if ((*it)["user_id"] != Json(r.userId))
                continue;
            // The month is read from the timestamp as written, without converting to local time:
            // "2024-03-31T23:30:00.000Z" counts as March everywhere. Text that doesn't parse gives
            // an invalid date whose month is 0, which can't match because month is at least 1.
            const QDate d = QDateTime::fromString(QString::fromStdString((*it)["timestamp"]), Qt::ISODateWithMs).date();
            if (d.year() == year && d.month() == month)
                list.push_back(*it);
        }
        return ok(list);
    });

    // Only opens a payment; the balance does not change until completePayment runs with the
    // invoice returned here.
    route("POST", "/wallet/robokassa/init", [this](Request& r) {
        const Json body = r.json();
        const qint64 coins = integer(body, "coins");
        if (coins < 1 || coins > 100000)
            fail(400, QStringLiteral("coins must be between 1 and 100000"));
        if (!account(r.userId).user.value("email_verified", false))
            fail(403, QStringLiteral("email_not_verified"));
        // Invoice numbers are the counter shifted up by 10000, so a counter value of 3 gives
        // invoice 10003. The shifted number is the key in payments, the value in the URL and the
        // invoice_id answered.
        const qint64 invoice = nextId("invoice") + 10000;
        payments[invoice] = {r.userId, coins};
        return ok(Json{
            {"payment_url", QStringLiteral("%1/pay/robokassa?invoice=%2").arg(r.origin).arg(invoice).toStdString()},
            {"invoice_id", invoice}});
    });

    // ---- notifications (stored oldest first, answered newest first)
    auto findNotification = [this](qint64 userId, qint64 id) {
        auto& list = notifications[userId];
        auto it = std::find_if(list.begin(), list.end(), [&](const Json& n) { return n["id"] == Json(id); });
        if (it == list.end())
            fail(404, QStringLiteral("Notification not found"));
        return it;
    };

    route("GET", "/notifications", [this](Request& r) {
        std::vector<Json> mine(notifications[r.userId].rbegin(), notifications[r.userId].rend());
        // The copy is already reversed, and a stable sort keeps that order for equal timestamps:
        // of two notifications with the same created_at, the one stored later comes first. The
        // timestamps are compared as text, which relies on them sharing one format.
        std::stable_sort(mine.begin(), mine.end(), [](const Json& a, const Json& b) {
            return a.value("created_at", "") > b.value("created_at", "");
        });
        return ok(Json(mine));
    });

    route("GET", "/notifications/unread-count", [this](Request& r) {
        qint64 count = 0;
        for (const Json& n : notifications[r.userId])
            count += n.value("is_read", false) ? 0 : 1;
        return ok(Json{{"count", count}});
    });

    route("PUT", "/notifications/read", [this](Request& r) {
        for (Json& n : notifications[r.userId])
            n["is_read"] = true;
        return done();
    });

    // Captures the lookup by value, because the local lambda is gone once registration returns
    // while this handler lives on.
    route("PUT", "/notifications/:id/read", [findNotification](Request& r) {
        (*findNotification(r.userId, r.idParam(0)))["is_read"] = true;
        return done();
    });

    route("DELETE", "/notifications", [this](Request& r) {
        notifications[r.userId].clear();
        return done();
    });

    route("DELETE", "/notifications/:id", [this, findNotification](Request& r) {
        // The iterator comes from the same list that erase is called on, as erase requires. An
        // unknown id leaves through fail before anything is removed.
        notifications[r.userId].erase(findNotification(r.userId, r.idParam(0)));
        return done();
    });

    route("POST", "/push/token", [this](Request& r) {
        const Json body = r.json();
        const QString token = text(body, "token");
        text(body, "platform");
        if (token.isEmpty() || token.size() > 4096)
            fail(400, QStringLiteral("Invalid token"));
        // One token is kept per user, so registering another replaces the earlier one.
        pushTokens[r.userId] = token;
        return done();
    });

    // The search answers without "data" and with or without a token.
    route(
        "GET", "/search",
        [this](Request& r) {
            const QString q = r.queryValue(QStringLiteral("q")).trimmed();
            Json chatsOut = Json::array(), usersOut = Json::array(), pointsOut = Json::array();
            // Values that are not strings, such as a null username, never match.
            auto matches = [&](const Json& v) {
                return v.is_string() && QString::fromStdString(v.get<std::string>()).contains(q, Qt::CaseInsensitive);
            };
            // A blank query would match every string, so it skips the loops and answers three
            // empty lists.
            if (!q.isEmpty()) {
                for (const auto& [id, c] : chats)
                    if (c.base.value("type", 0) != 4 && (matches(c.base["name"]) || matches(c.base["username"])) &&
                        chatsOut.size() < kSearchLimit)
                        chatsOut.push_back(Json{{"id", id},
                                                {"name", c.base["name"]},
                                                {"username", c.base["username"]},
                                                {"type", c.base["type"]},
                                                {"avatar_url", nullptr},
                                                {"icon", c.base["icon"]},
                                                {"color", c.base["color"]}});
                for (const auto& [id, a] : accounts)
                    if ((matches(a.user["name"]) || matches(a.user["username"])) && usersOut.size() < kSearchLimit)
                        usersOut.push_back(Json{{"id", id},
                                                {"username", a.user["username"]},
                                                {"name", a.user["name"]},
                                                {"avatar_url", a.user["avatar_url"]},
                                                {"reputation_score", a.user["reputation_score"]}});
                for (const auto& [id, p] : points)
                    if ((matches(p["name"]) || matches(p["username"]) || matches(p["description"])) &&
                        pointsOut.size() < kSearchLimit)
                        pointsOut.push_back(Json{{"id", id},
                                                 {"name", p["name"]},
                                                 {"description", p["description"]},
                                                 {"username", p["username"]},
                                                 {"lat", p["latitude"]},
                                                 {"lon", p["longitude"]},
                                                 {"avatar_url", nullptr}});
            }
            return raw(Json{{"chats", chatsOut}, {"users", usersOut}, {"points", pointsOut}});
        },
        false);
}

}  // namespace zelmo::devserver
