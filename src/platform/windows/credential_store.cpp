// The API key as one generic credential of the current user in the Windows Credential Manager.
#include "platform/credential_store.hpp"

#include <windows.h>

#include <wincred.h>

#include <string>

namespace fennick::platform {
namespace {

// Read, write and removal all use this target name with CRED_TYPE_GENERIC.
constexpr const wchar_t* TARGET_NAME = L"Fennick/api_key";

// For example "cannot read the credential (Windows error 5)".
std::string error_text(const char* what, DWORD code) {
    return std::string(what) + " (Windows error " + std::to_string(code) + ")";
}

}  // namespace

Result<std::optional<std::string>> read_api_key_credential() {
    PCREDENTIALW cred = nullptr;
    // ERROR_NOT_FOUND means no key is stored and gives nullopt, which is not a failure.
    if (!CredReadW(TARGET_NAME, CRED_TYPE_GENERIC, 0, &cred)) {
        const DWORD code = GetLastError();
        if (code == ERROR_NOT_FOUND) return std::optional<std::string>{};
        return fail(error_text("cannot read the credential", code));
    }
    // The blob holds the key's UTF-8 bytes.
    std::optional<std::string> key(std::in_place, reinterpret_cast<const char*>(cred->CredentialBlob),
                                   static_cast<size_t>(cred->CredentialBlobSize));
    // The blob is wiped before CredFree, so the key is left only in the returned string.
    SecureZeroMemory(cred->CredentialBlob, cred->CredentialBlobSize);
    CredFree(cred);
    return key;
}

Result<void> write_api_key_credential(std::string_view key) {
    // Longer keys are refused before any copy is made.
    if (key.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE) return fail("the API key is too long for the credential store");
    // A writable copy, since CredentialBlob takes a non-const pointer; it is wiped after the
    // write.
    std::string blob(key);
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = const_cast<LPWSTR>(TARGET_NAME);
    cred.CredentialBlobSize = static_cast<DWORD>(blob.size());
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    // CRED_PERSIST_LOCAL_MACHINE keeps the credential across this user's logon sessions on this
    // machine.
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    cred.UserName = const_cast<LPWSTR>(L"Fennick");
    const BOOL ok = CredWriteW(&cred, 0);
    // The error code is taken right after the call, before the wipe.
    const DWORD code = ok ? 0 : GetLastError();
    SecureZeroMemory(blob.data(), blob.size());
    if (!ok) return fail(error_text("cannot write the credential", code));
    return {};
}

Result<void> remove_api_key_credential() {
    if (!CredDeleteW(TARGET_NAME, CRED_TYPE_GENERIC, 0)) {
        const DWORD code = GetLastError();
        // Removing a key that is not stored counts as success, so removal can be repeated.
        if (code == ERROR_NOT_FOUND) return {};
        return fail(error_text("cannot remove the credential", code));
    }
    return {};
}

}  // namespace fennick::platform
