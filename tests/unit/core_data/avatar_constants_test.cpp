/*
 * Pins the order and ends of the avatar emoji and colour lists, and checks that each entry is a
 * usable emoji or an opaque colour.
 */
#include "core/constants/avatar_constants.h"
#include "core/utils/color_utils.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace zelmo;

TEST(AvatarConstants, EmojiListOrderAndContent)
{
    const QStringList& e = avatarEmojis();
    ASSERT_GT(e.size(), 1000);
    EXPECT_EQ(e.mid(0, 10),
              QString::fromUtf8("😀 😃 😄 😁 😆 😅 🤣 😂 🙂 🙃").split(QLatin1Char(' ')));
    // A keycap such as 8️⃣ is three code points, so entries are compared as whole strings.
    EXPECT_EQ(e.mid(e.size() - 3), QString::fromUtf8("8️⃣ 9️⃣ 🔟").split(QLatin1Char(' ')));
    for (const QString& s : e)
        EXPECT_TRUE(isEmoji(s)) << s.toStdString();
}

TEST(AvatarConstants, ColoursAreOpaqueAndInOrder)
{
    const QList<QColor>& c = avatarColors();
    ASSERT_EQ(c.size(), 22);
    EXPECT_EQ(colorToHex(c.first()), QStringLiteral("#E53935"));
    EXPECT_EQ(colorToHex(c.last()), QStringLiteral("#455A64"));
    for (const QColor& color : c)
        EXPECT_EQ(color.alpha(), 255);
}
