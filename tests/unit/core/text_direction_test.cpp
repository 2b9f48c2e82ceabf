/*
 * Checks how the direction of a text is kept apart from the side of the screen it sits on. The
 * direction comes from the text's first strong letter, with the interface's direction as the
 * fallback, while the alignment depends on the interface alone. The tests go from the plain
 * functions to a text option that combines both results, and end with a label whose alignment has
 * to follow later changes of its layout direction.
 */
#include "core/utils/text_direction.h"

#include <QLabel>
#include <QTextOption>

#include <gtest/gtest.h>

using namespace zelmo;

TEST(TextDirection, TheFirstStrongLetterDecidesAndNeutralTextFollowsTheInterface)
{
    struct Case {
        const char* what;
        QString text;
        // The two expectations differ only for texts with no deciding letter, where the
        // interface's direction comes through.
        Qt::LayoutDirection inLeftToRight, inRightToLeft;
    } cases[] = {
        {"Latin", QStringLiteral("Hey Alice, coffee later?"), Qt::LeftToRight, Qt::LeftToRight},
        {"Arabic", QStringLiteral("مرحبا، قهوة لاحقا؟"), Qt::RightToLeft, Qt::RightToLeft},
        {"Hebrew", QStringLiteral("שלום?"), Qt::RightToLeft, Qt::RightToLeft},
        {"mixed, Latin first", QStringLiteral("ok مرحبا"), Qt::LeftToRight, Qt::LeftToRight},
        {"mixed, Arabic first", QStringLiteral("مرحبا ok"), Qt::RightToLeft, Qt::RightToLeft},
        {"leading digits and punctuation are skipped", QStringLiteral("12:30 — «ok»"), Qt::LeftToRight,
         Qt::LeftToRight},
        {"leading emoji are skipped", QStringLiteral("\U0001F600 مرحبا"), Qt::RightToLeft, Qt::RightToLeft},
        {"an isolated name does not decide", QStringLiteral("\u2068Bob\u2069 مرحبا"), Qt::RightToLeft, Qt::RightToLeft},
        {"digits and punctuation only", QStringLiteral("123?!"), Qt::LeftToRight, Qt::RightToLeft},
        {"empty", QString(), Qt::LeftToRight, Qt::RightToLeft},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contentDirection(c.text, Qt::LeftToRight), c.inLeftToRight) << c.what;
        EXPECT_EQ(contentDirection(c.text, Qt::RightToLeft), c.inRightToLeft) << c.what;
        // With no definite direction given, the left-to-right column applies, so "123?!" comes out
        // left to right.
        EXPECT_EQ(contentDirection(c.text, Qt::LayoutDirectionAuto), c.inLeftToRight) << c.what;
    }
}

TEST(TextDirection, AlignmentStaysWithTheInterfaceAndNamesAreIsolated)
{
    // Without AlignAbsolute, Qt mirrors left and right once more in a right-to-left widget, which
    // would undo the side already worked out.
    const auto absolute = [](Qt::Alignment a) { return a | Qt::AlignAbsolute; };
    EXPECT_EQ(interfaceAlignment(Qt::AlignLeft | Qt::AlignVCenter, Qt::LeftToRight),
              absolute(Qt::AlignLeft | Qt::AlignVCenter));
    // A plain AlignLeft means the start edge, which is the right side here. The vertical part
    // passes through unchanged.
    EXPECT_EQ(interfaceAlignment(Qt::AlignLeft | Qt::AlignVCenter, Qt::RightToLeft),
              absolute(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(interfaceAlignment(Qt::AlignRight, Qt::RightToLeft), absolute(Qt::AlignLeft));
    EXPECT_EQ(interfaceAlignment(Qt::AlignTop, Qt::RightToLeft), absolute(Qt::AlignRight | Qt::AlignTop))
        << "no horizontal alignment is the start edge";
    EXPECT_EQ(interfaceAlignment(Qt::AlignHCenter, Qt::RightToLeft), absolute(Qt::AlignHCenter));
    EXPECT_EQ(interfaceAlignment(Qt::AlignLeft | Qt::AlignAbsolute, Qt::RightToLeft), absolute(Qt::AlignLeft))
        << "an absolute edge is kept";

    // U+2068 and U+2069 open and close an isolate, so the name's letters do not affect the order
    // of the text around it.
    EXPECT_EQ(isolatedText(QStringLiteral("Hey?")), QStringLiteral("\u2068Hey?\u2069"));
    EXPECT_EQ(isolatedText(QString()), QString()) << "nothing to isolate";

    // The option for a Latin text in a right-to-left interface: its own direction, the interface's edge.
    const QTextOption option = contentTextOption(QStringLiteral("Hey?"), Qt::AlignLeft, Qt::RightToLeft);
    EXPECT_EQ(option.textDirection(), Qt::LeftToRight);
    EXPECT_EQ(option.alignment(), absolute(Qt::AlignRight));
}

TEST(TextDirection, AContentLabelStaysAtTheInterfacesStartEdgeWhenTheDirectionChanges)
{
    QLabel label(QStringLiteral("Hey Alice, coffee later?"));
    label.setLayoutDirection(Qt::RightToLeft);
    alignWithInterface(&label);
    EXPECT_EQ(label.alignment(), Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    // There is no new call to alignWithInterface here: the first one has to keep the label up to
    // date.
    label.setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(label.alignment(), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    alignWithInterface(&label, Qt::AlignLeft | Qt::AlignTop);  // a second call replaces the first
    label.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(label.alignment(), Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
}
