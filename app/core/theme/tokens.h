#pragma once

#include <QColor>
#include <QLatin1StringView>

#include <array>

namespace zelmo {

// Fixed colours the screens use beside the scheme: the same in light and dark. Colours that
// follow the theme come from the scheme (schemeFor in core/theme/theme.h).
namespace AppColors {
inline const QColor seed{0x21, 0x96, 0xF3};         // #2196F3, also the app's plain blue
inline const QColor failure{0xF4, 0x43, 0x36};      // #F44336, errors, destructive actions, draft marks
inline const QColor success{0x4C, 0xAF, 0x50};      // #4CAF50
inline const QColor warning{0xFF, 0x98, 0x00};      // #FF9800
inline const QColor deepOrange{0xFF, 0x57, 0x22};   // #FF5722
inline const QColor amber{0xFF, 0xA0, 0x00};        // #FFA000, the e-mail verification banner
inline const QColor purple{0x9C, 0x27, 0xB0};       // #9C27B0
inline const QColor grey{0x9E, 0x9E, 0x9E};         // #9E9E9E, hints and inactive marks
inline const QColor greyLight{0xE0, 0xE0, 0xE0};    // #E0E0E0, dividers, handles, disabled fills
inline const QColor greyLighter{0xEE, 0xEE, 0xEE};  // #EEEEEE
inline const QColor greyMedium{0xBD, 0xBD, 0xBD};   // #BDBDBD
inline const QColor greyDark{0x75, 0x75, 0x75};     // #757575, secondary text on white
inline const QColor greyDarker{0x61, 0x61, 0x61};   // #616161
inline const QColor defaultChat{0x00, 0x7A, 0xFF};  // #007AFF, a chat without a colour of its own
inline const QColor neutralGrey{0x80, 0x80, 0x80};  // #808080, translucent outlines that read on either theme
inline const QColor darkFill{0x30, 0x30, 0x30};     // #303030, fills that stay dark grey in the dark theme
// Hues by their palette shade (50 lightest, 900 darkest).
inline const QColor grey50{0xFA, 0xFA, 0xFA};         // #FAFAFA
inline const QColor grey100{0xF5, 0xF5, 0xF5};        // #F5F5F5
inline const QColor grey900{0x21, 0x21, 0x21};        // #212121, text on light amber
inline const QColor red50{0xFF, 0xEB, 0xEE};          // #FFEBEE
inline const QColor red200{0xEF, 0x9A, 0x9A};         // #EF9A9A
inline const QColor red300{0xE5, 0x73, 0x73};         // #E57373
inline const QColor red600{0xE5, 0x39, 0x35};         // #E53935, reputation lost, a new avatar's colour
inline const QColor red700{0xD3, 0x2F, 0x2F};         // #D32F2F
inline const QColor red800{0xC6, 0x28, 0x28};         // #C62828
inline const QColor pink500{0xE9, 0x1E, 0x63};        // #E91E63
inline const QColor pink700{0xC2, 0x18, 0x5B};        // #C2185B
inline const QColor purple800{0x6A, 0x1B, 0x9A};      // #6A1B9A
inline const QColor blue400{0x42, 0xA5, 0xF5};        // #42A5F5
inline const QColor blue600{0x1E, 0x88, 0xE5};        // #1E88E5
inline const QColor blue700{0x19, 0x76, 0xD2};        // #1976D2
inline const QColor blue800{0x15, 0x65, 0xC0};        // #1565C0
inline const QColor cyan500{0x00, 0xBC, 0xD4};        // #00BCD4
inline const QColor cyan800{0x00, 0x83, 0x8F};        // #00838F
inline const QColor teal500{0x00, 0x96, 0x88};        // #009688
inline const QColor green200{0xA5, 0xD6, 0xA7};       // #A5D6A7
inline const QColor green600{0x43, 0xA0, 0x47};       // #43A047, reputation gained
inline const QColor green700{0x38, 0x8E, 0x3C};       // #388E3C
inline const QColor green800{0x2E, 0x7D, 0x32};       // #2E7D32
inline const QColor yellow500{0xFF, 0xEB, 0x3B};      // #FFEB3B
inline const QColor amber50{0xFF, 0xF8, 0xE1};        // #FFF8E1
inline const QColor amber200{0xFF, 0xE0, 0x82};       // #FFE082
inline const QColor amber500{0xFF, 0xC1, 0x07};       // #FFC107
inline const QColor amber600{0xFF, 0xB3, 0x00};       // #FFB300, ratings
inline const QColor amber800{0xFF, 0x8F, 0x00};       // #FF8F00
inline const QColor orange400{0xFF, 0xA7, 0x26};      // #FFA726
inline const QColor orange700{0xF5, 0x7C, 0x00};      // #F57C00
inline const QColor orange800{0xEF, 0x6C, 0x00};      // #EF6C00
inline const QColor darkGold{0xB8, 0x86, 0x0B};       // #B8860B
inline const QColor deepPurple300{0x95, 0x75, 0xCD};  // #9575CD, immune squares on a dark map
inline const QColor deepPurple500{0x67, 0x3A, 0xB7};  // #673AB7, immune squares
inline const QColor blueGrey300{0x90, 0xA4, 0xAE};    // #90A4AE
inline const QColor blueGrey500{0x60, 0x7D, 0x8B};    // #607D8B
inline const QColor blueGrey600{0x54, 0x6E, 0x7A};    // #546E7A
inline const QColor blueGrey800{0x37, 0x47, 0x4F};    // #37474F
}  // namespace AppColors

// A colour with an alpha of 0 to 255: the translucent shades of black, white and the tokens
// that are drawn over other parts.
inline QColor translucent(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// Shades drawn over content in more than one place.
namespace Shades {
inline const QColor scrim = translucent(Qt::black, 138);  // black at 54 %: scrims, dark chips over maps
inline const QColor veil = translucent(Qt::black, 66);    // black at 26 %: a preview that cannot be used yet
}  // namespace Shades

// Colour texts as chats store them.
namespace ChatColors {
// The colour of a chat that has none of its own.
inline constexpr QLatin1StringView defaultText{"#007AFF"};
// The swatches a new chat's colour is picked from, in the order they are offered; the first
// is preselected.
inline constexpr std::array<QLatin1StringView, 12> swatches{
    QLatin1StringView{"#FF6B6B"}, QLatin1StringView{"#4ECDC4"}, QLatin1StringView{"#45B7D1"},
    QLatin1StringView{"#96CEB4"}, QLatin1StringView{"#FFEAA7"}, QLatin1StringView{"#DDA0DD"},
    QLatin1StringView{"#98D8C8"}, QLatin1StringView{"#F7DC6F"}, QLatin1StringView{"#BB8FCE"},
    QLatin1StringView{"#85C1E9"}, QLatin1StringView{"#F8C471"}, QLatin1StringView{"#82E0AA"}};
}  // namespace ChatColors

// Emblem colours of squares on a territory map, as texts like the chats' own colours.
namespace EmblemColors {
inline constexpr QLatin1StringView enemy{"#FF3B30"};       // another chat's square without a colour
inline constexpr QLatin1StringView immune{"#007AFF"};      // a free square under immunity
inline constexpr QLatin1StringView freeSquare{"#34C759"};  // a free square
}  // namespace EmblemColors

// Spacing steps in pixels: layout margins, spacings and paddings.
namespace Spacing {
inline constexpr int xxs = 2;
inline constexpr int xs = 4;
inline constexpr int sm = 8;
inline constexpr int md = 12;
inline constexpr int lg = 16;
inline constexpr int xl = 20;
inline constexpr int xxl = 24;
inline constexpr int xxxl = 32;
}  // namespace Spacing

// Type steps: font pixel sizes.
namespace FontSize {
inline constexpr int caption = 11;  // badges, chips, tiny labels
inline constexpr int small = 12;    // hints, field errors, timestamps
inline constexpr int compact = 13;  // list subtitles, secondary lines
inline constexpr int body = 14;     // body text
inline constexpr int bodyLarge = 15;
inline constexpr int title = 16;          // list titles, row labels, buttons
inline constexpr int titleLarge = 18;     // dialog titles
inline constexpr int headlineSmall = 20;  // page titles
inline constexpr int headline = 22;
inline constexpr int headlineLarge = 24;  // profile and chat names
}  // namespace FontSize

// Corner radii in pixels.
namespace Radius {
inline constexpr int xs = 4;     // text fields
inline constexpr int sm = 8;     // small cards, outlined boxes
inline constexpr int md = 12;    // cards
inline constexpr int lg = 16;    // sheets
inline constexpr int pill = 20;  // buttons
}  // namespace Radius

}  // namespace zelmo
