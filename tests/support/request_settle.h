#pragma once
// Waiting for the client's requests to be answered, instead of waiting a while.

#include "data/datasources/http_client.h"
#include "support/event_loop.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace zelmo::test {

// Whether a request of the client's network manager still waits for its answer.
inline bool requestRunning()
{
    for (const QNetworkReply* reply :
         HttpClient::networkManager()->findChildren<QNetworkReply*>(QString(), Qt::FindDirectChildrenOnly))
        if (reply->isRunning())
            return true;
    return false;
}

// Runs the event loop until every request the client started has its answer and what the answers
// started has settled, requests they started included. False when that takes longer than the timeout.
inline bool settleRequests(int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (!waitUntil([] { return !requestRunning(); }, int(deadline.remainingTime())))
            return false;
        drainEvents();
    } while (requestRunning());
    return true;
}

}  // namespace zelmo::test
