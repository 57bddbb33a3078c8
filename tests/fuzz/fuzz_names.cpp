// The version and folder name rules on any names a manifest or a folder could
// hold: no crash, no name that leaves its folder, and rankings that keep
// their own promises.

#include "clientfolders.h"
#include "foldername.h"

#include <QDir>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "name rule broken: %s\n", what);
        std::abort();
    }
}

void checkName(const QString& name)
{
    require(sameFolderName(name, name), "a name is its own folder");
    require(sameFolderName(name, name.toUpper()) == sameFolderName(name.toUpper(), name),
            "folding is symmetric");
    if (!isUsableFolderName(name))
        return;
    // One folder inside its parent, whatever the platform makes of it.
    const QString path = QStringLiteral("root/") + name;
    require(QDir::cleanPath(path) == path, "a usable name stays one folder inside its parent");
    require(!name.endsWith(QLatin1Char('.')) && !name.endsWith(QLatin1Char(' ')),
            "no trailing dot or blank");
    require(!isWindowsDeviceName(name), "no device");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QStringList listing = text.split(QLatin1Char('\n'));
    for (const QString& name : listing) {
        checkName(name);
        versionScore(name);
    }

    const QString best = bestInstalledVersion(listing);
    if (best.isEmpty()) {
        for (const QString& name : listing)
            require(versionScore(name) <= 0, "nothing better than none");
    } else {
        require(listing.contains(best) && versionScore(best) > 0, "the best is listed");
        for (const QString& name : listing)
            require(versionScore(name) <= versionScore(best), "the best scores highest");
    }

    const QString keep = listing.first();
    const QStringList removed = versionsToRemove(listing, keep);
    for (const QString& name : removed) {
        require(listing.contains(name), "only listed names are removed");
        require(!sameFolderName(name, keep), "the kept folder is never removed");
        require(name != QLatin1String(".") && name != QLatin1String(".."), "never . or ..");
    }
    return 0;
}
