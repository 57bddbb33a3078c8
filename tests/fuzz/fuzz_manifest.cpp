// The manifest reader on any bytes a server could send: it must neither
// crash, nor run past its bounds, nor hand on a catalogue that breaks its own
// rules.

#include "foldername.h"
#include "manifest.h"
#include "manifestresult.h"
#include "manifesttrust.h"

#include <QByteArray>
#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Ends in abort(), which the fuzzer reports as a crash and keeps the input for. Unlike assert(),
// it also works in builds with NDEBUG.
void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "manifest rule broken: %s\n", what);
        std::abort();
    }
}

// Holds for both readings, with and without the digest rule, so an empty digest passes here.
void checkCatalogue(const ManifestResult& result)
{
    require(result.catalogue.size() <= ManifestResult::MaxServers, "servers within the bound");
    int clients = 0;
    QSet<QString> serverKeys;
    for (auto server = result.catalogue.cbegin(); server != result.catalogue.cend(); ++server) {
        require(!server->isEmpty(), "no server without a client");
        // The folded keys are compared, not the names: two names that fold alike would mean one
        // folder for two servers.
        require(!serverKeys.contains(folderNameKey(server.key())), "servers fold apart");
        serverKeys.insert(folderNameKey(server.key()));
        // A new set for each server, since two servers may have clients of the same name.
        QSet<QString> clientKeys;
        for (auto info = server->cbegin(); info != server->cend(); ++info) {
            ++clients;
            require(info->server == server.key() && info->client == info.key(),
                    "entries filed under their own names");
            require(!clientKeys.contains(folderNameKey(info.key())), "clients fold apart");
            clientKeys.insert(folderNameKey(info.key()));
            require(info->sha256.isEmpty() || info->sha256.size() == 64, "digest of 64 digits");
            // -1 stands for an entry without a size; anything lower is a broken rule.
            require(info->size >= -1, "a size or none");
        }
    }
    // The count runs over all servers, so the bound is on the whole catalogue and not on one
    // server.
    require(clients <= ManifestResult::MaxClients, "clients within the bound");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString text = decodeManifest(bytes);
    // The first byte picks the access code, so guarded entries are reached too.
    const QString code = size > 0 && (data[0] & 1) ? QStringLiteral("kestrune-beta") : QString();
    // The first byte also stays in the text. A text that starts with an opening brace, 0x7B, is
    // odd and gets the code; one that starts with a blank, 0x20, is even and gets none.
    const ManifestResult result = readManifest(text, code);

    require(result.homeNews.size() <= ManifestResult::HomeNewsSlots, "slides within their slots");
    require(result.news.size() <= ManifestResult::NewsSlots, "tiles within their slots");
    require(result.elementNames.size() <= ManifestResult::MaxElements, "elements within the bound");
    checkCatalogue(result);
    // A malformed serial has to read as 0, and a well-formed one is never negative.
    require(result.serial >= 0 && (!result.serialMalformed || result.serial == 0),
            "a serial is a count");
    require(!result.expires.isValid() || result.expires.timeSpec() == Qt::UTC, "expiry in UTC");

    // With a manifest key every client offered can be checked.
    ManifestReadRules rules;
    rules.requireArchiveDigest = true;
    // The same text and code are read again, so only the rule differs, and entries without a
    // digest must now be gone.
    const ManifestResult signedReading = readManifest(text, code, rules);
    checkCatalogue(signedReading);
    for (const auto& server : signedReading.catalogue) {
        for (const ClientInfo& info : server)
            require(info.sha256.size() == 64, "a signed manifest offers checked archives only");
    }
    // A refusal is recognised by the first error line alone. Nothing read before it may remain in
    // the catalogue or the news.
    if (!result.errorLines.isEmpty() &&
        result.errorLines.first().startsWith(QLatin1String("ERROR: MANIFEST: REFUSED")))
        require(result.catalogue.isEmpty() && result.news.isEmpty(), "a refusal applies nothing");
    return 0;
}
