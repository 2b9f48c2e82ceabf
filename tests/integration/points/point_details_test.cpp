// The point details page against the stand-in server: loading by id and by username, the owner's
// and a visitor's controls, favourite (followed by the store), check-in at the 300 m edge,
// renewal, report and the links. Screenshots of both views are kept under artifacts/points.
#include "integration/points/point_fixture.h"

#include <QPainter>

using namespace zelmo;
using namespace zelmo::test;

// Each reference is opened on a page of its own and the recorded requests tell which endpoint was
// asked. "1" and "coffeecorner" must both end at the same point, so the first block checks the
// name and the second the id.
TEST_F(PointDetailsTest, DigitsLoadByIdAnythingElseByAnEncodedUsername)
{
    signIn(2);
    // Emptied after the sign-in, so the counts below cover just what the pages request.
    server.clearRequests();
    {
        Shown byId = show(QStringLiteral("1"));
        ASSERT_TRUE(loaded(byId));
        EXPECT_EQ(byId.screen->controller()->point()->name(), QStringLiteral("Coffee Corner"));
        EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/points/1")), 1);
    }
    {
        Shown byName = show(QStringLiteral("coffeecorner"));
        ASSERT_TRUE(loaded(byName));
        EXPECT_EQ(byName.screen->controller()->point()->id(), 1);
        EXPECT_EQ(requestsTo(QStringLiteral("GET"), QStringLiteral("/api/routing/point/coffeecorner")), 1);
    }
    // A reference from a link stays one path segment: it cannot walk to another endpoint.
    server.clearRequests();
    // The whole reference is percent-encoded: each "/" becomes %2F, "?" becomes %3F and "="
    // becomes %3D, while dots stay. So "../../users/me?x=1" must arrive as
    // "..%2F..%2Fusers%2Fme%3Fx%3D1", with no query of its own.
    Shown hostile = show(QStringLiteral("../../users/me?x=1"));
    ASSERT_TRUE(waitUntil([&] { return hostile.screen->mode() == QLatin1String("error"); }, 10000));
    bool sawEncoded = false;
    for (const RecordedRequest& r : server.requests()) {
        // The raw path is checked because a decoded one would show slashes even where they were
        // sent encoded. This must hold for every recorded request, while the expected path needs
        // to turn up just once.
        EXPECT_FALSE(r.rawPath.contains(QLatin1String("/../"))) << r.rawPath.toStdString();
        sawEncoded = sawEncoded || r.rawPath == QStringLiteral("/api/routing/point/..%2F..%2Fusers%2Fme%3Fx%3D1");
    }
    EXPECT_TRUE(sawEncoded);
    // isVisibleTo() asks whether the button would show once the root is shown, so the result does
    // not depend on the state of the test window.
    EXPECT_TRUE(hostile.screen->retryButton()->isVisibleTo(hostile.root.get()));
    // The error face says what the server answered.
    ASSERT_TRUE(hostile.screen->controller()->error());
    EXPECT_FALSE(hostile.screen->failureText().isEmpty());
    EXPECT_EQ(hostile.screen->failureText(), *hostile.screen->controller()->error());
    // With no point loaded there is no name to show, so the bar keeps the page's general title.
    EXPECT_EQ(hostile.screen->topBar()->title(), QStringLiteral("Point Details"));
}

