/*
 * Swaps in a Qt message handler that keeps the text of one category's messages, until the
 * destructor puts the previous handler back. The handler is a plain function, so its state is
 * static, and the lines stay readable until the next object clears them.
 */
#pragma once
// The lines one logging category writes while an object of this class lives.

#include <QByteArray>
#include <QByteArrayView>
#include <QLoggingCategory>
#include <QStringList>

namespace zelmo::test {

class CategoryLog {
public:
    explicit CategoryLog(const char* category) : m_previous(qInstallMessageHandler(&CategoryLog::handle))
    {
        s_category = category;
        s_lines.clear();
    }
    ~CategoryLog() { qInstallMessageHandler(m_previous); }
    CategoryLog(const CategoryLog&) = delete;
    CategoryLog& operator=(const CategoryLog&) = delete;
    static const QStringList& lines() { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // Other categories' messages are dropped, not passed to the previous handler.
        if (context.category && QByteArrayView(context.category) == QByteArrayView(s_category))
            s_lines << message;
    }
    static inline QStringList s_lines;
    static inline QByteArray s_category;
    QtMessageHandler m_previous;
};

}  // namespace zelmo::test
