#include "testform.h"

// Client folder tree. Not built yet.
QString testform::getParentDir()
{
    return QString();
}

QString testform::getClientDir(QString)
{
    return QString();
}

QString testform::getInstalledVersion()
{
    return QString();
}

void testform::deleteOlderVersions() {}
void testform::deleteInstallationFiles() {}
