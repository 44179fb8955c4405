/*
 * Builds certificate files by running the openssl command through the shell. The constructor first
 * makes the self-signed authority, then two server certificates signed by it with different
 * subjectAltName values, then a self-signed one unrelated to it. Each key and certificate file is
 * named after its role inside folder. The signed ones must come after the authority, because
 * MakeSigned reads its certificate and key.
 */
#include "test_certificates.h"

#include <cstdlib>
#include <stdexcept>

#include "support/temp_folder.h"

namespace nvse::test {
namespace {

// Output is discarded. Any non-zero result from system throws with the command text, including
// when no shell could run it.
void Run(const std::string& command) {
    const std::string quiet = command + " >/dev/null 2>&1";
    if (std::system(quiet.c_str()) != 0) {
        throw std::runtime_error("openssl failed: " + command);
    }
}

CertificatePair Names(const std::filesystem::path& folder, const std::string& stem) {
    return {(folder / (stem + ".pem")).string(), (folder / (stem + ".key")).string()};
}

// Writes the subjectAltName extension, makes a new 2048-bit key without a passphrase and a request
// for it, then signs it with the authority for two days. -CAcreateserial makes the serial file on
// first use; request.csr and extensions.cnf are overwritten for each certificate.
void MakeSigned(const std::filesystem::path& folder, const CertificatePair& authority,
                const CertificatePair& pair, const std::string& subjectAltName) {
    const auto request = (folder / "request.csr").string();
    const auto extensions = (folder / "extensions.cnf").string();
    WriteWholeFile(extensions, "subjectAltName=" + subjectAltName + "\n");
    Run("openssl req -newkey rsa:2048 -nodes -keyout '" + pair.key + "' -out '" + request +
        "' -subj /CN=test-server");
    Run("openssl x509 -req -in '" + request + "' -CA '" + authority.certificate + "' -CAkey '" +
        authority.key + "' -CAcreateserial -days 2 -out '" + pair.certificate + "' -extfile '" +
        extensions + "'");
}

}  // namespace

TestCertificates::TestCertificates(const std::filesystem::path& folder)
    : authority_(Names(folder, "authority")),
      trusted_(Names(folder, "trusted")),
      otherHost_(Names(folder, "other-host")),
      selfSigned_(Names(folder, "self-signed")) {
    // Paths are wrapped in single quotes for the shell.
    Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=WebLink Test Authority' "
        "-keyout '" +
        authority_.key + "' -out '" + authority_.certificate + "'");
    MakeSigned(folder, authority_, trusted_, "IP:127.0.0.1,DNS:localhost");
    MakeSigned(folder, authority_, otherHost_, "DNS:other.example");
    Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        selfSigned_.key + "' -out '" + selfSigned_.certificate + "'");
}

}  // namespace nvse::test