// The controls are checked first, then renewal, then editing, all on one open page. The order
// matters: the second edit ends with the page asking to close.
TEST_F(PointDetailsTest, TheOwnerEditsAndRenewsAVisitorFavouritesAndReports)
{
    signIn(1);  // alice owns the point
    Shown owner = show(QStringLiteral("1"));
    ASSERT_TRUE(loaded(owner));
    // A button that does not exist counts as not visible, so the negative checks hold whether the
    // page hides a control or never creates it.
    auto visible = [&](QWidget* w) { return w && w->isVisibleTo(owner.root.get()); };
    EXPECT_TRUE(visible(owner.screen->editButton()));
    EXPECT_TRUE(visible(owner.screen->renewButton()));
    EXPECT_TRUE(visible(owner.screen->scanButton())) << "the seeded event is active";
    EXPECT_FALSE(visible(owner.screen->favoriteButton()));
    EXPECT_FALSE(visible(owner.screen->reportButton()));
    // Level-2 square, phone, website and two tags; alice owns the chat, so no commission.
    EXPECT_EQ(owner.screen->renewButton()->text(), QStringLiteral("Renew (6 vantles)"));

    // Renewal: the dialog names the new paid-until date; confirming pays and shows the answer.
    const DateTime expiry = *owner.screen->controller()->point()->expiresAt();
    // Expiry and balance are read before the click, as both change once the renewal is paid.
    const qint64 balance = server.balanceOf(1);
    QTest::mouseClick(owner.screen->renewButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return owner.overlay->modalCount() == 1; }));
    // The cast gives null if some other content is on top, and the assertion then stops the test
    // before the pointer is used.
    auto* dialog = qobject_cast<AlertDialogContent*>(owner.overlay->topContent());
    ASSERT_TRUE(dialog);
    const QString text = dialog->findChild<QLabel*>(QStringLiteral("dialogText"))->text();
    // The 30 days are counted from the old expiry, not from today: renewing early loses no paid
    // time.
    EXPECT_TRUE(text.contains(formatPointDateTime(expiry.addDays(30)))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Renew (6 vantles)")));
    // Action 1 is the confirming button; the same index is clicked next and again in the refusal
    // test.
    EXPECT_EQ(dialog->action(1)->property("variant").toString(), QStringLiteral("filled"));
    QTest::mouseClick(dialog->action(1), Qt::LeftButton);
    // Paying takes a round trip, so the balance and the new expiry are read only after the success
    // text has appeared.
    ASSERT_TRUE(waitUntil([&] { return snack(owner) == QLatin1String("Point renewed successfully"); }, 10000));
    EXPECT_EQ(server.balanceOf(1), balance - 6);
    EXPECT_TRUE(owner.screen->controller()->point()->expiresAt()->isAfter(expiry));

    // Editing: a changed point is shown; "deleted" leaves the page.
    Point::Data changed = owner.screen->controller()->point()->data();
    // The edited point is a copy of the loaded data with just the name replaced, so a changed
    // title can only come from the edit result. The result has to be in place before the edit
    // button is clicked.
    changed.name = QStringLiteral("Coffee Corner II");
    editResult = PointEditResult{Point(changed)};
    QTest::mouseClick(owner.screen->editButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return owner.screen->topBar()->title() == QLatin1String("Coffee Corner II"); }));
    editResult = PointEditResult{PointDeleted{}};
    QTest::mouseClick(owner.screen->editButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return navigation().contains(QStringLiteral("close")); }));
    // The complete history in order: the first edit leaves the page open, and only the second one,
    // which reports a deletion, is followed by a close.
    EXPECT_EQ(navigation(), (QStringList{"edit:1", "edit:1", "close"}));
}

// The visible controls are the reverse of the owner's. The favourite starts switched on, so the
// first click removes it and the second adds it again.
TEST_F(PointDetailsTest, AVisitorsFavouriteReachesTheStoreAndAReportIsSent)
{
    signIn(2);  // bob has the point among his favourites
    Shown visitor = show(QStringLiteral("1"));
    ASSERT_TRUE(loaded(visitor));
    // As in the owner's test, a missing button counts as not visible.
    auto visible = [&](QWidget* w) { return w && w->isVisibleTo(visitor.root.get()); };
    EXPECT_FALSE(visible(visitor.screen->editButton()));
    EXPECT_FALSE(visible(visitor.screen->renewButton()));
    EXPECT_FALSE(visible(visitor.screen->scanButton()));
    EXPECT_TRUE(visible(visitor.screen->favoriteButton()));
    EXPECT_TRUE(visible(visitor.screen->reportButton()));
    EXPECT_TRUE(visitor.screen->controller()->favorite());
    EXPECT_EQ(visitor.screen->favoriteButton()->toolTip(), QStringLiteral("Remove from favorites"));

    // Declared before the subscription whose callback writes to it, so it is destroyed after that
    // subscription.
    QList<QList<Point>> published;
    Subscription sub = db.favoritesStream().listen([&](const QList<Point>& p) { published << p; });
    QTest::mouseClick(visitor.screen->favoriteButton(), Qt::LeftButton);
    // Each toggle is expected to publish the list once: the first wait ends with an empty list,
    // the second with two publications, the last holding point 1.
    ASSERT_TRUE(waitUntil([&] { return !published.isEmpty(); }, 10000));
    EXPECT_FALSE(visitor.screen->controller()->favorite());
    // Bob's was the only favourite on this point, so the count falls from one to zero.
    EXPECT_EQ(visitor.screen->controller()->favoritesCount(), 0);
    EXPECT_TRUE(published.last().isEmpty()) << "the chats page's favourites follow the store";
    QTest::mouseClick(visitor.screen->favoriteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return published.size() == 2; }, 10000));
    ASSERT_EQ(published.last().size(), 1);
    EXPECT_EQ(published.last().first().id(), 1);
    EXPECT_TRUE(visitor.screen->controller()->favorite());

    QTest::mouseClick(visitor.screen->reportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return visitor.overlay->modalCount() == 1; }));
    auto* report = qobject_cast<PointReportDialog*>(visitor.overlay->topContent());
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->reportButton()->isEnabled()) << "nothing chosen yet";
    // Choosing a reason is what enables the button; the log is cleared just before sending so that
    // it holds the report.
    report->choose(QStringLiteral("scam"));
    ASSERT_TRUE(report->reportButton()->isEnabled());
    server.clearRequests();
    QTest::mouseClick(report->reportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack(visitor) == QLatin1String("Report submitted"); }, 10000));
    // Path and body must match on the same request. The reason is looked for with its quotes, so
    // it has to be a complete JSON string and not part of a longer word.
    bool sent = false;
    for (const RecordedRequest& r : server.requests())
        sent = sent || (r.path == QLatin1String("/api/points/1/report") && r.body.contains("\"scam\""));
    EXPECT_TRUE(sent);
}

