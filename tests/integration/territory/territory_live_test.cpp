// A fight seen from the other side: bob (the client, signed in with his store, socket and sync)
// has his chat map, the world map and Riverside's info page open while alice attacks, captures
// and finally takes over Riverside through the stand-in server. What bob's maps draw follows
// each step without reopening anything.
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/theme/app_theme.h"
#include "data/datasources/socket_events.h"
#include "data/repositories/chat_actions_repository_impl.h"
#include "data/repositories/chat_repository_impl.h"
#include "data/repositories/checkin_repository_impl.h"
#include "data/repositories/map_repository_impl.h"
#include "domain/usecases/checkin_usecase.h"
#include "domain/usecases/get_chat_by_username_usecase.h"
#include "domain/usecases/get_chat_info_usecase.h"
#include "domain/usecases/get_chats_usecase.h"
#include "domain/usecases/get_map_data_usecase.h"
#include "domain/usecases/manage_territory_usecase.h"
#include "integration/realtime/realtime_fixture.h"
#include "presentation/bloc/chat_info/chat_info_bloc.h"
#include "presentation/bloc/map/map_bloc.h"
#include "presentation/pages/chat_info/chat_info_map.h"
#include "presentation/pages/chat_info/chat_info_screen.h"
#include "presentation/pages/map/map_page.h"
#include "presentation/pages/map/map_rules.h"
#include "presentation/pages/territory/chat_map_page.h"
#include "presentation/widgets/map/map_tile_loader.h"
#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/overlay_host.h"
#include "support/fake_location.h"
#include "support/request_settle.h"

#include <QApplication>
#include <QVBoxLayout>

#include <cmath>

using namespace zelmo;
using zelmo::test::waitUntil;

namespace {

constexpr double kBorderLat = 52.525, kBorderLng = 13.435;  // Riverside's square on Old Town's border
constexpr double kLastLat = 52.535, kLastLng = 13.435;      // Riverside's other square

// A page in a window of its own, with an overlay host.
struct Window {
    QWidget root;
    OverlayHost* host = new OverlayHost(&root);
    void show(QWidget* page, int width)
    {
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        page->setParent(&root);
        layout->addWidget(page);
        root.resize(width, 1000);
        root.show();
    }
};

class TerritoryLiveTest : public test::RealtimeTest {
protected:
    AppRouter router{appRoutes(), QStringLiteral("/chats")};
    Window chatMapWindow, worldWindow, infoWindow;
    ChatMapPage* chatMap = nullptr;
    MapPage* world = nullptr;
    std::shared_ptr<MapBloc> worldBloc;
    ChatInfoScreen* info = nullptr;

