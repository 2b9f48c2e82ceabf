#pragma once

#include <QPointer>
#include <QWidget>

#include <concepts>
#include <memory>
#include <optional>

namespace zelmo {

// Closes the dialog or sheet that holds the widget (any widget inside its content) without a
// value; false when no open one holds it. The same as OverlayHost::close.
bool closeOverlayOf(QWidget* insideOverlay);

// How a dialog's or sheet's content closes with a value: made once for the content, shared by
// the controls that close it, and handed to OverlayHost::showDialog/showBottomSheet, so the value
// given and the value awaited are one type (another type does not compile).
template <typename R>
class OverlayCloser {
public:
    explicit OverlayCloser(QWidget* content) : m_content(content), m_value(std::make_shared<std::optional<R>>()) {}

    QWidget* content() const { return m_content; }

    // Closes the overlay holding the content with `value`; nothing when it is no longer open
    // (dismissed already).
    template <typename V>
    requires std::same_as<std::remove_cvref_t<V>, R>
    void close(V&& value) const
    {
        // The awaiting caller resumes later on the event loop, after the value is stored.
        if (closeOverlayOf(m_content))
            *m_value = R(std::forward<V>(value));
    }
    // Closes it without a value.
    void dismiss() const { closeOverlayOf(m_content); }

    // What it was closed with so far.
    std::optional<R> value() const { return *m_value; }

private:
    QPointer<QWidget> m_content;
    std::shared_ptr<std::optional<R>> m_value;
};

}  // namespace zelmo