// Three attempts on one open page: just outside the limit, on the limit, and without permission.
// Snack bars and the request log are cleared in between so that no attempt passes on the traces of
// an earlier one.
TEST_F(PointDetailsTest, CheckInIsAllowedUpToThreeHundredMetres)
{
    signIn(2);
    Shown s = show(QStringLiteral("1"));
    ASSERT_TRUE(loaded(s));
    // Due north of the point: the last latitude still within 300 m, and one 300.1 m away.
    const double perMetre = 180.0 / (M_PI * 6378137.0);
    // One metre along a meridian is 180 / (pi * 6378137), about 0.00000898 degrees, so 300 m is
    // about 0.002695 degrees of latitude.
    double inside = kPointLat + 300 * perMetre;
    // Rounding can put the computed distance a hair above 300. The loop then moves to the next
    // double towards the point until the distance is at most 300.0, which tests the limit itself
    // as allowed.
    while (distanceBetween(inside, kPointLng, kPointLat, kPointLng) > 300.0)
        inside = std::nextafter(inside, kPointLat);
    // The extra 0.1 m is far larger than any rounding error, so this side needs no adjusting.
    const double outside = kPointLat + 300.1 * perMetre;

    // The position changes while the page is already open, so the check-in has to use the place at
    // the time of the click and not one remembered from loading.
    location->position = {outside, kPointLng, 5};
    server.clearRequests();
    QTest::mouseClick(s.screen->checkinButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack(s).startsWith(QLatin1String("You are too far")); }));
    // A refusal by distance is orange; a refusal by the server, in the top-up test, is red.
    EXPECT_EQ(s.overlay->currentSnackBarOptions()->background, QColor(0xFF, 0x98, 0x00));
    // The distance is judged in the client: no check-in request goes out.
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/api/checkins")), 0);
    // The text may appear before the attempt has fully ended, so the busy flag must fall before
    // the button is clicked again.
    ASSERT_TRUE(waitUntil([&] { return !s.screen->controller()->checkingIn(); }));
    s.overlay->clearSnackBars();

    location->position = {inside, kPointLng, 5};
    // Taken before the click; the count has to grow by exactly one.
    const qint64 before = s.screen->controller()->point()->checkinCount();
    QTest::mouseClick(s.screen->checkinButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack(s) == QLatin1String("Check-in successful!"); }, 10000));
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/api/checkins")), 1);
    // Waited for separately, because the new count comes with a further request after the success
    // text.
    ASSERT_TRUE(waitUntil([&] { return s.screen->controller()->point()->checkinCount() == before + 1; }, 10000))
        << "the point is loaded again";
    s.overlay->clearSnackBars();

    // No permission: nothing is measured or sent.
    location->permission = LocationPermission::denied;
    // The successful attempt left a POST in the log; without clearing, the zero expected below
    // would be one.
    server.clearRequests();
    QTest::mouseClick(s.screen->checkinButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack(s) == QLatin1String("Could not determine location"); }));
    EXPECT_EQ(location->requests, 1);
    EXPECT_EQ(requestsTo(QStringLiteral("POST"), QStringLiteral("/api/checkins")), 0);
}

