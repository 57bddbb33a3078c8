// The settings line as any file could hold it: reading must not crash, and a
// line read once must write and read back as the same line.

#include "settingsline.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "settings line rule broken: %s\n", what);
        std::abort();
    }
}

bool same(const SettingsLine& a, const SettingsLine& b)
{
    return a.valid == b.valid && a.server == b.server && a.client == b.client &&
           a.rememberSettings == b.rememberSettings && a.code == b.code;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const SettingsLine line = SettingsLine::parse(text);
    const Settings settings = line.toSettings(QString());
    if (!line.valid) {
        require(settings.server.isEmpty() && settings.client.isEmpty() && settings.rememberSettings,
                "an invalid line gives the defaults");
        return 0;
    }
    const QString written = line.format();
    require(!written.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\n')),
            "no line end of its own");
    require(same(SettingsLine::parse(written), line), "a line reads back as written");
    require(line.toSettings(QStringLiteral("stored")).auth == QLatin1String("stored"),
            "the stored code wins");
    return 0;
}
