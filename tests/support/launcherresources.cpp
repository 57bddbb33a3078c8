#include "launcherresources.h"

#include "appfonts.h"

#include <QCoreApplication>
#include <QtGlobal>

void initLauncherResources()
{
    Q_INIT_RESOURCE(resources);
    registerBundledFonts();
    // Each test executable keeps its access code in a credential-store entry
    // of its own: tests run in parallel, and the store answers after the
    // window is built, so a code another test left must not reach this one.
    if (qEnvironmentVariableIsEmpty("KESTRUNE_CREDENTIAL_KEY"))
        qputenv("KESTRUNE_CREDENTIAL_KEY",
                ("Kestrune Online Launcher/access-code/test/" + QCoreApplication::applicationName())
                    .toUtf8());
}