    void SetUp() override
    {
        RealtimeTest::SetUp();
        TileLoader::clearMemoryCache();
        serveTiles();
        AppTheme::apply(*qApp, AppTheme::light());
        startAs(2);  // bob owns Riverside
        auto repo = std::make_shared<ChatRepositoryImpl>(api);

        ChatMapPage::Dependencies c;
        c.calls = TerritoryCalls::of(std::make_shared<ManageTerritoryUsecase>(repo));
        auto chatInfo = std::make_shared<GetChatInfoUsecase>(repo);
        c.chatInfo = [chatInfo](QString ref) { return chatInfo->execute(std::move(ref)); };
        c.tiles = buildMapTileLayer(false);
        c.socketEvents = &socket->stream();
        chatMap = new ChatMapPage(PageContext{standardNavigator(router, &chatMapWindow.root)}, std::move(c),
                                  QStringLiteral("riverside"));
        chatMapWindow.show(chatMap, 400);

        MapPage::Dependencies m;
        m.bloc = std::make_shared<MapBloc>(
            std::make_shared<GetMapDataUsecase>(std::make_shared<MapRepositoryImpl>(api)), db);
        worldBloc = m.bloc;
        m.location = std::make_shared<test::FakeLocation>(Position{52.53, 13.425, 5});
        auto chats = std::make_shared<GetChatsUsecase>(repo);
        m.userChats = [chats] { return chats->execute(); };
        m.checkin = std::make_shared<CheckinUsecase>(std::make_shared<CheckinRepositoryImpl>(api));
        m.tiles = buildMapTileLayer(false);
        m.socketEvents = &socket->stream();
        MapPage::Arguments at;
        at.initialLocation = GeoPoint{52.53, 13.43};
        world = new MapPage(PageContext{standardNavigator(router, &worldWindow.root)}, std::move(m), at);
        worldWindow.show(world, 1000);

        ChatInfoScreen::Dependencies i;
        i.bloc = std::make_shared<ChatInfoBloc>(chatInfo, std::make_shared<GetChatByUsernameUsecase>(repo), db);
        i.actions = std::make_shared<ChatActionsRepositoryImpl>(api);
        i.store = &db;
        info = new ChatInfoScreen(PageContext{standardNavigator(router, &infoWindow.root)}, std::move(i),
                                  QStringLiteral("2"));
        infoWindow.show(info, 400);

        ASSERT_TRUE(waitUntil([&] { return chatMap->mode() == QLatin1String("map") && ownSquares() == 2; }, 10000));
        ASSERT_TRUE(
            waitUntil([&] { return drawnOwners(kBorderLat, kBorderLng) == QList<QColor>{riverside()}; }, 10000));
        ASSERT_TRUE(waitUntil([&] { return info->mapPreview()->mode() == ChatInfoMapPreview::Mode::cached; }, 15000));
    }
    void TearDown() override
    {
        worldBloc.reset();
        delete chatMap;
        delete world;
        delete info;
        // Answers the closed pages asked for are in before the store they write to goes.
        test::settleRequests();
        RealtimeTest::TearDown();
    }

    const TerritoryManagementLoaded* territory() const
    {
        return std::get_if<TerritoryManagementLoaded>(&chatMap->bloc().state());
    }
    int ownSquares() const
    {
        int n = 0;
        if (const auto* t = territory())
            for (const TerritorySquare& s : t->squares)
                n += s.isOwned();
        return n;
    }
    std::optional<TerritorySquare> squareAt(double lat, double lng) const
    {
        if (const auto* t = territory())
            for (const TerritorySquare& s : t->squares)
                if (std::abs(s.latitude() - lat) < 1e-6 && std::abs(s.longitude() - lng) < 1e-6)
                    return s;
        return std::nullopt;
    }
    static QColor riverside() { return QColor(0x00, 0xBC, 0xD4); }
    static QColor oldTown() { return QColor(0x21, 0x96, 0xF3); }
    // The borders of the world map's polygons drawn over a cell's centre: one per owner drawn.
    QList<QColor> drawnOwners(double lat, double lng) const
    {
        QList<QColor> out;
        for (const MapPolygon& p : world->map()->polygons()) {
            double sumLat = 0, sumLng = 0;
            for (const LatLng& v : p.points) {
                sumLat += v.latitude;
                sumLng += v.longitude;
            }
            if (!p.points.isEmpty() && std::abs(sumLat / p.points.size() - lat) < 1e-4 &&
                std::abs(sumLng / p.points.size() - lng) < 1e-4)
                out.append(p.border);
        }
        return out;
    }
    // Alice attacks the square from Old Town.
    void aliceAttacks(double lat, double lng)
    {
        const auto square = squareAt(lat, lng);
        ASSERT_TRUE(square && square->id());
        ASSERT_EQ(callAs(1, "POST", QStringLiteral("/api/chats/1/squares/%1/attack").arg(*square->id())), 200);
    }

