#pragma once

#include "core/intl/plural_rules.h"

#include <QHash>
#include <QString>

#include <optional>
#include <span>
#include <variant>

namespace zelmo::intl {

// A message argument: an integer or a text, inserted in its plain form.
using MessageArg = std::variant<qint64, QString>;
using MessageArgs = std::span<const MessageArg>;

// Decimal digits without grouping for an integer (minus sign when negative); a text unchanged.
QString argumentText(const MessageArg& arg);

// Replaces each {n} of the template by argument n in one pass: an inserted argument is never
// scanned again, so an argument holding "{1}" shows literally. A placeholder without an
// argument stays as written.
QString substitute(QStringView templateText, MessageArgs args);

// One catalogue entry: a fixed text, a template over arity arguments, or the plural forms of
// a count.
class MessageEntry {
public:
    static MessageEntry fixedText(QString text);
    static MessageEntry templateText(QString text, int arity);
    // Over the count {0} and arity - 1 more arguments. Throws std::invalid_argument when the
    // Other form is missing.
    static MessageEntry plural(PluralForms forms, int arity = 1);

    bool isPlural() const { return std::holds_alternative<PluralForms>(m_body); }
    int arity() const { return m_arity; }
    // The fixed text or template; the Other form of a plural.
    const QString& text() const;
    const PluralForms* pluralForms() const { return std::get_if<PluralForms>(&m_body); }

    // A plural entry takes the count as its first argument and throws std::invalid_argument
    // when it is not an integer.
    QString evaluate(MessageArgs args) const;

private:
    MessageEntry(std::variant<QString, PluralForms> body, int arity) : m_body(std::move(body)), m_arity(arity) {}

    std::variant<QString, PluralForms> m_body;
    int m_arity = 0;
};

// The catalogue of one locale: message name to entry, built once and never changed.
class MessageLookup {
public:
    MessageLookup(QString localeName, QHash<QString, MessageEntry> messages)
        : m_localeName(std::move(localeName)), m_messages(std::move(messages))
    {
    }

    const QString& localeName() const { return m_localeName; }
    const QHash<QString, MessageEntry>& messages() const { return m_messages; }
    const MessageEntry* entry(const QString& name) const;
    // The entry's text for the arguments; none when the catalogue lacks the name.
    std::optional<QString> evaluate(const QString& name, MessageArgs args) const;

private:
    QString m_localeName;
    QHash<QString, MessageEntry> m_messages;
};

}  // namespace zelmo::intl