// The first half opens valid links and shares the page, the second gives the page a point with
// unusable fields and expects refusals instead of launches.
TEST_F(PointDetailsTest, LinksOpenOnlyWithSafeSchemesAndSharingCopiesTheLink)
{
    signIn(2);
    {
        Shown s = show(QStringLiteral("1"));
        ASSERT_TRUE(loaded(s));
        QTest::mouseClick(s.screen->content()->findChild<QPushButton*>(QStringLiteral("websiteButton")),
                          Qt::LeftButton);
        QTest::mouseClick(s.screen->content()->findChild<QPushButton*>(QStringLiteral("phoneButton")), Qt::LeftButton);
        QTest::mouseClick(s.screen->content()->findChild<QPushButton*>(QStringLiteral("routeButton")), Qt::LeftButton);
        // The launcher keeps the order of the clicks, so index 0 is the website, 1 the phone and 2
        // the route.
        ASSERT_TRUE(waitUntil([&] { return launcher->opened.size() == 3; }));
        EXPECT_EQ(launcher->opened[0], QUrl(QStringLiteral("https://coffee.example")));
        // The button shows "+49 30 1234567"; the spaces are dropped for the tel: address.
        EXPECT_EQ(launcher->opened[1].toString(), QStringLiteral("tel:+49301234567"));
        // The query is compared in its encoded form, where the space in the name is %20. In a
        // decoded form a missing encoding would go unnoticed.
        EXPECT_EQ(launcher->opened[2].query(QUrl::FullyEncoded),
                  QStringLiteral("api=1&destination=52.5221,13.4135&destination_place_id=Coffee%20Corner"));
        QTest::mouseClick(s.screen->content()->findChild<QPushButton*>(QStringLiteral("shareButton")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !sharer->shared.isEmpty(); }));
        // The shared link is the server's origin followed by the point's username, not its numeric
        // id.
        EXPECT_EQ(sharer->shared.first(), server.origin() + QStringLiteral("/coffeecorner"));
    }
    // A stored website or phone of another kind is refused with the Part's text.
    launcher->opened.clear();
    // A genuine answer is fetched and just three fields are replaced, so the rest of the point
    // stays valid and the outcome depends on those fields alone.
    Json point = test::awaitTask(api->getPointById(QStringLiteral("2"))).toJson();
    point["website"] = "javascript:alert(1)";
    point["phone"] = "+1 555; rm -rf";
    point["color"] = "not a colour";
    // Prepared only after the genuine fetch, since this answer serves a single request and must be
    // left for the page.
    server.respondOnce(QStringLiteral("/api/points/2"), 200, QByteArray::fromStdString(Json{{"data", point}}.dump()));
    Shown s = show(QStringLiteral("2"));
    ASSERT_TRUE(loaded(s));
    // Unusable fields must not turn the whole page into its error face; if they do, the message
    // prints the reason.
    ASSERT_EQ(s.screen->mode(), QStringLiteral("point"))
        << s.screen->controller()->error().value_or(QString()).toStdString();
    EXPECT_EQ(s.screen->topBar()->palette().color(QPalette::Window), QColor(0xFF, 0x57, 0x22))
        << "an unreadable colour takes the points' orange";
    auto* title = s.screen->topBar()->findChild<QLabel*>(QStringLiteral("pageTopBarTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->palette().color(title->foregroundRole()), QColor(Qt::white)) << "the title reads as the icons do";
    // The theme is replaced for the whole application, and pending events are delivered before the
    // colour is read again. The light theme is put back for the steps that follow.
    AppTheme::apply(*qApp, AppTheme::dark());
    drainEvents();
    EXPECT_EQ(title->palette().color(title->foregroundRole()), QColor(Qt::white)) << "also after a theme change";
    AppTheme::apply(*qApp, AppTheme::light());
    QTest::mouseClick(s.screen->content()->findChild<QPushButton*>(QStringLiteral("websiteButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack(s) == QLatin1String("Failed to open: javascript:alert(1)"); }));
    // Removed so that the next wait can only end on the text about the phone.
    s.overlay->clearSnackBars();
    QTest::mouseClick(s.screen->content()->findChild<QPushButton*>(QStringLiteral("phoneButton")), Qt::LeftButton);
    // The refused number appears unchanged after "tel:", spaces included, unlike the accepted one
    // above.
    ASSERT_TRUE(waitUntil([&] { return snack(s) == QLatin1String("Failed to open: tel:+1 555; rm -rf"); }));
    // The list was emptied before this half, so anything in it would come from one of the two
    // refused links.
    EXPECT_TRUE(launcher->opened.isEmpty());
}

// Two users, three looks and three widths give 18 pictures, plus one of the full map. Besides the
// pictures, each view is checked for labels that are too low for their text.
TEST_F(PointDetailsTest, OwnerAndVisitorViewsInEveryLookWithTheFullMap)
{
    struct Look {
        const char* language;
        bool dark;
    };
    for (qint64 user : {1, 2}) {
        signIn(user);
        for (const Look& look : {Look{"en", false}, Look{"ru", true}, Look{"ar", false}}) {
            AppLocalizations::load(LocaleId(QString::fromLatin1(look.language)));
            // The text direction is set separately from the language; loading Arabic texts alone
            // is not relied on to mirror the layout.
            qApp->setLayoutDirection(QLatin1String(look.language) == QLatin1String("ar") ? Qt::RightToLeft
                                                                                         : Qt::LeftToRight);
            AppTheme::apply(*qApp, look.dark ? AppTheme::dark() : AppTheme::light());
            for (int width : {400, 800, 1280}) {
                Shown s = show(QStringLiteral("1"), width);
                ASSERT_TRUE(loaded(s));
                auto* map = s.screen->content()->findChild<MapView*>();
                ASSERT_TRUE(map);
                // The result is ignored on purpose: tiles that have not settled after five seconds
                // may spoil the picture but do not fail the test.
                waitUntil([&] { return map->tilesSettled(); }, 5000);
                drainEvents();
                // The first arg() call fills %1 to %3 in one go and the second fills the remaining
                // %4, giving names such as point_details_visitor_en_light_400.
                save(s.root.get(), QStringLiteral("point_details_%1_%2_%3_%4")
                                       .arg(user == 1 ? QStringLiteral("owner") : QStringLiteral("visitor"),
                                            QString::fromLatin1(look.language),
                                            look.dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                       .arg(width));
                // No text of the page is cut: each label gets the height its text needs.
                for (QLabel* label : s.screen->content()->findChildren<QLabel*>()) {
                    // Hidden and empty labels have no text to cut, and the height for a width
                    // matters only for labels that wrap.
                    if (!label->isVisibleTo(s.root.get()) || label->text().isEmpty() || !label->wordWrap())
                        continue;
                    // The needed height is asked for at the width the label really got, so a
                    // narrow layout that wraps into more lines is caught.
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                        << label->text().toStdString() << " at " << width;
                }
                // The full map is tried in one combination only, the narrow English view of the
                // visitor.
                if (width == 400 && user == 2 && QLatin1String(look.language) == QLatin1String("en")) {
                    // The expand button opens the map over the page; Back closes it again.
                    QWidget* expand = s.screen->content()->findChild<QWidget*>(QStringLiteral("expandMap"));
                    QTest::mouseClick(expand, Qt::LeftButton, {}, QPoint(10, 10));
                    // There is no full map until the button has been pressed, so a non-null
                    // pointer marks it as open.
                    ASSERT_TRUE(waitUntil([&] { return s.screen->mapStack()->fullMap() != nullptr; }));
                    EXPECT_FALSE(s.screen->topBar()->isVisible());
                    waitUntil([&] { return s.screen->mapStack()->fullMap()->tilesSettled(); }, 5000);
                    save(s.root.get(), QStringLiteral("point_details_full_map_400"));
                    // Back starts from the map and must be handled there: the page's top bar,
                    // hidden under the map, has to return.
                    EXPECT_TRUE(goBackFrom(s.screen->mapStack()->fullMap(), s.root.get()));
                    EXPECT_TRUE(s.screen->topBar()->isVisible());
                }
            }
        }
    }
}

// The same renewal is refused twice with different statuses: 402 leads to the top-up dialog, 400
// to a snack bar with the server's words.
TEST_F(PointDetailsTest, TheServersRefusalTextReachesTheUserAndTheTopUpDialog)
{
    signIn(1);
    Shown s = show(QStringLiteral("1"));
    ASSERT_TRUE(loaded(s));
    // The HTTP failure itself only names the status; the answer's "error" text is what counts.
    server.respondOnce(QStringLiteral("/api/points/1/renew"), 402, R"({"error":"Insufficient Vantles"})");
    QTest::mouseClick(s.screen->renewButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.overlay->modalCount() == 1; }));
    QTest::mouseClick(qobject_cast<AlertDialogContent*>(s.overlay->topContent())->action(1), Qt::LeftButton);
    // One dialog is open both before and after the answer, so the count alone cannot show the
    // change; the object name tells the top-up dialog from the renewal one.
    ASSERT_TRUE(waitUntil(
        [&] {
            return s.overlay->modalCount() == 1 &&
                   s.overlay->topContent()->objectName() != QLatin1String("renewDialog");
        },
        10000))
        << "the top-up dialog opens";
    // The overlay has to be empty again, or the next wait for one dialog would be met by this one.
    s.overlay->dismissTop();
    ASSERT_TRUE(waitUntil([&] { return s.overlay->modalCount() == 0; }));
    // Any other refusal: its text in the red snack bar.
    server.respondOnce(QStringLiteral("/api/points/1/renew"), 400, R"({"error":"Renewal is closed today"})");
    // The first prepared answer is used up, so this click meets the second.
    QTest::mouseClick(s.screen->renewButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.overlay->modalCount() == 1; }));
    QTest::mouseClick(qobject_cast<AlertDialogContent*>(s.overlay->topContent())->action(1), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack(s) == QLatin1String("Renewal is closed today"); }, 10000));
    EXPECT_EQ(s.overlay->currentSnackBarOptions()->background, QColor(0xF4, 0x43, 0x36));
}

