#ifndef BUILDCONFIG_H
#define BUILDCONFIG_H

#include <QString>

// Values fixed by the build. Each can be overridden at run time by an
// environment variable of the same name, so one binary can be pointed at a
// demo, test or staging server.
namespace BuildConfig {

// The environment variable `name` when it is set and not empty, else `fallback`.
QString value(const char* name, const QString& fallback);

QString baseUrl();      // KESTRUNE_BASE_URL, ends in "/"
QString websiteUrl();   // KESTRUNE_WEBSITE_URL
QString discordUrl();   // KESTRUNE_DISCORD_URL
QString facebookUrl();  // KESTRUNE_FACEBOOK_URL
QString unzipProgram(); // KESTRUNE_UNZIP, a relative path taken from the program's folder
// KESTRUNE_LAUNCHER_VERSION: a whole number; a value that is none gives the
// built-in one.
int launcherVersion();
// KESTRUNE_MANIFEST_KEY: the publisher's public key as base64, or empty
// when manifests are not checked.
QString manifestKey();

// A program named by a relative path ("./unzip.exe") lies beside the
// launcher's executable, which is not the launcher's working folder; a bare
// name is looked up on PATH, an absolute path is kept.
QString besideProgram(const QString& program, const QString& programFolder);

} // namespace BuildConfig

#endif // BUILDCONFIG_H
