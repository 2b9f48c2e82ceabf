#pragma once

#include <QColor>
#include <QLatin1StringView>

#include <array>

namespace zelmo {

// Fixed colours the screens use beside the scheme: the same in light and dark. Colours that
// follow the theme come from the scheme (schemeFor in core/theme/theme.h).
namespace AppColors {
inline const QColor seed{0x21, 0x96, 0xF3};         // #2196F3, also the app's plain blue
inline const QColor failure{0xF4, 0x43, 0x36};      // #F44336, errors and destructive actions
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
}  // namespace AppColors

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
inline constexpr int caption = 11;      // badges, chips, tiny labels
inline constexpr int small = 12;        // hints, field errors, timestamps
inline constexpr int compact = 13;      // list subtitles, secondary lines
inline constexpr int body = 14;         // body text
inline constexpr int bodyLarge = 15;
inline constexpr int title = 16;        // list titles, row labels, buttons
inline constexpr int titleLarge = 18;   // dialog titles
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
