#ifndef LAUNCHERRESOURCES_H
#define LAUNCHERRESOURCES_H

// Makes the launcher's built-in images and fonts available to a test, as
// main() does for the program, and gives the test executable a credential-store
// entry of its own. Call after the QApplication exists.
void initLauncherResources();

#endif // LAUNCHERRESOURCES_H
