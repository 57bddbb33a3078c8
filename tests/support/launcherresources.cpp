#include "launcherresources.h"

#include "appfonts.h"

#include <QtGlobal>

void initLauncherResources()
{
    Q_INIT_RESOURCE(resources);
    registerBundledFonts();
}
