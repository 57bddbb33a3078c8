#ifndef LAUNCHERFOLDER_H
#define LAUNCHERFOLDER_H

#include <QString>

// The launcher writes, and deletes, archives and version folders relative to
// its working directory, so it must run in a folder of its own, never in
// whatever folder it happened to be started from.
namespace LauncherFolder {

// Where the folder comes from, in the order the choice is made.
enum class Source {
    HomeOption,  // --home DIR on the command line
    Environment, // KESTRUNE_HOME
    Portable,    // a portable copy: the marker file lies beside the program
    PerUser      // the per-user application data folder
};

struct Inputs
{
    QString homeOption;      // --home, empty when not given
    QString homeEnvironment; // KESTRUNE_HOME, empty when not set
    bool portableMarker = false;
    QString programFolder; // where the executable lies
    QString perUserFolder; // QStandardPaths' per-user data folder
};

struct Choice
{
    Source source = Source::PerUser;
    QString path; // absolute
};

// The folder the launcher uses. An installed launcher cannot write beside
// itself (Program Files is read-only for a player), so only a portable copy,
// which says so with the marker, keeps its data there.
Choice choose(const Inputs& inputs);

// The file beside the program that marks a portable copy. Only Windows
// builds look for it; a portable Linux copy can say --home.
QString portableMarkerName();

// Remembers --home for path() and enter(); call before them.
void setHomeOption(const QString& folder);

// The launcher's own folder for this run, from the real inputs. Needs the
// application name to be set first.
QString path();

// Creates the folder when missing and makes it the working directory.
bool enter(QString* error = nullptr);

} // namespace LauncherFolder

#endif // LAUNCHERFOLDER_H
