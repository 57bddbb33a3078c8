#ifndef LAUNCHERRESOURCES_H
#define LAUNCHERRESOURCES_H

// Makes the launcher's built-in images and fonts available to a test, as
// main() does for the program. Call after the QApplication exists.
void initLauncherResources();

#endif // LAUNCHERRESOURCES_H
