// What the keyring asks of its QtKeychain module, loaded when first needed.
#pragma once

#include "keyring/Keyring.h"

#include <QString>

// QtKeychain (and what it links) is not linked into the program: the window's
// first paint does not wait for it, and a desktop without a keyring service
// never loads it. Its few calls live in a module of the program's own,
// recibo-keychain, opened the first time a keyring service is there to ask.
namespace KeychainModule {

enum class Operation { Read, Store, Forget };

// The module's one entry point, by this name: runs one job to its end or to
// Keyring::Timeout and writes what the keyring said to *answer (the password
// read, for Read). A job still running at the timeout is left to finish and
// delete itself; its answer then goes nowhere.
inline constexpr const char* EntryPoint = "recibo_keychain_run";
using Entry = void (*)(Operation operation, const QString* key, const QString* password, KeyringAnswer* answer);

} // namespace KeychainModule
