/*
 * Saves an edited point through the repository and checks the whole request body and the point
 * that comes back. An update replaces every field, so a text left empty is a request to clear it.
 */
#include "data/repositories/point_editing_repository_impl.h"

#include "repository_fixture.h"
#include "support/await_task.h"

using namespace zelmo;
using zelmo::test::awaitTask;

using PointEditingRepositoryTest = zelmo::test::RepositoryTest;

TEST_F(PointEditingRepositoryTest, AnUpdateSendsEveryFieldInOrderAndEmptyTextsClearTheirFields)
{
    storeToken(server.issueToken(2));
    PointEditingRepositoryImpl repository(api);
    // Working hours and phone are left unset on purpose: they must still go out as "" and not be
    // dropped from the body.
    PointUpdate update;
    update.name = QStringLiteral("Book Nook Two");
    update.description = QStringLiteral("Used books");
    update.emoji = QStringLiteral("📚");
    update.color = QStringLiteral("#12abef");
    update.website = QStringLiteral("https://books.example");
    update.autoRenew = true;
    update.tags = {QStringLiteral("#books"), QStringLiteral("#café")};
    const Point saved = awaitTask(repository.updatePoint(QStringLiteral("2"), update));

    const auto sent = requestsTo(QStringLiteral("/api/points/2"));
    ASSERT_EQ(sent.size(), 1);
    // A byte comparison: it fixes the order of the keys and requires the emoji and the "é" to
    // travel as plain UTF-8, not as escapes.
    EXPECT_EQ(sent[0].body.toStdString(),
              R"({"name":"Book Nook Two","description":"Used books","emoji":"📚","color":"#12abef","working_hours":"",)"
              R"("auto_renew":true,"phone":"","website":"https://books.example","tags":["#books","#café"]})");
    EXPECT_EQ(saved.name(), update.name);
    EXPECT_EQ(saved.tags(), update.tags);
    EXPECT_FALSE(saved.phone()) << "an empty phone clears it";
    EXPECT_EQ(saved.website(), update.website);
}
