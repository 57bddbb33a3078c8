#ifndef MESSAGECATCHER_H
#define MESSAGECATCHER_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every Qt message (the launcher's diagnostic lines on standard
// error, and the store library's) while it lives, and passes each on.
class MessageCatcher
{
public:
    MessageCatcher()
    {
        caught().clear();
        previous() = qInstallMessageHandler(&MessageCatcher::handle);
    }
    ~MessageCatcher() { qInstallMessageHandler(previous()); }
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;

    // The messages caught so far that hold the text.
    QStringList containing(const QString& text) const { return caught().filter(text); }
    QStringList messages() const { return caught(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        caught() << message;
        if (previous())
            previous()(type, context, message);
    }
    static QStringList& caught()
    {
        static QStringList messages;
        return messages;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
};

#endif // MESSAGECATCHER_H
