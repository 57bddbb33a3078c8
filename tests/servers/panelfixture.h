#ifndef PANELFIXTURE_H
#define PANELFIXTURE_H

#include "clientinfo.h"
#include "serverbutton.h"
#include "testform.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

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

// True once every logo fetch of the panel has ended. Tests wait for this
// before they end, so that no late logo is cached into the next test's folder.
inline bool logosSettled(const testform& w)
{
    for (const ServerButton* button : w.serverButtons)
        if (!button->getPixmap())
            return false;
    return true;
}

#endif // PANELFIXTURE_H
