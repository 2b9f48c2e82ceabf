// The client and the stand-in server agree: every paid action costs what the client's screen or
// rule states (the wallet before and after), and a tap inside a drawn square selects that square
// on both sides.
#include "core/intl/locale_id.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "domain/entities/geo_point.h"
#include "game_rules.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/territory/territory_management_bloc.h"
#include "presentation/pages/chat_creation/chat_create_rules.h"
#include "presentation/pages/map/checkin_dialog.h"
#include "presentation/pages/map/map_rules.h"
#include "presentation/pages/point_edit/point_form_rules.h"
#include "presentation/pages/territory/territory_rules.h"
#include "support/await_task.h"
#include "support/stand_in_server.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using namespace zelmo;
using test::awaitTask;

namespace {

// The amount a text of the client names ("Cost: 1 Vantle", "Changing costs 2 vantles").
qint64 amountIn(const QString& text)
{
    // Takes the first run of digits, so "Changing costs 2 vantles" gives 2. A text with another
    // number ahead of the price would give that number. Without digits a failure is recorded and
    // the result is 0.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+)")).match(text);
    EXPECT_TRUE(m.hasMatch()) << text.toStdString();
    return m.captured(1).toLongLong();
}

// An English text of the catalogue that no screen reads through an accessor.
QString catalogueText(const char* name)
{
    // Read from the source tree, so the test needs the sources at the path they were built from.
    QFile f(QStringLiteral(ZELMO_SOURCE_DIR "/app/texts/intl/messages_en.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const Json catalogue = Json::parse(bytes.constBegin(), bytes.constEnd());
    // `at` throws for a key the catalogue does not have, so a renamed text fails the test instead
    // of giving an empty price.
    return QString::fromStdString(catalogue.at(name).get<std::string>());
}

class PricesAndGridTest : public test::StandInServerTest {
protected:
    // The base class is constructed before these members, so `platform` can already be used in the
    // initialiser.
    std::shared_ptr<ApiDataSource> api = std::make_shared<ApiDataSource>(HttpClient::create(), platform.api());
    AppLocalizations l10n = AppLocalizations::load(LocaleId(QStringLiteral("en")));

    // What the action took from the user's wallet.
    qint64 charged(qint64 user, const std::function<void()>& action)
    {
        // Signs the user in and leaves them signed in, which later calls in a test may build on.
        // The result is positive for money spent: a wallet going from 10 to 8 gives 2, and a gain
        // would be negative.
        signIn(user);
        const qint64 before = server.balanceOf(user);
        action();
        return before - server.balanceOf(user);
    }

    QList<TerritorySquare> territory(const QString& chat)
    {
        const TerritoryData data = awaitTask(api->getTerritoryData(chat));
        // Joins own and neighbouring squares through the client's own merge, so the tests pick
        // from the list the client's rules produce.
        return mergeTerritorySquares(data.squares, data.adjacentSquares);
    }
    // The square the server's availability check puts in the middle of its answer for a tap.
    SquareInfo serverSquareAt(const LatLng& tap)
    {
        // The answer is a block of three by three squares, so index 4 is the middle one.
        // `value(4)` gives an empty square for a shorter list, where indexing would go out of
        // bounds.
        const QList<SquareInfo> squares = awaitTask(api->checkSquareAvailability(tap.latitude, tap.longitude));
        EXPECT_EQ(squares.size(), 9);
        return squares.value(4);
    }
    static void expectCorners(const SquareInfo& square, const QVector<LatLng>& cell)
    {
        // Corners are compared in order, not as a set, so a different starting corner or direction
        // fails too. The size check must be fatal, because the loop indexes both lists.
        ASSERT_EQ(square.vertices.size(), cell.size());
        for (qsizetype i = 0; i < cell.size(); ++i) {
            EXPECT_NEAR(square.vertices[i].latitude, cell[i].latitude, 1e-9);
            EXPECT_NEAR(square.vertices[i].longitude, cell[i].longitude, 1e-9);
        }
    }
    static TerritorySquare first(const QList<TerritorySquare>& squares,
                                 const std::function<bool(const TerritorySquare&)>& pick)
    {
        for (const TerritorySquare& s : squares)
            if (pick(s))
                return s;
        // A fatal assertion is not possible in a function that returns a value. The failure is
        // recorded and the test goes on with an empty square.
        ADD_FAILURE() << "no such square";
        return {};
    }
};

}  // namespace

TEST_F(PricesAndGridTest, TerritoryActionsChargeWhatTheTerritoryPageShows)
{
    signIn(1);
    // This list is read once, before any action, and the expected prices are worked out from it.
    // It keeps the levels the squares had before they were changed.
    const auto squares = territory(QStringLiteral("oldtown"));
    const TerritorySquare free = first(squares, [](const TerritorySquare& s) { return s.canAdd(); });
    EXPECT_EQ(addSquareCost(), amountIn(l10n.addSquareCost()));
    EXPECT_EQ(
        charged(1, [&] { awaitTask(api->addSquare(QStringLiteral("oldtown"), free.latitude(), free.longitude())); }),
        addSquareCost());

    // Square 1 stands at level 2: the upgrade shows 2.
    const TerritorySquare own = first(squares, [](const TerritorySquare& s) { return s.isOwned() && s.level() == 2; });
    EXPECT_EQ(charged(1, [&] { awaitTask(api->upgradeSquare(QStringLiteral("oldtown"), *own.id())); }),
              upgradeCost(own));
    // Fixes the number itself, so that rule and server cannot drift together to another price
    // unnoticed.
    EXPECT_EQ(upgradeCost(own), 2);

    // Riverside's square on the border: the attack shows its level plus one and holds that much.
    const TerritorySquare enemy = first(squares, [](const TerritorySquare& s) { return s.isAttackable(); });
    EXPECT_EQ(enemy.chatName(), QStringLiteral("Riverside"));
    EXPECT_EQ(charged(1, [&] { awaitTask(api->attackSquare(QStringLiteral("oldtown"), *enemy.id())); }),
              attackCost(enemy));
    // Fetched anew, since the first list dates from before the attack. The square is found again
    // by its id and not by its place in the list.
    const TerritorySquare attacked =
        first(territory(QStringLiteral("oldtown")), [&](const TerritorySquare& s) { return s.id() == enemy.id(); });
    EXPECT_TRUE(attacked.isUnderAttack());
    EXPECT_TRUE(attacked.activeAttackExpiresAt().has_value());
    EXPECT_TRUE(territoryActions(attacked).empty()) << "a running attack offers nothing more";
}

TEST_F(PricesAndGridTest, ChatCheckinAndUsernameChargeWhatTheirTextsSay)
{
    EXPECT_EQ(charged(3,
                      [&] {
                          awaitTask(api->createChat(QStringLiteral("Allotments"), QStringLiteral("#336699"),
                                                    QStringLiteral("🥕"), 52.4871, 13.3712));
                      }),
              amountIn(l10n.createChatForOneVantle()));

    // Bob checks in on his own square: free until the day's limit, then the warning's price.
    signIn(2);
    // The counters are read before each check-in to show that the client still calls it free, and
    // the charge of 0 shows that the server agrees. All five count towards the same day, which
    // makes the next one paid.
    for (int i = 0; i < 5; ++i) {
        const auto counters = awaitTask(api->getDailyCheckinCount());
        ASSERT_FALSE(checkinUsage(int(counters.dailyCount), int(counters.dailyFreeLimit)).paid);
        EXPECT_EQ(
            charged(2,
                    [&] { awaitTask(api->createCheckin(QStringLiteral("2"), std::nullopt, 52.5361, 13.4322, false)); }),
            0);
    }
    // Read again after the fifth check-in: now the client must announce a price, and the sixth one
    // is charged exactly that.
    const auto counters = awaitTask(api->getDailyCheckinCount());
    ASSERT_TRUE(checkinUsage(int(counters.dailyCount), int(counters.dailyFreeLimit)).paid);
    EXPECT_EQ(
        charged(2, [&] { awaitTask(api->createCheckin(QStringLiteral("2"), std::nullopt, 52.5361, 13.4322, false)); }),
        amountIn(l10n.checkinPaidWarning()));

    EXPECT_EQ(charged(1, [&] { awaitTask(api->updateMyUsername(QStringLiteral("alice_two"))); }),
              amountIn(catalogueText("usernameChangeCost")));
}

TEST_F(PricesAndGridTest, APointCostsWhatItsFormsShowAndRenewsAtThatPrice)
{
    // Bob puts a point on Old Town's level-2 square (alice takes a commission of 5) with a phone,
    // a website and two tags.
    signIn(2);
    const double lat = 52.5223, lng = 13.4141;
    const PointPlacement check = awaitTask(api->checkPointPermissions(QStringLiteral("1"), lat, lng, 2));
    ASSERT_TRUE(check.allowed) << check.reason.toStdString();
    const QString phone = QStringLiteral("+49 30 555"), website = QStringLiteral("https://bakery.example");
    const qint64 shown = pointMonthlyCost(check.baseCost, check.chatCommission, true, phone, true, website, 2);
    // Base 2, commission 5, phone 1, website 1 and one for each of the two tags: 11 in all.
    EXPECT_EQ(shown, 2 + 5 + 1 + 1 + 2);
    // Alice's wallet is read before Bob pays, so the difference later shows her share alone: 5 of
    // the 11.
    const qint64 aliceBefore = server.balanceOf(1);
    // Filled from inside the lambda, because `charged` returns only the amount and the id is
    // needed for the steps below.
    Point point;
    EXPECT_EQ(charged(2,
                      [&] {
                          ApiDataSource::NewPoint p;
                          p.name = QStringLiteral("Bakery");
                          p.description = QStringLiteral("Bread");
                          p.emoji = QStringLiteral("🥐");
                          p.color = QStringLiteral("#ffaa00");
                          p.phone = phone;
                          p.website = website;
                          p.latitude = lat;
                          p.longitude = lng;
                          p.chatId = QStringLiteral("1");
                          p.tags = {QStringLiteral("#bread"), QStringLiteral("#cake")};
                          point = awaitTask(api->createPointOnMap(p));
                      }),
              shown);
    EXPECT_EQ(server.balanceOf(1) - aliceBefore, 5) << "the commission reaches the chat's owner";

    // The details page's renewal price and the edit page's estimate are one number, and it is charged.
    const Point details = awaitTask(api->getPointById(QString::number(point.id())));
    const PointBaseCost base = awaitTask(api->getPointBaseCost(QString::number(point.id())));
    // Worked out again from the base cost the server gives for the saved point, not reused from
    // the placement check, so the two answers are compared as well.
    const qint64 estimate = pointMonthlyCost(base.baseCost, base.chatCommission, true, phone, true, website, 2);
    // A point without a renewal price of its own falls back to its monthly cost. Either way it
    // must equal the estimate.
    EXPECT_EQ(details.renewalCost().value_or(details.monthlyCost()), estimate);
    EXPECT_EQ(details.monthlyCost(), estimate);
    EXPECT_EQ(charged(2, [&] { awaitTask(api->renewPoint(QString::number(point.id()))); }), estimate);

    // Without the phone and with one tag the estimate and the renewal follow.
    signIn(2);
    // The phone is left unset and only one tag is given. The price expected at the end counts on
    // both being gone from the point after the update.
    PointUpdate update;
    update.name = QStringLiteral("Bakery");
    update.description = QStringLiteral("Bread");
    update.emoji = QStringLiteral("🥐");
    update.color = QStringLiteral("#ffaa00");
    update.website = website;
    update.tags = {QStringLiteral("#bread")};
    awaitTask(api->updatePoint(QString::number(point.id()), update));
    const Point changed = awaitTask(api->getPointById(QString::number(point.id())));
    // 2 + 5 + 0 + 1 + 1 = 9. The fallback here is 0, so a renewal price that is absent fails the
    // check instead of being replaced by the monthly cost.
    EXPECT_EQ(changed.renewalCost().value_or(0), pointMonthlyCost(2, 5, false, QString(), true, website, 1));
}

TEST_F(PricesAndGridTest, ATapInsideADrawnSquareSelectsThatSquareOnBothSides)
{
    signIn(1);
    // The first point is the north-east corner, the second the south-west one. The area has to
    // take in the chats around each square tested, because the client's search below sees only
    // this list.
    const QList<Chat> chats = awaitTask(api->getChatsInBounds(GeoPoint{52.6, 13.5}, GeoPoint{52.4, 13.3}));
    // Counts the squares really visited, so an empty or short answer cannot let the test pass with
    // its loops hardly run.
    int drawn = 0;
    for (const Chat& chat : chats) {
        for (const ChatSquare& square : chat.squares()) {
            SCOPED_TRACE(chat.name().toStdString() + " " + std::to_string(square.id()));
            ASSERT_TRUE(square.vertices().has_value());
            const QList<QList<double>>& vertices = *square.vertices();
            ASSERT_EQ(vertices.size(), 4);
            ++drawn;
            // The drawn corners are the client's own cell around the square's centre.
            const LatLng centre = mapgrid::snapToCell({square.latitude(), square.longitude()});
            // The cell is built from the snapped centre alone, so matching it shows that the
            // server's corners follow the same grid as the client's.
            const QVector<LatLng> cell = mapgrid::cellPolygon(centre);
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(vertices[i][0], cell[i].latitude, 1e-9);
                EXPECT_NEAR(vertices[i][1], cell[i].longitude, 1e-9);
            }
            // Corners 0 and 2 lie opposite each other, south-west and north-east, so these two
            // give all four sides. Each corner is latitude first, then longitude.
            const double south = vertices[0][0], west = vertices[0][1], north = vertices[2][0], east = vertices[2][1];
            // A hundredth of a cell's side. With a southern side at 52.530, taps fall at 52.5301
            // inside and 52.5299 outside, close enough to show a border that is slightly off.
            const double in = 1e-4;
            const LatLng inside[] = {centre,
                                     {south + in, west + in},
                                     {north - in, west + in},
                                     {north - in, east - in},
                                     {south + in, east - in}};
            for (const LatLng& tap : inside) {
                // Asks the client first, from the chats it has loaded, and then the server for the
                // same tap. Both must name the same cell.
                const auto found = findChatAt(chats, tap);
                ASSERT_TRUE(found.has_value()) << tap.latitude << "," << tap.longitude;
                EXPECT_EQ(found->chat.id(), chat.id());
                EXPECT_NEAR(found->cellCenter.latitude, centre.latitude, 1e-9);
                EXPECT_NEAR(found->cellCenter.longitude, centre.longitude, 1e-9);
                const SquareInfo middle = serverSquareAt(tap);
                // Confirms that index 4 really is the tapped square before its other fields are
                // relied on.
                ASSERT_TRUE(middle.isCentral);
                EXPECT_TRUE(middle.occupied);
                expectCorners(middle, cell);  // the server finds the same square
            }
            // Just outside each side the square is not the one selected.
            const LatLng outside[] = {{south - in, (west + east) / 2},
                                      {north + in, (west + east) / 2},
                                      {(south + north) / 2, west - in},
                                      {(south + north) / 2, east + in}};
            for (const LatLng& tap : outside) {
                const auto found = findChatAt(chats, tap);
                if (found) {
                    // Another square may lie there, even one of the same chat, so the chat is not
                    // compared. The centre must be a cell away: a neighbour differs by 0.01 along
                    // one axis, which exceeds 0.009, while the same square would give 0.
                    EXPECT_GT(std::abs(found->cellCenter.latitude - centre.latitude) +
                                  std::abs(found->cellCenter.longitude - centre.longitude),
                              0.009);
                }
                const SquareInfo middle = serverSquareAt(tap);
                // The server may call the tapped square occupied only where the client found a
                // chat, and the other way round.
                EXPECT_EQ(middle.occupied, found.has_value());
                // Holds for free squares too: the corners must be those of whichever cell the tap
                // snaps to.
                expectCorners(middle, mapgrid::cellPolygon(mapgrid::snapToCell(tap)));
            }
        }
    }
    EXPECT_GE(drawn, 5);
}

namespace {

// Squares at the world's edges: a chat's own square there and the neighbour that would lie off the
// world. The stand-in takes squares up to latitude ±85 and longitude ±180.
struct EdgeCase {
    // Serves both as the trace in a failure and as the name of the chat created there.
    const char* name;
    double latitude, longitude;        // the chat's square
    double offLatitude, offLongitude;  // its neighbour past the edge
};
const EdgeCase kEdges[] = {
    {"east at the date line", 10.005, 179.995, 10.005, 180.005},
    {"west at the date line", 10.005, -179.995, 10.005, -180.005},
    {"at the northern edge", 84.995, 20.005, 85.005, 20.005},
    {"at the southern edge", -84.995, 20.005, -85.005, 20.005},
};

// Asks the server's own rule instead of repeating the limits here, so the test follows if they
// change.
bool insideStandInWorld(double latitude, double longitude)
{
    return devserver::rules::onTheWorld(latitude, longitude);
}

}  // namespace

// At the date line and the poles the stand-in lists no neighbour past the world's edge, neither on
// the territory page nor in the new chat's square check, and every square it offers can be claimed.
TEST_F(PricesAndGridTest, TheStandInOffersNoSquarePastTheWorldsEdge)
{
    signIn(1);
    for (const EdgeCase& edge : kEdges) {
        SCOPED_TRACE(edge.name);
        const QList<SquareInfo> checked = awaitTask(api->checkSquareAvailability(edge.latitude, edge.longitude));
        // Around longitude 179.995 the columns are 179.985, 179.995 and 180.005. The last one is
        // dropped with its three squares, which leaves six.
        EXPECT_EQ(checked.size(), 6) << "three of the nine lie past the edge";
        for (const SquareInfo& square : checked) {
            const GeoPoint centre = chatPointOf(square);
            EXPECT_TRUE(insideStandInWorld(centre.latitude, centre.longitude))
                << centre.latitude << "," << centre.longitude;
        }

        // The chat gets its own square right at the edge, so the territory request below lists the
        // neighbours of that one square.
        const Chat chat = awaitTask(api->createChat(QString::fromLatin1(edge.name), QStringLiteral("#336699"),
                                                    QStringLiteral("chat"), edge.latitude, edge.longitude));
        const QString ref = QString::number(chat.id());
        const TerritoryData data = awaitTask(api->getTerritoryData(ref));
        // Only squares that share a side count here, four in the open, and one of them is past the
        // edge.
        EXPECT_EQ(data.adjacentSquares.size(), 3) << "the fourth neighbour lies past the edge";
        for (const TerritorySquare& square : data.adjacentSquares) {
            EXPECT_TRUE(insideStandInWorld(square.latitude(), square.longitude()))
                << square.latitude() << "," << square.longitude();
            // What is offered can be had.
            if (square.canAdd()) {
                // An error from the server comes out of `awaitTask` as an exception, so this is
                // the actual check that the claim goes through. The list being walked was fetched
                // earlier and does not change with the claims.
                EXPECT_NO_THROW(awaitTask(api->addSquare(ref, square.latitude(), square.longitude())));
            }
        }
    }
}

// Whatever a server lists, the client offers no square past the world's edge, the stand-in's
// own: the territory page's neighbours and the new chat's squares drop what lies beyond latitude
// ±85 or longitude ±180.
TEST_F(PricesAndGridTest, TheClientOffersNoSquarePastTheWorldsEdge)
{
    EXPECT_EQ(kWorldEdgeLatitude, devserver::rules::kWorldEdgeLatitude);
    EXPECT_EQ(kWorldEdgeLongitude, devserver::rules::kWorldEdgeLongitude);
    signIn(1);
    const Chat chat = awaitTask(api->createChat(QStringLiteral("Date line"), QStringLiteral("#336699"),
                                                QStringLiteral("chat"), 10.005, 179.995));
    const QString ref = QString::number(chat.id());
    // Past each edge, and one just inside it that stays.
    const struct {
        double latitude, longitude;
        // Whether the client must keep the cell. 89.995 is still on the globe but beyond 85, so it
        // goes. 84.995 ends exactly at 85 and stays, and so does -179.995, which lies across the
        // date line but within the limits.
        bool offered;
    } cells[] = {
        {10.005, 180.005, false}, {10.005, -180.005, false}, {90.005, 20.005, false}, {-90.005, 20.005, false},
        {85.005, 20.005, false},  {-85.005, 20.005, false},  {89.995, 20.005, false}, {84.995, 20.005, true},
        {-84.995, 20.005, true},  {10.005, -179.995, true},
    };
    // Builds the corners in the shape the server sends, pairs of latitude and longitude, so the
    // added cells differ from real ones only in where they lie.
    const auto corners = [](double lat, double lng) {
        Json out = Json::array();
        for (const LatLng& c : mapgrid::cellPolygon({lat, lng}))
            out.push_back(Json::array({c.latitude, c.longitude}));
        return out;
    };
    // The server's answer with the cells added to its list.
    const auto withCells = [&](const char* list, const std::function<Json(double, double)>& cell) {
        // Captures by value because the rewrite runs later, when the answer is sent. By then
        // `withCells` has returned and the `cell` passed to it as a temporary no longer exists.
        return [=](QByteArray body) {
            Json answer = Json::parse(body.constBegin(), body.constEnd());
            // The list may sit under "data" or at the top level. `data` is a reference either way,
            // so what is appended ends up in `answer`, which is then written out.
            Json& data = answer.contains("data") ? answer["data"] : answer;
            for (const auto& c : cells)
                data[list].push_back(cell(c.latitude, c.longitude));
            const std::string text = answer.dump();
            return QByteArray(text.data(), qsizetype(text.size()));
        };
    };
    // Applies to the next answer on this path only, so it has to be set right before the request
    // it is meant for.
    server.rewriteNextAnswer(QStringLiteral("/api/chats/%1/territory").arg(ref),
                             withCells("adjacentSquares", [&](double lat, double lng) {
                                 return Json{{"latitude", lat},
                                             {"longitude", lng},
                                             {"vertices", corners(lat, lng)},
                                             {"is_adjacent", true},
                                             {"cost", 1}};
                             }));
    const TerritoryData data = awaitTask(api->getTerritoryData(ref));
    // The added cells reach the client as if the server had listed them, so only the client's
    // merge can have dropped the ones past the edge.
    const QList<TerritorySquare> offered = mergeTerritorySquares(data.squares, data.adjacentSquares);

    server.rewriteNextAnswer(QStringLiteral("/api/chats/squares/check"),
                             withCells("squares", [&](double lat, double lng) {
                                 return Json{{"latitude", lat},
                                             {"longitude", lng},
                                             {"vertices", corners(lat, lng)},
                                             {"occupied", false},
                                             {"is_central", false}};
                             }));
    // The same cells take the new chat's way here, where `squaresOnTheWorld` does the dropping.
    const QList<SquareInfo> checked = squaresOnTheWorld(awaitTask(api->checkSquareAvailability(10.005, 179.995)));

    for (const auto& c : cells) {
        SCOPED_TRACE(std::to_string(c.latitude) + "," + std::to_string(c.longitude));
        const auto at = [&](double lat, double lng) {
            return std::abs(lat - c.latitude) < 1e-9 && std::abs(lng - c.longitude) < 1e-9;
        };
        // Counted rather than searched for, so a cell that should stay must appear exactly once
        // and a duplicate fails as well.
        EXPECT_EQ(std::count_if(offered.begin(), offered.end(),
                                [&](const TerritorySquare& s) { return at(s.latitude(), s.longitude()); }),
                  c.offered ? 1 : 0);
        EXPECT_EQ(std::count_if(checked.begin(), checked.end(),
                                [&](const SquareInfo& s) {
                                    const GeoPoint centre = chatPointOf(s);
                                    return at(centre.latitude, centre.longitude);
                                }),
                  c.offered ? 1 : 0);
    }
}
