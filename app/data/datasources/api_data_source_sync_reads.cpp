// The wallet and favourite-point reads the sync falls back to when the catch-up request fails.
#include "data/datasources/api_support.h"

namespace zelmo {

using namespace api;

QCoro::Task<Wallet> ApiDataSource::getUserWallet()
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/wallet")));
    co_return Wallet::fromJson(answer::requireObject(answer::dataOrBody(r.data)));
}

QCoro::Task<QList<Point>> ApiDataSource::getFavoritePoints()
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/points/favorites")));
    co_return answer::readEach<Point>(answer::bodyOrDataList(r.data), &Point::fromJson);
}

}  // namespace zelmo
