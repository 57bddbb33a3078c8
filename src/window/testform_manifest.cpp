#include "testform.h"

// Manifest download and parse. Not built yet: the window stays at
// "Connecting to server...".
void testform::downloadInfo() {}

void testform::loadInfo() {}

QString testform::trimString(QString q)
{
    return q;
}
