#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace zelmo {

class Chat;

// What the chat editor starts with.
struct EditChatValues {
    QString name;
    QString description;
    QString username;
    QString fee;    // the point creation fee as decimal text
    QString emoji;  // empty when the chat's icon is no emoji
    QColor color;   // the chat's colour, else AppColors::defaultChat
    int background = 0;
    bool allowPoints = true;
    bool allowMessages = true;
    bool autoban = false;
};
EditChatValues editChatInitialValues(const Chat& chat);

inline constexpr int kEditChatNameMax = 30;
inline constexpr int kEditChatDescriptionMax = 500;

// Blank after trimming.
bool editChatNameMissing(const QString& text);
// The fee must parse as an integer ≥ 0.
bool editChatFeeValid(const QString& text);

// The body of a profile save: trimmed texts, "#RRGGBB", the fee (0 when it does not parse) and
// the icon only when an emoji is chosen.
struct ChatProfileUpdate {
    QString name;
    QString description;
    QString color;
    std::optional<QString> icon;
    qint64 background = 0;
    bool allowPoints = true;
    bool allowMessages = true;
    qint64 fee = 0;
    bool autoban = false;
};
ChatProfileUpdate chatProfileUpdate(const EditChatValues& values);

}  // namespace zelmo
