#include "credentialstore.h"

#include "buildconfig.h"

#include <QDebug>
#include <QEventLoop>
#include <QTimer>

#include <qt5keychain/keychain.h>

#include <memory>

namespace {

// Long enough for a keyring that has to start first or asks the player to
// unlock it, short enough that a store that never answers does not keep the
// window from appearing for long.
constexpr int answerTimeoutMs = 10000;

using JobPtr = std::unique_ptr<QKeychain::Job>;

// Runs the job and waits for its answer. Null when none came in time; the
// job then deletes itself whenever it ends.
JobPtr runToEnd(QKeychain::Job* job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(answerTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        job->setAutoDelete(true);
        qWarning().noquote() << "credential store: no answer in time";
        return nullptr;
    }
    return JobPtr(job);
}

void reportFailure(const QKeychain::Job& job)
{
    // The store's own message names the failure, never the secret.
    qWarning().noquote() << "credential store unavailable:" << job.errorString();
}

} // namespace

CredentialStore::CredentialStore(const QString& service, const QString& key)
    : m_service(service), m_key(key)
{
}

QString CredentialStore::launcherService()
{
    return QStringLiteral("Kestrune Online Launcher");
}

CredentialStore CredentialStore::launcherEntry()
{
    const QString key = BuildConfig::value("KESTRUNE_CREDENTIAL_KEY",
                                           launcherService() + QStringLiteral("/access-code"));
    return CredentialStore(launcherService(), key);
}

namespace {

CredentialStore::ReadResult resultOf(const QKeychain::ReadPasswordJob& job, QString* code)
{
    code->clear();
    switch (job.error()) {
    case QKeychain::NoError:
        *code = job.textData();
        return CredentialStore::ReadResult::Found;
    case QKeychain::EntryNotFound:
        return CredentialStore::ReadResult::NotFound;
    default:
        reportFailure(job);
        return CredentialStore::ReadResult::Unavailable;
    }
}

} // namespace

void CredentialStore::readLater(QObject* context, ReadAnswer answer) const
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_key);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // Whichever comes first, the answer or the time-out, is the only one.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(job, &QKeychain::Job::finished, context, [job, answer, answered] {
        if (*answered)
            return;
        *answered = true;
        QString code;
        const ReadResult result = resultOf(*job, &code);
        answer(result, code);
    });
    QTimer::singleShot(answerTimeoutMs, context, [answer, answered] {
        if (*answered)
            return;
        *answered = true;
        qWarning().noquote() << "credential store: no answer in time";
        answer(ReadResult::Unavailable, QString());
    });
    job->start();
}

CredentialStore::ReadResult CredentialStore::read(QString* code) const
{
    code->clear();
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(m_key);
    const JobPtr done = runToEnd(job);
    if (!done)
        return ReadResult::Unavailable;
    return resultOf(*job, code);
}

bool CredentialStore::write(const QString& code) const
{
    QKeychain::Job* job = nullptr;
    if (code.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(m_service);
    } else {
        auto* writeJob = new QKeychain::WritePasswordJob(m_service);
        writeJob->setTextData(code);
        job = writeJob;
    }
    job->setKey(m_key);
    const JobPtr done = runToEnd(job);
    if (!done)
        return false;
    // Removing an entry that is not there leaves the store as wanted.
    const bool ok = job->error() == QKeychain::NoError ||
                    (code.isEmpty() && job->error() == QKeychain::EntryNotFound);
    if (!ok)
        reportFailure(*job);
    return ok;
}
