#ifndef CREDENTIALSTORE_H
#define CREDENTIALSTORE_H

#include <QString>

#include <functional>

class QObject;

// One entry of the platform's per-user credential store (Secret Service on
// Linux, Credential Manager on Windows). The store answers asynchronously;
// read() and write() wait for its answer, a few seconds at most, so the
// caller can act on it at once, and readLater() does not wait. The insecure
// fallback, which would put the secret into a plain settings file, is never
// used.
class CredentialStore
{
public:
    enum class ReadResult { Found, NotFound, Unavailable };

    CredentialStore(const QString& service, const QString& key);

    // The launcher's access-code entry. Windows names a credential by its key
    // alone, so the key carries the launcher's name too. KESTRUNE_CREDENTIAL_KEY
    // replaces the key, so a staging launcher or a test run keeps its own code.
    static CredentialStore launcherEntry();
    static QString launcherService();

    QString service() const { return m_service; }
    QString key() const { return m_key; }

    // Unavailable covers every failure other than a missing entry: no
    // session bus, a locked or absent keyring, no answer in time.
    ReadResult read(QString* code) const;

    // Starts a read and returns at once. The answer comes through the event
    // loop of the calling thread, exactly once, unless context is gone by
    // then: Unavailable when the store has not answered within the same
    // time read() waits.
    using ReadAnswer = std::function<void(ReadResult result, const QString& code)>;
    void readLater(QObject* context, ReadAnswer answer) const;

    // Stores the code; an empty code removes the entry. True when the store
    // now holds exactly this.
    bool write(const QString& code) const;

private:
    QString m_service;
    QString m_key;
};

#endif // CREDENTIALSTORE_H
