#ifndef PANELFIXTURE_H
#define PANELFIXTURE_H

#include "clientinfo.h"
#include "serverbutton.h"
#include "testform.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Small helpers shared by the server panel and selection tests.

// A catalogue from "server|client|version" texts.
inline ClientCatalogue catalogueOf(const QStringList& entries)
{
    ClientCatalogue catalogue;
    for (const QString& entry : entries) {
        const QStringList f = entry.split(QLatin1Char('|'));
        catalogue[f.value(0)][f.value(1)] = ClientInfo(
            f.value(2), QStringLiteral("http://127.0.0.1:9/client.zip"), f.value(1), f.value(0));
    }
    return catalogue;
}

// A logo picture in the artwork's proportion, of one colour.
inline bool writeLogo(const QString& path, const QColor& colour)
{
    QImage image(320, 150, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

// True once the logo of every column built has arrived (or failed). Tests
// wait for this before they end, so that no late logo is cached into the next
// test's folder. A panel that fits builds every column.
inline bool logosSettled(const testform& w)
{
    for (const ServerButton* button : w.serverButtons)
        if (button->getButton() && !button->getPixmap())
            return false;
    return true;
}

// Collects the warnings logged while it lives; they still reach the log.
class WarningLog
{
public:
    WarningLog()
    {
        instance = this;
        previous = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog()
    {
        qInstallMessageHandler(previous);
        instance = nullptr;
    }
    WarningLog(const WarningLog&) = delete;
    WarningLog& operator=(const WarningLog&) = delete;

    QStringList warnings;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg && instance)
            instance->warnings << message;
        if (previous)
            previous(type, context, message);
    }

    static inline WarningLog* instance = nullptr;
    static inline QtMessageHandler previous = nullptr;
};

#endif // PANELFIXTURE_H
