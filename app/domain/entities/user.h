#pragma once

#include "core/json/json.h"
#include "core/time/date_time.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zelmo {

// One user account: the signed-in user, a profile, a chat's owner or member. Its JSON form is
// also the cached sign-in ("cached_user") and the profile update body; times are local.
class User {
public:
    struct Data {
        qint64 id = 0;
        QString email{};
        std::optional<QString> name{};
        std::optional<QString> avatarUrl{};
        std::optional<QString> avatarEmoji{};
        std::optional<QString> avatarColor{};
        std::optional<QString> bio{};
        std::optional<QString> status{};
        std::optional<QString> username{};
        qint64 reputationScore = 100;
        qint64 trustLevel = 3;
        QStringList badges{};
        bool isVerified = false;
        bool isLocal = false;
        bool emailVerified = false;
        std::optional<DateTime> lastViolation{};
        DateTime createdAt{};
        DateTime updatedAt{};
        qint64 balance = 0;
        QString language = QStringLiteral("en");
        bool operator==(const Data&) const = default;
    };

    User() = default;
    explicit User(Data data) : d(std::move(data)) {}

    qint64 id() const { return d.id; }
    const QString& email() const { return d.email; }
    const std::optional<QString>& name() const { return d.name; }
    const std::optional<QString>& avatarUrl() const { return d.avatarUrl; }
    const std::optional<QString>& avatarEmoji() const { return d.avatarEmoji; }
    const std::optional<QString>& avatarColor() const { return d.avatarColor; }
    const std::optional<QString>& bio() const { return d.bio; }
    const std::optional<QString>& status() const { return d.status; }
    const std::optional<QString>& username() const { return d.username; }
    qint64 reputationScore() const { return d.reputationScore; }
    qint64 trustLevel() const { return d.trustLevel; }
    const QStringList& badges() const { return d.badges; }
    bool isVerified() const { return d.isVerified; }
    bool isLocal() const { return d.isLocal; }
    bool emailVerified() const { return d.emailVerified; }
    const std::optional<DateTime>& lastViolation() const { return d.lastViolation; }
    const DateTime& createdAt() const { return d.createdAt; }
    const DateTime& updatedAt() const { return d.updatedAt; }
    qint64 balance() const { return d.balance; }
    const QString& language() const { return d.language; }
    const Data& data() const { return d; }

    // Raises TypeError on a wrong kind or missing required key, and the converters' errors on times.
    static User fromJson(const Json& json);
    // Another user's public record (a chat's owner, a member, a blocked user): the fields private
    // to its owner (e-mail, balance, language, times) may be absent, and read as empty or default.
    static User fromCard(const Json& json);
    // Nineteen keys ("balance" is not written); times as local ISO-8601 text.
    Json toJson() const;

    // Each given value replaces its field; a field cannot be cleared this way.
    struct Changes {
        std::optional<QString> name{};
        std::optional<QString> avatarEmoji{};
        std::optional<QString> avatarColor{};
        std::optional<QString> bio{};
        std::optional<QString> language{};
    };
    User copyWith(const Changes& changes) const;

    bool operator==(const User& o) const { return d == o.d; }

private:
    Data d;
};

size_t qHash(const User& user, size_t seed = 0);

// What sign-in, registration, refresh and the stored-session check give: the bearer token
// and the user.
struct AuthResult {
    QString token;
    User user;
};

}  // namespace zelmo
