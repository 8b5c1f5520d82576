// The check that a file of the update server was signed with the makers' key: RSASSA-PKCS1-v1_5
// with SHA-512 against the public key "VUKPublicRSAKey.pem" of the data folder.
#pragma once

#include <string>

// True when the hexadecimal signature verifies over the data; logs the reason and returns false
// otherwise.
bool CheckDataSignature(const std::string &name, const std::string &data, const std::string &hexSignature);

// Drops the key read from the data folder, so that the next check reads the file again (a key file
// that was replaced).
void ForgetDataSignatureKey();