// The favourite's answer comes after the point's owner changed the point: the store keeps what
// the live event brought and takes only the favourite from the answer.
TEST_F(PointDetailsTest, AFavouriteAnsweredAfterALiveChangeKeepsThatChange)
{
    startAs(1);
    // Reads the stored favourites afresh at each call, which lets the waits below poll it. Empty
    // means that point 2 is not among them.
    const auto stored = [&]() -> std::optional<Point> {
        for (const Point& p : test::awaitTask(db.getFavoritePoints()))
            if (p.id() == 2)
                return p;
        return std::nullopt;
    };
    const QString path = QStringLiteral("/api/points/2/favorite");
    // Alice favourites bob's point; its answer waits while bob changes the point.
    const auto favouriteWhile = [&](const QByteArray& method, const Json& body, const QString& event) {
        // The order carries the scenario: hold the answer, click, change the point as bob, wait
        // for the store to publish that change, and only then let the answer through.
        Shown visitor = show(QStringLiteral("2"));
        ASSERT_TRUE(loaded(visitor));
        // The click must mean adding. If the point were already a favourite, the same click would
        // take it away.
        ASSERT_FALSE(visitor.screen->controller()->favorite());
        // Held before the click, or the answer could arrive ahead of bob's change.
        server.holdAnswers(path);
        QTest::mouseClick(visitor.screen->favoriteButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return server.heldAnswers(path) == 1; }, 10000));
        // The store's publication after bob's change reached the client.
        bool arrived = false, changedLive = false;
        // Two steps are needed: the first flag notes the live event, the second a publication of
        // the store after it. A publication from before the event does not count.
        Subscription events =
            socket->stream().listen([&](const SocketEvent& e) { arrived = arrived || e.type == event; });
        Subscription sub =
            db.favoritesStream().listen([&](const QList<Point>&) { changedLive = changedLive || arrived; });
        ASSERT_EQ(callAs(2, method, QStringLiteral("/api/points/2"), body), 200);
        ASSERT_TRUE(waitUntil([&] { return changedLive; }, 10000));
        // The watch is set up before the release, so the answer cannot slip by unseen.
        ReplyWatch answer(path);
        server.releaseAnswers(path);
        ASSERT_TRUE(answer.wait());
        // The answer having arrived is not enough: the controller must be done with it and queued
        // events delivered before the store is read.
        ASSERT_TRUE(waitUntil([&] { return !visitor.screen->controller()->favoriteBusy(); }, 10000));
        drainEvents();
    };

    favouriteWhile("PUT", Json{{"name", "Book Nook by the bridge"}}, QStringLiteral("point_updated"));
    // A failed ASSERT inside the lambda only returns from the lambda, so the test has to ask here
    // whether to go on.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->name(), QStringLiteral("Book Nook by the bridge"));

    ASSERT_EQ(callAs(1, "POST", path), 200);  // off again, from another device
    // The second round starts from a point that is not a favourite, so the store must first have
    // dropped it.
    ASSERT_TRUE(waitUntil([&] { return !stored(); }, 10000));
    favouriteWhile("DELETE", Json::object(), QStringLiteral("point_deleted"));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(stored()) << "a point deleted on the server is not stored again";
}

