#ifndef GLINTEGRATION_H
#define GLINTEGRATION_H

#include <QByteArray>

// Qt's X11 OpenGL integration loads the whole OpenGL stack at start (tens of
// MiB, and threads of its own) although nothing in the launcher draws with
// OpenGL: the glow and every picture are painted in software. So the launcher
// asks for none, unless the environment has chosen an integration itself.
namespace GlIntegration {

// The value for QT_XCB_GL_INTEGRATION, given what the environment holds
// (empty when it chose nothing): the environment's choice, else "none".
QByteArray wanted(const QByteArray& environmentChoice);

// Puts the choice into the environment on X11 systems; elsewhere it does
// nothing. Call before the application object exists.
void applyBeforeStart();

} // namespace GlIntegration

#endif // GLINTEGRATION_H