    // The area around the border square, as a world map asks for it.
    static constexpr GeoPoint kAreaSw{52.52, 13.43}, kAreaNe{52.53, 13.44};
    std::shared_ptr<MapBloc> newMapBloc()
    {
        return std::make_shared<MapBloc>(std::make_shared<GetMapDataUsecase>(std::make_shared<MapRepositoryImpl>(api)),
                                         db);
    }
    // A map shows the area once and closes: its answer is cached.
    void cacheBorderArea()
    {
        auto earlier = newMapBloc();
        earlier->add(LoadMapDataEvent(kAreaSw, kAreaNe));
        ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<MapLoaded>(earlier->state()); }, 10000));
        ASSERT_TRUE(test::settleRequests()) << "the area's answer is cached";
        earlier->close();
    }
    // The name of the border square's owner in the first paint of a map opened on the area.
    QString borderOwnerFirstPainted()
    {
        auto reopened = newMapBloc();
        std::optional<MapLoaded> firstPaint;
        Subscription first = reopened->listen([&](const MapState& state) {
            if (const auto* loaded = std::get_if<MapLoaded>(&state); loaded && !firstPaint)
                firstPaint = *loaded;
        });
        reopened->add(LoadMapDataEvent(kAreaSw, kAreaNe));
        const bool painted = waitUntil([&] { return firstPaint.has_value(); }, 10000);
        const auto owner = painted ? findChatAt(firstPaint->chats, {kBorderLat, kBorderLng}) : std::nullopt;
        EXPECT_TRUE(test::settleRequests());
        reopened->close();
        return owner ? owner->chat.name() : QString();
    }
};

}  // namespace

TEST_F(TerritoryLiveTest, AnAttackACaptureAndATakeOverShowOnEveryOpenMap)
{
    const QString firstPicture = info->mapPreview()->cachedFile();

    // The attack: bob's chat map badges the square at once.
    aliceAttacks(kBorderLat, kBorderLng);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto s = squareAt(kBorderLat, kBorderLng);
            return s && s->isUnderAttack();
        },
        10000))
        << "the attacked square shows its attack";
    EXPECT_EQ(chatMap->mode(), QStringLiteral("map")) << "the map is not blanked by the reload";

    // The capture: the square leaves bob's territory, is drawn once in Old Town's colour on the
    // world map, and the info page's picture shows the one square left.
    server.endAttacksNow();
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto s = squareAt(kBorderLat, kBorderLng);
            return ownSquares() == 1 && s && !s->isOwned() && !s->isUnderAttack();
        },
        10000))
        << "the captured square left bob's chat map";
    EXPECT_TRUE(waitUntil([&] { return drawnOwners(kBorderLat, kBorderLng) == QList<QColor>{oldTown()}; }, 10000))
        << "drawn owners: " << drawnOwners(kBorderLat, kBorderLng).size();
    EXPECT_TRUE(waitUntil(
        [&] {
            return info->mapPreview()->mode() == ChatInfoMapPreview::Mode::cached &&
                   info->mapPreview()->cachedFile() != firstPicture;
        },
        15000))
        << "the info page's map is drawn again, not the stored picture of two squares";

    // The take-over: Riverside's last square falls and the chat goes to Old Town.
    aliceAttacks(kLastLat, kLastLng);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto s = squareAt(kLastLat, kLastLng);
            return s && s->isUnderAttack();
        },
        10000));
    server.endAttacksNow();
    EXPECT_TRUE(waitUntil([&] { return chatMap->mode() == QLatin1String("error") || ownSquares() == 0; }, 10000))
        << "bob's chat map no longer shows Riverside's squares as his";
    EXPECT_TRUE(waitUntil(
        [&] {
            return drawnOwners(kLastLat, kLastLng) == QList<QColor>{oldTown()} &&
                   drawnOwners(kBorderLat, kBorderLng) == QList<QColor>{oldTown()};
        },
        10000))
        << "the world map draws both squares once, in Old Town's colour";
}

// An area the map showed earlier in the session is cached with Riverside on the border square.
// After the capture, a map opened on that area first paints what the store holds: it must not be
// the square's old owner.
TEST_F(TerritoryLiveTest, AMapOpenedAfterACaptureNeverPaintsTheOldOwner)
{
    ASSERT_NO_FATAL_FAILURE(cacheBorderArea());

    aliceAttacks(kBorderLat, kBorderLng);
    server.endAttacksNow();
    ASSERT_TRUE(waitUntil([&] { return drawnOwners(kBorderLat, kBorderLng) == QList<QColor>{oldTown()}; }, 10000));
    ASSERT_TRUE(test::settleRequests());

    EXPECT_EQ(borderOwnerFirstPainted(), QStringLiteral("Old Town"));
}

