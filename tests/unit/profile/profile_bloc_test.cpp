/*
 * Drives the profile container through loads and saves against a scripted repository and checks
 * the exact order of the states it emits. Events are only queued by add, so each step drains the
 * event loop before looking at the results. The harness records every state twice, as a name and
 * as a value, while the repository records each user it is asked to save. Together they show both
 * what a page would see and what would reach the server.
 */
#include "support/event_loop.h"
#include "unit/profile/profile_fixture.h"

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::drainEvents;

namespace {

// Every field differs from the sample profile, so a field that was not carried over shows up.
// Passing nullopt stands for no emoji chosen.
SaveProfileEvent saveEvent(std::optional<QString> emoji = QStringLiteral("🐼"))
{
    return SaveProfileEvent(QStringLiteral("Anna K"), QStringLiteral("New bio"), std::move(emoji),
                            QStringLiteral("#43A047"), QStringLiteral("de"));
}

}  // namespace

TEST(ProfileBloc, LoadShowsTheUserOrTheFailureText)
{
    test::ProfileBlocHarness h;
    h.repo->current = test::profileUser();
    h.bloc->add(LoadProfileEvent{});
    drainEvents();
    EXPECT_EQ(h.seen, (QStringList{"Loading", "Loaded"}));
    ASSERT_NE(ProfileBloc::loadedUser(h.bloc->state()), nullptr);
    EXPECT_EQ(ProfileBloc::loadedUser(h.bloc->state())->name(), QStringLiteral("Anna"));

    // No cached profile is set here, so the failure has nothing to fall back on and ends in the
    // error state.
    h.repo->loadError = QStringLiteral("offline");
    h.bloc->add(LoadProfileEvent{});
    drainEvents();
    ASSERT_TRUE(std::holds_alternative<ProfileError>(h.bloc->state()));
    EXPECT_EQ(std::get<ProfileError>(h.bloc->state()).message, QStringLiteral("offline"));
}

TEST(ProfileBloc, SavingWhileNotLoadedIsIgnoredAndSendsNothing)
{
    test::ProfileBlocHarness h;
    // The ignored saves leave no trace in the recorded states either: the list below holds only
    // the load and its failure.
    h.bloc->add(saveEvent());  // initial
    drainEvents();
    h.repo->loadError = QStringLiteral("offline");
    h.bloc->add(LoadProfileEvent{});
    drainEvents();
    h.bloc->add(saveEvent());  // error
    drainEvents();
    EXPECT_TRUE(h.repo->sent.empty());
    EXPECT_EQ(h.seen, (QStringList{"Loading", "Error"}));
}

TEST(ProfileBloc, ASaveReplacesOnlyTheEditedFieldsAndEndsLoadedWithTheServersCopy)
{
    test::ProfileBlocHarness h;
    h.repo->current = test::profileUser();
    h.bloc->add(LoadProfileEvent{});
    drainEvents();
    h.seen.clear();

    h.bloc->add(saveEvent(std::nullopt));  // no emoji chosen: the old one stays
    drainEvents();
    EXPECT_EQ(h.seen, (QStringList{"Saving", "Saved", "Loaded"}));
    ASSERT_EQ(h.repo->sent.size(), 1u);
    // Starts from the loaded profile and changes four fields, so the comparison also catches any
    // other field the save altered or lost.
    User::Data expected = test::profileUser().data();
    expected.name = QStringLiteral("Anna K");
    expected.bio = QStringLiteral("New bio");
    expected.avatarColor = QStringLiteral("#43A047");
    expected.language = QStringLiteral("de");
    EXPECT_EQ(h.repo->sent[0].data(), expected) << "id, e-mail, username, reputation and balance as loaded";
    EXPECT_EQ(ProfileBloc::loadedUser(h.bloc->state())->avatarEmoji(), QStringLiteral("🦊"));
}

TEST(ProfileBloc, AFailedSaveReportsTheErrorThenTheOldProfile)
{
    test::ProfileBlocHarness h;
    h.repo->current = test::profileUser();
    h.bloc->add(LoadProfileEvent{});
    drainEvents();
    h.seen.clear();
    // Cleared together with the names, so that an index into one list still matches the other:
    // states[1] is the save error.
    h.states.clear();

    h.repo->saveError = QStringLiteral("Insufficient funds");
    h.bloc->add(saveEvent());
    drainEvents();
    ASSERT_EQ(h.seen, (QStringList{"Saving", "SaveError", "Loaded"}));
    EXPECT_EQ(std::get<ProfileSaveError>(h.states[1]).message, QStringLiteral("Insufficient funds"));
    EXPECT_EQ(std::get<ProfileLoaded>(h.states[2]).user, test::profileUser()) << "unchanged";
}

TEST(ProfileBloc, ASecondSaveWhileTheFirstRunsIsIgnored)
{
    test::ProfileBlocHarness h;
    h.repo->current = test::profileUser();
    h.bloc->add(LoadProfileEvent{});
    drainEvents();
    h.repo->saveGate = std::make_shared<Completer<bool>>();
    h.bloc->add(saveEvent());
    drainEvents();
    // The repository notes a user before it waits at the gate, so a second save that got through
    // would be counted at once.
    h.bloc->add(saveEvent(QStringLiteral("🐯")));
    drainEvents();
    EXPECT_EQ(h.repo->sent.size(), 1u);
    h.repo->saveGate->complete(true);
    drainEvents();
    EXPECT_TRUE(ProfileBloc::loadedUser(h.bloc->state()));
    // Checked again after the gate opens: the second save was dropped, not queued behind the
    // first.
    EXPECT_EQ(h.repo->sent.size(), 1u);
}
