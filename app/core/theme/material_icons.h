#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>

#include <optional>

class QLabel;

namespace zelmo {

// Material icons by the code points the app's screens use, drawn from the installed Material
// icon font. Each code point maps to an icon name and from there to the glyph of the font on
// this system.
namespace MaterialIcons {

// Every icon the screens draw, named once, by the code point the lookup table is keyed by. Where the
// table holds two code points for one icon (the same glyph), the name takes the first.
inline constexpr uint accessTime = 0xE03A;
inline constexpr uint accountBalance = 0xE040;
inline constexpr uint accountBalanceWallet = 0xE041;
inline constexpr uint add = 0xE047;
inline constexpr uint allInclusive = 0xE07E;
inline constexpr uint arrowBack = 0xE092;
inline constexpr uint arrowDownward = 0xE097;
inline constexpr uint arrowForwardIos = 0xE09C;
inline constexpr uint arrowUpward = 0xE0A0;
inline constexpr uint calendarToday = 0xE0CC;
inline constexpr uint block = 0xE0E1;
inline constexpr uint bookmark = 0xE0F1;
inline constexpr uint bookmarkBorder = 0xE0F4;
inline constexpr uint build = 0xE116;
inline constexpr uint chat = 0xE153;
inline constexpr uint chatBubble = 0xE154;
inline constexpr uint chatBubbleOutline = 0xE155;
inline constexpr uint checkCircle = 0xE15A;
inline constexpr uint chevronRight = 0xE15F;
inline constexpr uint close = 0xE16A;
inline constexpr uint contentCopy = 0xE190;
inline constexpr uint contentCut = 0xE191;
inline constexpr uint devices = 0xE1B1;
inline constexpr uint deleteIcon = 0xE1BB;
inline constexpr uint deleteForever = 0xE1BC;
inline constexpr uint directions = 0xE1D1;
inline constexpr uint done = 0xE1F6;
inline constexpr uint doneAll = 0xE1F7;
inline constexpr uint edit = 0xE21A;
inline constexpr uint email = 0xE22A;
inline constexpr uint error = 0xE237;
inline constexpr uint errorOutline = 0xE238;
inline constexpr uint event = 0xE23E;
inline constexpr uint exitToApp = 0xE243;
inline constexpr uint expandMore = 0xE246;
inline constexpr uint fitnessCenter = 0xE28D;
inline constexpr uint flag = 0xE28E;
inline constexpr uint forum = 0xE2C3;
inline constexpr uint fullscreen = 0xE2CB;
inline constexpr uint group = 0xE2EC;
inline constexpr uint helpOutline = 0xE30B;
inline constexpr uint laptopMac = 0xE320;
inline constexpr uint laptopWindows = 0xE321;
inline constexpr uint hotel = 0xE322;
inline constexpr uint phoneIphone = 0xE325;
inline constexpr uint insertEmoticon = 0xE351;
inline constexpr uint keyboardArrowRight = 0xE356;
inline constexpr uint language = 0xE366;
inline constexpr uint link = 0xE37F;
inline constexpr uint localCafe = 0xE38D;
inline constexpr uint localGasStation = 0xE394;
inline constexpr uint localGroceryStore = 0xE395;
inline constexpr uint localHospital = 0xE396;
inline constexpr uint localLibrary = 0xE399;
inline constexpr uint localPharmacy = 0xE39E;
inline constexpr uint localPostOffice = 0xE3A3;
inline constexpr uint locationOn = 0xE3AB;
inline constexpr uint lock = 0xE3AE;
inline constexpr uint lockOutline = 0xE3B1;
inline constexpr uint login = 0xE3B2;
inline constexpr uint manageAccounts = 0xE3C6;
inline constexpr uint map = 0xE3C8;
inline constexpr uint monetizationOn = 0xE3F7;
inline constexpr uint movie = 0xE40D;
inline constexpr uint museum = 0xE414;
inline constexpr uint notifications = 0xE44F;
inline constexpr uint notificationsNone = 0xE451;
inline constexpr uint openInNew = 0xE45B;
inline constexpr uint park = 0xE478;
inline constexpr uint pauseCircleOutline = 0xE47F;
inline constexpr uint people = 0xE486;
inline constexpr uint person = 0xE491;
inline constexpr uint personAddAlt1 = 0xE494;
inline constexpr uint personAddDisabled = 0xE495;
inline constexpr uint personOutline = 0xE497;
inline constexpr uint phone = 0xE4A2;
inline constexpr uint place = 0xE4C9;
inline constexpr uint playArrow = 0xE4CB;
inline constexpr uint playCircleOutline = 0xE4CE;
inline constexpr uint pushPin = 0xE4F4;
inline constexpr uint qrCode = 0xE4F5;
inline constexpr uint qrCodeScanner = 0xE4F7;
inline constexpr uint refresh = 0xE514;
inline constexpr uint reply = 0xE528;
inline constexpr uint timer = 0xE556;
inline constexpr uint school = 0xE559;
inline constexpr uint search = 0xE567;
inline constexpr uint send = 0xE571;
inline constexpr uint share = 0xE593;
inline constexpr uint shield = 0xE596;
inline constexpr uint shoppingBasket = 0xE59C;
inline constexpr uint star = 0xE5FD;
inline constexpr uint stop = 0xE606;
inline constexpr uint store = 0xE60A;
inline constexpr uint storefront = 0xE60C;
inline constexpr uint theaterComedy = 0xE655;
inline constexpr uint trendingDown = 0xE67D;
inline constexpr uint trendingUp = 0xE67F;
inline constexpr uint warning = 0xE6CB;
inline constexpr uint android = 0xE859;
inline constexpr uint infoOutline = 0xE88F;
inline constexpr uint logout = 0xE9BA;
inline constexpr uint emojiEvents = 0xEA23;
inline constexpr uint addReaction = 0xEE49;
inline constexpr uint deleteSweep = 0xEFAB;
inline constexpr uint keyboard = 0xF019;
inline constexpr uint outlinedFlag = 0xF07B;
inline constexpr uint addLocationOutlined = 0xF193;
inline constexpr uint chatOutlined = 0xF1C6;
inline constexpr uint payments = 0xF266;
inline constexpr uint pushPinOutlined = 0xF2D7;
inline constexpr uint report = 0xF30F;
inline constexpr uint shieldOutlined = 0xF3A8;
inline constexpr uint verified = 0xF47C;
inline constexpr uint gpsFixed = 0xF02A0;

struct Entry {
    uint codePoint;           // the code point screens ask for
    const char* name;         // icon name
    uint glyph;               // code point in the installed font
    bool matchTextDirection;  // mirrored in right-to-left layouts
};

// Registers the icon font with the application once; false when the font file is missing.
bool ensureLoaded();
// The font family to draw glyphs with ("Material Icons").
QString family();
QFont font(int pixelSize);

std::optional<Entry> lookup(uint codePoint);
QString name(uint codePoint);   // empty when unknown
QString glyph(uint codePoint);  // the one-character text to draw; empty when unknown

// The icon painted at the given size and colour; mirrored when asked and the entry says so.
QPixmap pixmap(uint codePoint, int size, const QColor& color, bool rightToLeft = false, qreal devicePixelRatio = 1.0);
QIcon icon(uint codePoint, int size, const QColor& color, bool rightToLeft = false);
// The icon in a colour of the application's palette read each time it is drawn: it follows a
// theme switch without being set again (disabled, in the role's disabled colour).
QIcon icon(uint codePoint, int size, QPalette::ColorRole role, bool rightToLeft = false);
// Shows the icon on a label in a colour of the application's palette, drawn again whenever the
// palette changes.
void showOn(QLabel* label, uint codePoint, int size, QPalette::ColorRole role, bool rightToLeft = false);

}  // namespace MaterialIcons

}  // namespace zelmo