// The same capture heard while bob has no map open at all: the areas cached before it go all the
// same, so the next map opened on the area first paints the new owner.
TEST_F(TerritoryLiveTest, ACaptureHeardWithNoMapOpenLeavesNoAreaPaintingTheOldOwner)
{
    ASSERT_NO_FATAL_FAILURE(cacheBorderArea());
    const auto square = squareAt(kBorderLat, kBorderLng);
    ASSERT_TRUE(square && square->id());
    delete chatMap;
    chatMap = nullptr;
    delete world;
    world = nullptr;
    worldBloc.reset();
    delete info;
    info = nullptr;
    ASSERT_TRUE(test::settleRequests());

    bool lost = false;
    const Subscription hook = socket->stream().listen([&](const SocketEvent& e) {
        if (const auto* pushed = std::get_if<live::NotificationPushed>(&e.event))
            lost = lost || (pushed->notification && pushed->notification->type() == NotificationType::squareLost);
    });
    ASSERT_EQ(callAs(1, "POST", QStringLiteral("/api/chats/1/squares/%1/attack").arg(*square->id())), 200);
    server.endAttacksNow();
    ASSERT_TRUE(waitUntil([&] { return lost; }, 10000)) << "bob heard of the loss";
    ASSERT_TRUE(test::settleRequests());

    EXPECT_EQ(borderOwnerFirstPainted(), QStringLiteral("Old Town"));
}

// Alice founds a chat, then grows it, on free squares on Riverside's border while bob's maps are
// open: neither square stays claimable on bob's chat map, and the world map draws the one in its
// view in the new chat's colour, as after a capture.
TEST_F(TerritoryLiveTest, ANewChatsSquaresReachTheOpenMapsOfTheChatsTheyBorder)
{
    constexpr double kFoundedLat = 52.535, kFoundedLng = 13.425;  // west of Riverside's upper square
    constexpr double kGrownLat = 52.545, kGrownLng = 13.435;      // north of it
    const auto takenByCornerShop = [&](double lat, double lng) {
        const auto s = squareAt(lat, lng);
        return s && !s->canAdd() && s->chatName() == QStringLiteral("Corner Shop");
    };
    for (const auto& [lat, lng] : {std::pair{kFoundedLat, kFoundedLng}, std::pair{kGrownLat, kGrownLng}}) {
        const auto s = squareAt(lat, lng);
        ASSERT_TRUE(s && s->canAdd()) << lat << "," << lng << " is offered to bob";
    }
    const QColor cornerShop(0x9C, 0x27, 0xB0);

    ASSERT_EQ(
        callAs(
            1, "POST", QStringLiteral("/api/chats"),
            Json{{"name", "Corner Shop"}, {"color", "#9C27B0"}, {"latitude", kFoundedLat}, {"longitude", kFoundedLng}}),
        201);
    EXPECT_TRUE(waitUntil([&] { return takenByCornerShop(kFoundedLat, kFoundedLng); }, 10000))
        << "the founded square is no longer offered to bob";
    EXPECT_TRUE(waitUntil([&] { return drawnOwners(kFoundedLat, kFoundedLng) == QList<QColor>{cornerShop}; }, 10000));

    const auto founded = squareAt(kFoundedLat, kFoundedLng);
    ASSERT_TRUE(founded && founded->chatId());
    const QString claim = QStringLiteral("/api/chats/%1/squares").arg(*founded->chatId());
    // Corner Shop's land reaches the square north of Riverside through its own northern neighbour.
    ASSERT_EQ(callAs(1, "POST", claim, Json{{"latitude", 52.545}, {"longitude", 13.425}}), 201);
    ASSERT_EQ(callAs(1, "POST", claim, Json{{"latitude", kGrownLat}, {"longitude", kGrownLng}}), 201);
    EXPECT_TRUE(waitUntil([&] { return takenByCornerShop(kGrownLat, kGrownLng); }, 10000))
        << "the claimed square is no longer offered to bob";
}
