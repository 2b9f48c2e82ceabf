// The one scaffold of a page that loads.
#include "core/theme/material_icons.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/load_state_page.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zelmo;

TEST(LoadStatePage, ShowsLoadingThenTheFailureWithRetryThenEmptyOrContent)
{
    // The whole sequence runs once with the default error view and once with a LoadErrorView that
    // has an icon, so both must offer the same text and retry button.
    for (const bool iconFace : {false, true}) {
        LoadStatePage page;
        auto* content = new QLabel(QStringLiteral("rows"));
        auto* empty = new QLabel(QStringLiteral("none"));
        page.setContent(content, empty);
        if (iconFace)
            page.body()->useErrorView(new LoadErrorView(MaterialIcons::error, 48, 12));
        QSignalSpy retries(&page, &LoadStatePage::retryRequested);
        EXPECT_TRUE(page.isLoading());
        EXPECT_EQ(page.failureText(), QString());

        page.showFailure(QStringLiteral("The server is down"));
        EXPECT_FALSE(page.isLoading());
        EXPECT_EQ(page.failureText(), QStringLiteral("The server is down")) << "icon face " << iconFace;
        // The button is looked up inside the widget on show, by object name, so a retry button on
        // a hidden face would not satisfy the test.
        auto* retry = page.body()->currentWidget()->findChild<QPushButton*>(QStringLiteral("retryButton"));
        ASSERT_NE(retry, nullptr) << "icon face " << iconFace;
        EXPECT_EQ(retry->text(), AppLocalizations::current().retry());
        retry->click();
        EXPECT_EQ(retries.count(), 1);

        // The flag says whether the result is empty: true picks the second widget given to
        // setContent, false the first.
        page.showContent(true);
        EXPECT_EQ(page.body()->currentWidget(), empty);
        page.showContent(false);
        EXPECT_EQ(page.body()->currentWidget(), content);
        // Showing content also clears the text of the earlier failure.
        EXPECT_EQ(page.failureText(), QString());
        page.showLoading();
        EXPECT_TRUE(page.isLoading());
    }
}
