// A private certificate authority made with the openssl command for one test run, and the server
// certificates it signs (plus ones it does not).
#ifndef NVSE_TESTS_WEBLINK_TEST_CERTIFICATES_H_
#define NVSE_TESTS_WEBLINK_TEST_CERTIFICATES_H_

#include <filesystem>
#include <string>

namespace nvse::test {

struct CertificatePair {
    std::string certificate;  // PEM file
    std::string key;          // PEM file
};

class TestCertificates {
  public:
    // Makes the authority and three server certificates in folder.
    explicit TestCertificates(const std::filesystem::path& folder);

    const std::string& authority() const { return authority_.certificate; }
    // Signed by the authority, valid for 127.0.0.1 and localhost.
    const CertificatePair& trusted() const { return trusted_; }
    // Signed by the authority, valid only for the name other.example.
    const CertificatePair& otherHost() const { return otherHost_; }
    // Signed by nobody but itself, valid for 127.0.0.1.
    const CertificatePair& selfSigned() const { return selfSigned_; }

  private:
    CertificatePair authority_;
    CertificatePair trusted_;
    CertificatePair otherHost_;
    CertificatePair selfSigned_;
};

}  // namespace nvse::test

#endif  // NVSE_TESTS_WEBLINK_TEST_CERTIFICATES_H_
