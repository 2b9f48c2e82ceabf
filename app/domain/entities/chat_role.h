#pragma once

#include <QString>

namespace zelmo {

// A person's role in a chat, read once from the server's text. A role this client does not know
// keeps its text, so it is shown and sent back as the server wrote it.
class ChatRole {
public:
    enum Kind { guest, viewer, member, local, moderator, admin, owner, banned, other };

    ChatRole(Kind kind = guest) : m_kind(kind) {}  // implicit: a role is its kind
    static ChatRole fromWire(const QString& text);

    Kind kind() const { return m_kind; }
    // The server's text for the role.
    QString wireName() const;

    bool operator==(const ChatRole& o) const { return m_kind == o.m_kind && m_other == o.m_other; }
    bool operator==(Kind kind) const { return m_kind == kind; }

private:
    Kind m_kind;
    QString m_other;  // the text of a role of kind `other`
};

}  // namespace zelmo