// Bob renames and then deletes his point while alice has it open in Arabic: the page takes the
// new name (her bookmark stays filled, though bob's event carries his own), then closes saying in
// her language that the point was deleted.
TEST_F(PointDetailsTest, AnOpenPointFollowsItsOwnersRenameAndDeletion)
{
    startAs(1);
    // Made a favourite before the page opens, so that the bookmark has something to lose when the
    // rename arrives.
    ASSERT_EQ(callAs(1, "POST", QStringLiteral("/api/points/2/favorite")), 200);
    AppLocalizations::load(LocaleId(QStringLiteral("ar")));
    qApp->setLayoutDirection(Qt::RightToLeft);
    nav->routerCanPop = true;
    Shown visitor = show(QStringLiteral("2"));
    ASSERT_TRUE(loaded(visitor));
    // The label is looked up at each poll, so one replaced during a refresh is never used through
    // an old pointer. No label gives an empty name.
    const auto shownName = [&] {
        auto* name = visitor.screen->findChild<QLabel*>(QStringLiteral("pointName"));
        return name ? name->text() : QString();
    };
    // Shows that the name is not there beforehand; otherwise the wait after the rename would end
    // at once and prove nothing.
    ASSERT_NE(shownName(), QStringLiteral("Book Nook by the bridge"));

    ASSERT_EQ(callAs(2, "PUT", QStringLiteral("/api/points/2"), Json{{"name", "Book Nook by the bridge"}}), 200);
    EXPECT_TRUE(waitUntil([&] { return shownName() == QStringLiteral("Book Nook by the bridge"); }, 10000));
    EXPECT_TRUE(visitor.screen->controller()->point()->isFavorited());

    ASSERT_EQ(callAs(2, "DELETE", QStringLiteral("/api/points/2")), 200);
    EXPECT_TRUE(waitUntil([&] { return navigation().contains(QStringLiteral("close")); }, 10000))
        << navigation().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(visitor.overlay->currentSnackBarText(), AppLocalizations::current().pointDeletedElsewhere());
    // The comparison above would also pass if the Arabic table held the English text, so that case
    // is ruled out here.
    EXPECT_NE(AppLocalizations::current().pointDeletedElsewhere(), QStringLiteral("This point was deleted"))
        << "in Arabic";
    // The deletion must close the page once, not once for each way the news may reach it.
    EXPECT_EQ(navigation().count(QStringLiteral("close")), 1);
}

