// The keyring on Windows: the user's Credential Manager (generic
// credentials, kept on this computer for this user), which answers at once.
#include "keyring/Keyring.h"

#include "platform/SystemMessage.h"

#include <windows.h>

#include <wincred.h>

#include <algorithm>

namespace {

// Reading, storing and forgetting all find the credential by this name, so a change here would
// leave passwords already stored out of reach. A key "k" gives "recibo/k".
std::wstring TargetOf(const BookAddress& address)
{
    return (QString::fromLatin1(Keyring::Service) + u'/' + address.KeyringKey()).toStdWString();
}

KeyringAnswer With(KeyringAnswer::Status status, const QString& problem = {})
{
    KeyringAnswer answer;
    answer.status = status;
    answer.problem = problem;
    return answer;
}

// The Credential Manager's longest password since Windows 7 (MinGW's
// CRED_MAX_CREDENTIAL_BLOB_SIZE is the older 512).
constexpr qsizetype LongestSecret = 5 * 512;

// Holds UTF-8 because of its accents, so it is converted with fromUtf8 and not fromLatin1.
constexpr const char* NotKept = "o Gerenciador de Credenciais do Windows não guarda senhas nesta sessão";

// How long this logon session may keep a generic credential: on this
// computer (the usual), only while the session lasts, or not at all (some
// service and network logons).
DWORD Persistence()
{
    // Windows fills one entry per credential type, indexed by the type's own constant.
    DWORD persists[CRED_TYPE_MAXIMUM] = {};
    if (!CredGetSessionTypes(CRED_TYPE_MAXIMUM, persists))
        return CRED_PERSIST_LOCAL_MACHINE; // unsaid: the write tells
    // The constants grow with reach: none 0, session 1, local machine 2, enterprise 3. A session
    // allowing 3 is held to 2, so the password does not roam to other computers; 1 and 0 pass
    // unchanged.
    return std::min<DWORD>(persists[CRED_TYPE_GENERIC], CRED_PERSIST_LOCAL_MACHINE);
}

// Turns a Windows error code into an answer, and not always a Failed one: a missing entry is
// NotFound, and a logon session without a credential store is Unavailable.
KeyringAnswer Failed(DWORD code)
{
    if (code == ERROR_NOT_FOUND)
        return With(KeyringAnswer::Status::NotFound);
    if (code == ERROR_NO_SUCH_LOGON_SESSION)
        return With(KeyringAnswer::Status::Unavailable,
                    QStringLiteral("o Gerenciador de Credenciais do Windows não está disponível nesta sessão"));
    return With(
        KeyringAnswer::Status::Failed,
        QStringLiteral("o Gerenciador de Credenciais do Windows falhou (%1)").arg(Platform::SystemMessage(code)));
}

} // namespace

namespace Keyring {

KeyringAnswer ReadPassword(const BookAddress& address)
{
    if (!address.IsServer())
        return With(KeyringAnswer::Status::NotFound); // a file's book has no password
    const std::wstring target = TargetOf(address);
    PCREDENTIALW credential = nullptr;
    // Windows allocates the credential only on success, so the failure path has nothing to free.
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential))
        return Failed(GetLastError());
    KeyringAnswer answer = With(KeyringAnswer::Status::Ok);
    // The blob is counted bytes with no terminating zero, so its size must be passed. It is read
    // as the UTF-8 that StorePassword writes.
    answer.password = QString::fromUtf8(reinterpret_cast<const char*>(credential->CredentialBlob),
                                        qsizetype(credential->CredentialBlobSize));
    // Wiped after the copy into the answer and before CredFree, since the memory may not be
    // touched once it is given back.
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return answer;
}

KeyringAnswer StorePassword(const BookAddress& address, const QString& password)
{
    if (!address.IsServer())
        return With(KeyringAnswer::Status::NotFound);
    // Settled before the password is converted, so this early return leaves no byte copy behind to
    // wipe.
    const DWORD persist = Persistence();
    if (persist == CRED_PERSIST_NONE)
        return With(KeyringAnswer::Status::Unavailable, QString::fromUtf8(NotKept));
    // Not const, because TargetName takes a pointer to writable text; it must also outlive the
    // CredWriteW call.
    std::wstring target = TargetOf(address);
    // A second copy of the password, wiped on both ways out below; a return added after this line
    // has to wipe it too.
    QByteArray secret = password.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 1300 letters "é" make 2600 bytes and are
    // refused, while exactly 2560 bytes pass.
    if (secret.size() > LongestSecret) {
        SecureZeroMemory(secret.data(), std::size_t(secret.size()));
        return With(KeyringAnswer::Status::Failed,
                    QStringLiteral("a senha é longa demais para o Gerenciador de Credenciais do Windows (mais de %1 "
                                   "bytes)")
                        .arg(LongestSecret));
    }
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.CredentialBlobSize = DWORD(secret.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(secret.data());
    credential.Persist = persist;
    // Writing replaces a credential already kept under the same target and type, so a changed
    // password needs no delete first.
    const bool written = CredWriteW(&credential, 0);
    // Read before anything else runs, since a later call could overwrite the thread's last error.
    // It is used only when the write failed.
    const DWORD code = GetLastError();
    SecureZeroMemory(secret.data(), std::size_t(secret.size()));
    return written ? With(KeyringAnswer::Status::Ok) : Failed(code);
}

KeyringAnswer ForgetPassword(const BookAddress& address)
{
    if (!address.IsServer())
        return With(KeyringAnswer::Status::NotFound);
    const std::wstring target = TargetOf(address);
    // An entry already absent counts as forgotten. The error code is looked at only when the
    // delete fails, as it means nothing after a success.
    if (CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND)
        return With(KeyringAnswer::Status::Ok);
    return Failed(GetLastError());
}

QString PasswordFor(const BookAddress& address)
{
    // The answer's problem text is dropped here; a caller that needs to tell why there is no
    // password asks ReadPassword itself.
    const KeyringAnswer answer = ReadPassword(address);
    return answer.Ok() ? answer.password : QString();
}

} // namespace Keyring
