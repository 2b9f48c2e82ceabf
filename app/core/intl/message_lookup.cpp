/*
 * Stores the messages of a locale and produces their final text. MessageLookup::evaluate() finds
 * the entry by name, and the entry either returns its fixed text, fills its template, or lets
 * selectPluralForm() pick a form that is then filled the same way.
 */
#include "core/intl/message_lookup.h"

#include <stdexcept>

namespace zelmo::intl {

QString argumentText(const MessageArg& arg)
{
    if (const auto* n = std::get_if<qint64>(&arg))
        return QString::number(*n);
    return std::get<QString>(arg);
}

QString substitute(QStringView templateText, MessageArgs args)
{
    QString out;
    out.reserve(templateText.size() + 16);
    qsizetype i = 0;
    while (i < templateText.size()) {
        const QChar c = templateText[i];
        if (c == u'{') {
            // Only "{" digits "}" is a placeholder.
            qsizetype j = i + 1;
            size_t index = 0;
            // At most three digits are read, which bounds index at 999 and keeps the
            // multiplication from overflowing.
            while (j < templateText.size() && j - i <= 3 && templateText[j] >= u'0' && templateText[j] <= u'9')
                index = index * 10 + static_cast<size_t>(templateText[j++].unicode() - u'0');
            // When any part of the test fails, only the brace is copied and the scan goes on
            // behind it. With the single argument "Ann", "Hi {0}, {5}" becomes "Hi Ann, {5}".
            if (j > i + 1 && j < templateText.size() && templateText[j] == u'}' && index < args.size()) {
                out += argumentText(args[index]);
                i = j + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

MessageEntry MessageEntry::fixedText(QString text)
{
    return MessageEntry(std::move(text), 0);
}

MessageEntry MessageEntry::templateText(QString text, int arity)
{
    return MessageEntry(std::move(text), arity);
}

MessageEntry MessageEntry::plural(PluralForms forms, int arity)
{
    // text() and selectPluralForm() dereference this form unchecked, so an entry without it must
    // not come into being.
    if (!forms.form(PluralCategory::other))
        throw std::invalid_argument("plural message without an \"other\" form");
    return MessageEntry(std::move(forms), arity);
}

const QString& MessageEntry::text() const
{
    if (const auto* forms = std::get_if<PluralForms>(&m_body))
        return *forms->form(PluralCategory::other);
    return std::get<QString>(m_body);
}

QString MessageEntry::evaluate(MessageArgs args) const
{
    if (const auto* forms = std::get_if<PluralForms>(&m_body)) {
        const qint64* count = args.empty() ? nullptr : std::get_if<qint64>(&args[0]);
        if (!count)
            throw std::invalid_argument("plural message needs an integer count");
        // The count stays among the arguments, so {0} in the chosen form shows it.
        return substitute(selectPluralForm(*count, *forms), args);
    }
    const QString& text = std::get<QString>(m_body);
    // A text of arity 0 skips substitution, so a "{0}" in it is shown literally.
    return m_arity == 0 ? text : substitute(text, args);
}

const MessageEntry* MessageLookup::entry(const QString& name) const
{
    const auto it = m_messages.constFind(name);
    // The pointer leads into m_messages and must not outlive this catalogue.
    return it == m_messages.cend() ? nullptr : &it.value();
}

std::optional<QString> MessageLookup::evaluate(const QString& name, MessageArgs args) const
{
    const MessageEntry* e = entry(name);
    if (!e)
        return std::nullopt;
    return e->evaluate(args);
}

}  // namespace zelmo::intl
