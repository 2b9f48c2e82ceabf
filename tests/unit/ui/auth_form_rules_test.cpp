/*
 * Checks the rules behind the auth form: the shape of an email, the message a field validator
 * gives for bad input, and the side padding for a window width. The email table calls
 * isEmailShaped directly, while the validator test compares texts that depend on the loaded
 * locale.
 */
#include "core/intl/locale_id.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/auth/auth_form_rules.h"

#include <gtest/gtest.h>

using namespace zelmo;
using namespace zelmo::AuthFormRules;

TEST(AuthFormRules, EmailPattern)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const std::vector<Case> cases{
        {"anna@example.com", true},
        {"an.na-b_c@my-mail.example.org", true},  // hyphens and dots before "@", hyphens in domain parts
        {"a@b.co", true},
        {"a@b.info", true},
        {"a@b.c", false},       // last part of one character
        {"a@b.museum", false},  // last part of five or more
        {"a+b@example.com", false},
        {"a@example", false},
        {"@example.com", false},
        {"anna@example.com ", false},  // nothing is trimmed
        {" anna@example.com", false},
        {"ánna@example.com", false},  // \w is ASCII
        {"anna@exa mple.com", false},
        {"a\n@example.com", false},
    };
    // EXPECT_EQ does not stop the loop, so the streamed text tells which rows failed.
    for (const Case& c : cases)
        EXPECT_EQ(isEmailShaped(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(AuthFormRules, ValidatorsGiveTheFirstFailingRulesMessage)
{
    // The expected messages are English, so this locale is loaded before the validators run.
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    EXPECT_EQ(validateEmail(""), QStringLiteral("Please enter your email"));
    EXPECT_EQ(validateEmail("x"), QStringLiteral("Please enter a valid email"));
    // A result that tests false means the input was accepted; otherwise it holds the message.
    EXPECT_FALSE(validateEmail("anna@example.com"));
    EXPECT_EQ(validatePassword(""), QStringLiteral("Please enter your password"));
    // Five characters fail and six pass, so the minimum itself is allowed.
    EXPECT_EQ(validatePassword("12345"), QStringLiteral("Password must be at least 6 characters"));
    EXPECT_FALSE(validatePassword("123456"));
    EXPECT_EQ(validateName(""), QStringLiteral("Please enter your name"));
    EXPECT_EQ(validateName("a"), QStringLiteral("Name must be at least 2 characters"));
    EXPECT_FALSE(validateName(" a"));  // not trimmed
    EXPECT_EQ(validateConfirmation("", "secret1"), QStringLiteral("Please confirm your password"));
    EXPECT_EQ(validateConfirmation("secret1 ", "secret1"), QStringLiteral("Passwords do not match"));
    EXPECT_FALSE(validateConfirmation("secret1", "secret1"));
}

TEST(AuthFormRules, FormIsCentredAt480OnWideWindows)
{
    EXPECT_EQ(horizontalPadding(1000), 260);
    // Centring would give (600 - 480) / 2 = 60 here, but 600 still gets the fixed 24.
    EXPECT_EQ(horizontalPadding(600), 24);
    // The first width that is centred: (601 - 480) / 2 = 60.5, not rounded to whole pixels.
    EXPECT_EQ(horizontalPadding(601), 60.5);
    EXPECT_EQ(horizontalPadding(320), 24);
}
