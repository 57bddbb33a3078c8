#ifndef LAUNCHERDIALOGS_H
#define LAUNCHERDIALOGS_H

#include <QString>

class QWidget;

// The launcher's own dialogs (the access code, the restart question, the
// graphics engine, the outdated launcher) in the window's look: a dark panel,
// Lato, the form's blue buttons.

// The style sheet of such a dialog.
QString launcherDialogStyleSheet();

// Gives a dialog that look, and room for its text: a dialog sized for the
// platform's font would cut a line drawn in the launcher's.
void styleLauncherDialog(QWidget* dialog);

#endif // LAUNCHERDIALOGS_H