namespace {

// The text drawn the way a widget in that direction draws it, from its start edge.
QImage drawnText(const QString& text, const QFont& font, Qt::LayoutDirection direction)
{
    // Both drawings use the same size and format, so two images are equal exactly when their
    // pixels are.
    QImage image(600, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setLayoutDirection(direction);
    // AlignAbsolute keeps AlignLeft at the left in a right-to-left painter too. Without it the two
    // drawings would start at opposite edges and differ even with the same order.
    p.drawText(QRect(0, 0, 600, 40), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter, text);
    return image;
}

}  // namespace

// Right to left, a phone number, a username and a contact's handle keep their own order:
// "+49 30 1234567" must not read "1234567 30 49+", nor "@coffeecorner" read "coffeecorner@".
TEST_F(PointDetailsTest, NumbersAndNamesKeepTheirOwnOrderInRightToLeftText)
{
    signIn(2);
    AppLocalizations::load(LocaleId(QStringLiteral("ar")));
    qApp->setLayoutDirection(Qt::RightToLeft);
    {
        Shown s = show(QStringLiteral("1"));
        ASSERT_TRUE(loaded(s));
        // The values are the plain texts as a person should read them. Pictures are compared
        // instead of strings, because a shown text may carry invisible direction marks and still
        // look the same.
        const struct {
            const char* object;
            QString value;
        } cases[] = {
            {"phoneButton", QStringLiteral("+49 30 1234567")},
            {"pointUsername", QStringLiteral("@coffeecorner")},
            {"contactValue", QStringLiteral("@coffeecorner")},
        };
        for (const auto& k : cases) {
            QWidget* widget = s.screen->content()->findChild<QWidget*>(QString::fromLatin1(k.object));
            ASSERT_TRUE(widget) << k.object;
            // One of the two casts fits and the other gives null. A widget that is neither yields
            // an empty text, which then fails the comparison.
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            const auto* label = qobject_cast<QLabel*>(widget);
            const QString shown = button ? button->text() : label ? label->text() : QString();
            // The right-to-left drawing stands for the widget only if the widget is itself laid
            // out that way.
            ASSERT_EQ(widget->layoutDirection(), Qt::RightToLeft) << k.object;
            QFont font = widget->font();
            font.setUnderline(false);  // the order is in the glyphs
            EXPECT_EQ(drawnText(shown, font, Qt::RightToLeft), drawnText(k.value, font, Qt::LeftToRight))
                << k.object << " reads as " << shown.toStdString();
        }
    }
    // Language and direction belong to the application, not to this page, so they are put back for
    // what runs next.
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    qApp->setLayoutDirection(Qt::LeftToRight);
}

// A point deleted before it is opened: the page says so in the user's language, whatever text
// the server gave.
TEST_F(PointDetailsTest, ADeletedPointIsNotFoundInTheUsersLanguage)
{
    signIn(1);
    // Bob, the owner, deletes the point before any page is opened, so the loads below meet a
    // missing point and not a live deletion.
    ASSERT_EQ(callAs(2, "DELETE", QStringLiteral("/api/points/2")), 200);
    const struct {
        const char* language;
        QString text;
    } cases[] = {
        {"en", QStringLiteral("Point not found")},
        {"ar", QStringLiteral("النقطة غير موجودة")},
        {"de", QStringLiteral("Punkt nicht gefunden")},
        {"ru", QStringLiteral("Точка не найдена")},
    };
    for (const auto& c : cases) {
        AppLocalizations::load(LocaleId(QString::fromLatin1(c.language)));
        // A new page is opened for each language, after its texts are loaded, so the message is
        // made in that language.
        Shown s = show(QStringLiteral("2"));
        ASSERT_TRUE(waitUntil([&] { return s.screen->mode() == QLatin1String("error"); }, 10000)) << c.language;
        // The literal fixes the wording; the check after it ties the page to the translation
        // table, so the two cannot drift apart unnoticed.
        EXPECT_EQ(s.screen->failureText(), c.text) << c.language;
        EXPECT_EQ(s.screen->failureText(), AppLocalizations::current().pointNotFound()) << c.language;
    }
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
}

namespace {

// The widest run of blank columns between the first and the last inked column inside a widget,
// in the band of its text (the rounded outline left out): the gap between an icon and its text.
int widestInnerGap(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    const int inset = 4;
    // The background is taken just inside the skipped outline at mid height, where neither icon
    // nor text is expected.
    const QColor blank = image.pixelColor(inset + 1, image.height() / 2);
    // A column is inked if one pixel in the middle third of the height differs from the background
    // by more than 90 over the three channels together. On white, a grey of 225 gives exactly 90
    // and is blank, while 224 gives 93 and counts.
    const auto inked = [&](int x) {
        for (int y = image.height() / 3; y < image.height() * 2 / 3; ++y) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - blank.red()) + std::abs(c.green() - blank.green()) +
                    std::abs(c.blue() - blank.blue()) >
                90)
                return true;
        }
        return false;
    };
    // A run of blanks is counted only when ink follows ink: ink in columns 10 to 20 and 27 to 60
    // gives a gap of 6. Blanks before the first ink are dropped and those after the last are never
    // compared.
    int first = -1, last = -1, widest = 0, run = 0;
    for (int x = inset; x < image.width() - inset; ++x) {
        if (!inked(x)) {
            ++run;
            continue;
        }
        if (first >= 0)
            widest = std::max(widest, run);
        else
            first = x;
        last = x;
        run = 0;
    }
    // -1 means no ink or a single inked column, so there is no gap to speak of.
    return first < 0 || last == first ? -1 : widest;
}

}  // namespace

