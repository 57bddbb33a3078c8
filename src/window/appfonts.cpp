#include "appfonts.h"

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QResource>
#include <QStringList>

namespace {

// The face's bytes. A resource stored uncompressed is handed over in place,
// so the font database and the rasteriser share the program image's copy and
// no face is held on the heap.
QByteArray faceData(const QString& path)
{
    const QResource resource(path);
    if (!resource.isValid())
        return QByteArray();
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return resource.uncompressedData();
    return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                   int(resource.size()));
}

} // namespace

void registerBundledFonts()
{
    // Once per process: a second registration would hold every face twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    for (const char* file : {":/fonts/KestruneSans-Regular.ttf", ":/fonts/KestruneSans-Bold.ttf",
                             ":/fonts/KestruneSans-Heavy.ttf"})
        QFontDatabase::addApplicationFontFromData(faceData(QString::fromLatin1(file)));
    // The bundled faces are Latin subsets of Lato, renamed as its licence
    // asks of a modified version. The style sheets name "Lato": a Lato the
    // system has wins, else the bundled faces stand in.
    QFont::insertSubstitution(QStringLiteral("Lato"), bundledFamily());
    // No face is called "Lato Bold", which the slide titles ask for: the bold
    // face registers as style Bold of the family, and the style sheet's font
    // shorthand resets the weight to normal, so a substitution onto the family
    // would show the regular face. The heavy face is a family of its own whose
    // normal face is heavy, so the titles stay bold.
    QFont::insertSubstitution(QStringLiteral("Lato Bold"),
                              bundledFamily() + QStringLiteral(" Heavy"));
}

QString bundledFamily()
{
    return QStringLiteral("Kestrune Sans");
}
