/*
 * Turns taps on chat, point and search rows into navigation, using the side pane when the window
 * is wide.
 */
#pragma once

#include "core/navigation/route_state.h"

#include <QString>

namespace zelmo {

class AppNavigator;
class ChatRow;
class Point;
struct ChatHit;
struct MessageHit;
struct PointHit;
struct UserHit;

// What a tap on each kind of row opens.
void openChatRow(AppNavigator& nav, const ChatRow& chat);
void openPointRow(AppNavigator& nav, const Point& point);
void openChatHit(AppNavigator& nav, const ChatHit& hit);
// An id of zero or less is dropped, leaving only the username.
void openUserHit(AppNavigator& nav, const UserHit& hit);
void openPointHit(AppNavigator& nav, const PointHit& hit);
// Does nothing when the hit's chatId is empty.
void openMessageHit(AppNavigator& nav, const MessageHit& hit);
void openNewDirectChat(AppNavigator& nav);

}  // namespace zelmo