// The phone and website buttons hold their icon right beside the text, and the chat row's arrow
// follows the chat's name, at every width and in both directions.
TEST_F(PointDetailsTest, IconsSitBesideTheirTexts)
{
    signIn(2);
    // Arabic is tried narrow and English both narrow and wide, so mirrored and unmirrored rows are
    // covered in light and dark.
    const struct {
        const char* language;
        int width;
        bool dark;
    } looks[] = {{"ar", 400, false}, {"ar", 400, true}, {"en", 1280, false}, {"en", 1280, true}, {"en", 400, false}};
    for (const auto& look : looks) {
        // Adds the look to each failure message in this round of the loop.
        SCOPED_TRACE(std::string(look.language) + " " + std::to_string(look.width) + (look.dark ? " dark" : " light"));
        const bool rtl = QLatin1String(look.language) == QLatin1String("ar");
        AppLocalizations::load(LocaleId(QString::fromLatin1(look.language)));
        qApp->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::apply(*qApp, look.dark ? AppTheme::dark() : AppTheme::light());
        Shown s = show(QStringLiteral("1"), look.width);
        ASSERT_TRUE(loaded(s));
        // Pending layout work has to be done before positions and pixels are read.
        drainEvents();
        for (const char* name : {"phoneButton", "websiteButton"}) {
            auto* button = s.screen->content()->findChild<QPushButton*>(QString::fromLatin1(name));
            ASSERT_TRUE(button) << name;
            const int gap = widestInnerGap(button);
            // A result of -1, from a button with nothing drawn on it, fails here instead of
            // passing as a small gap.
            EXPECT_GE(gap, 0) << name;
            // Spaces between the words of the text are measured too, so they must stay within the
            // 10 pixels as well.
            EXPECT_LE(gap, 10) << name << ": the icon stands apart from " << button->text().toStdString();
        }
        QWidget* link = s.screen->content()->findChild<QWidget*>(QStringLiteral("pointChatLink"));
        ASSERT_TRUE(link);
        QWidget* arrow = s.screen->content()->findChild<QWidget*>(QStringLiteral("pointChatArrow"));
        ASSERT_TRUE(arrow);
        // The distance runs from the end of the name to the near edge of the arrow, mirrored for
        // Arabic. Left to right, a name at 40 with width 100 and an arrow at 148 are 8 apart;
        // right to left, a name at 200 and an arrow at 180 with width 12 are 8 apart too.
        const int between = rtl ? link->x() - (arrow->x() + arrow->width()) : arrow->x() - (link->x() + link->width());
        // A negative distance means that the arrow overlaps the name or stands on its wrong side.
        EXPECT_GE(between, 0);
        EXPECT_LE(between, 12) << "the arrow follows the chat's name";
    }
}

namespace {

// The width of what is drawn on the image (pixels unlike its top-left one).
int inkWidth(const QImage& image)
{
    const QRgb blank = image.pixel(0, 0);
    // The limits start crossed, so an image without ink leaves right below left and yields 0.
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != blank) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // Both outer columns belong to the ink: columns 10 to 49 are 40 wide.
    return right < left ? 0 : right - left + 1;
}

}  // namespace

// A keycap emoji ("3️⃣") is the point's emoji: the page draws the one colour keycap, as it draws
// any other emoji, not a "3" beside an empty keycap.
TEST_F(PointDetailsTest, AKeycapEmojiIsDrawnAsOneColourGlyph)
{
    signIn(2);
    // A keycap is a sequence of three characters: the digit or sign, a variation selector and the
    // enclosing keycap. The cup is a single character and serves as the ordinary case.
    for (const QString& emoji :
         {QStringLiteral("3\uFE0F\u20E3"), QStringLiteral("#\uFE0F\u20E3"), QStringLiteral("☕")}) {
        // Alice owns the point and changes it before bob's page opens, so the emoji comes with the
        // normal load.
        ASSERT_EQ(callAs(1, "PUT", QStringLiteral("/api/points/1"), Json{{"emoji", emoji.toStdString()}}), 200);
        Shown s = show(QStringLiteral("1"));
        ASSERT_TRUE(loaded(s));
        auto* shown = s.screen->content()->findChild<QLabel*>(QStringLiteral("pointEmoji"));
        ASSERT_TRUE(shown);
        // The text must stay untouched, so what follows is purely a matter of how it is drawn.
        EXPECT_EQ(shown->text(), emoji);
        // The colour face alone draws the sequence as its one glyph.
        QFont alone(QStringLiteral("Noto Color Emoji"));
        // The widths can be compared within two pixels only if the reference has the size the page
        // uses.
        alone.setPixelSize(40);
        // Without font merging no other font can step in for the plain "3", so the reference shows
        // what the colour font does by itself.
        alone.setStyleStrategy(QFont::NoFontMerging);
        QImage reference(160, 80, QImage::Format_ARGB32_Premultiplied);
        reference.fill(Qt::white);
        QPainter p(&reference);
        p.setFont(alone);
        p.drawText(reference.rect(), Qt::AlignCenter, emoji);
        // The reference is finished before its pixels are measured.
        p.end();
        QImage drawn(shown->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        // Empty render flags leave out the window background and child widgets, so the label's own
        // drawing lands on white and the top-left pixel serves as the blank colour.
        shown->render(&drawn, {}, {}, QWidget::RenderFlags());
        // Too wide means that the digit stands beside its keycap; too narrow, checked next, means
        // that the glyph is cut or missing. A reference of 46 pixels allows 44 to 48.
        EXPECT_LE(inkWidth(drawn), inkWidth(reference) + 2) << emoji.toStdString() << " falls apart";
        EXPECT_GE(inkWidth(drawn), inkWidth(reference) - 2) << emoji.toStdString();
    }
}
