// The keyring's module: QtKeychain's jobs on the session bus, waited for with a timeout.
#include "keyring/KeychainModule.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace {

KeyringAnswer Unavailable(const QString& problem)
{
    KeyringAnswer answer;
    answer.status = KeyringAnswer::Status::Unavailable;
    answer.problem = problem;
    return answer;
}

// Blocks in a local event loop until the job's finished signal or the timeout, and turns the job's
// error code into the answer. onSuccess runs only on NoError, inside the signal handler, while the
// job still exists to be read.
KeyringAnswer Run(QKeychain::Job* job, const std::function<void(KeyringAnswer&)>& onSuccess = {})
{
    // The job deletes itself once finished, so a caller must not delete it or use it after Run
    // returns.
    job->setAutoDelete(true);
    // Never the plain settings file QtKeychain can fall back on.
    job->setInsecureFallback(false);
    KeyringAnswer answer;
    bool finished = false;
    QEventLoop loop;
    // With loop as the context object, the connection ends when Run returns. A job finishing after
    // the timeout therefore cannot write to answer and finished, which are gone by then.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
        finished = true;
        switch (done->error()) {
        case QKeychain::NoError:
            answer.status = KeyringAnswer::Status::Ok;
            if (onSuccess)
                onSuccess(answer);
            break;
        case QKeychain::EntryNotFound: answer.status = KeyringAnswer::Status::NotFound; break;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
            answer = Unavailable(QStringLiteral("nenhum chaveiro da área de trabalho está disponível"));
            break;
        case QKeychain::AccessDeniedByUser:
        case QKeychain::AccessDenied:
            answer.status = KeyringAnswer::Status::Failed;
            answer.problem = QStringLiteral("o chaveiro da área de trabalho recusou o acesso");
            break;
        default:
            answer.status = KeyringAnswer::Status::Failed;
            // QtKeychain's text names the backend's failure, never the secret.
            answer.problem = QStringLiteral("o chaveiro da área de trabalho falhou (%1)").arg(done->errorString());
            break;
        }
        loop.quit();
    });
    QTimer::singleShot(Keyring::Timeout, &loop, &QEventLoop::quit);
    job->start();
    // A job may finish inside start(). Its quit() then comes before exec(), which would not
    // remember it and would wait out the whole 3000 ms.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished)
        answer = Unavailable(QStringLiteral("o chaveiro da área de trabalho não respondeu"));
    return answer;
}

// The job has no parent and no owner until Run sets its auto-delete, so each one made here goes
// straight on to Run.
template <class Job> Job* Make(const QString& key)
{
    auto* job = new Job(QString::fromLatin1(Keyring::Service));
    job->setKey(key);
    return job;
}

} // namespace

// C linkage keeps the name unmangled, so that it can be resolved by the text in
// KeychainModule::EntryPoint; renaming one means renaming the other. key and answer are
// dereferenced for each operation, password for Store alone.
extern "C" Q_DECL_EXPORT void recibo_keychain_run(KeychainModule::Operation operation, const QString* key,
                                                  const QString* password, KeyringAnswer* answer)
{
    // The entry point's own type, checked where it is defined.
    [[maybe_unused]] const KeychainModule::Entry entry = &recibo_keychain_run;
    switch (operation) {
    case KeychainModule::Operation::Read: {
        auto* job = Make<QKeychain::ReadPasswordJob>(*key);
        *answer = Run(job, [job](KeyringAnswer& read) { read.password = job->textData(); });
        return;
    }
    case KeychainModule::Operation::Store: {
        auto* job = Make<QKeychain::WritePasswordJob>(*key);
        job->setTextData(*password);
        *answer = Run(job);
        return;
    }
    // A missing entry comes back as NotFound; Keyring::ForgetPassword is what turns that into Ok.
    case KeychainModule::Operation::Forget: *answer = Run(Make<QKeychain::DeletePasswordJob>(*key)); return;
    }
}
