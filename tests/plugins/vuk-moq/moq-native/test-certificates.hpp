// Certificates made at test start with GnuTLS's X.509 interface: P-256 keys, names localhost,
// 127.0.0.1 and ::1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestCertificate {
	std::string certificate_pem;
	std::string key_pem;
	std::vector<uint8_t> der;
};

struct TestAuthority {
	TestCertificate ca;
	TestCertificate leaf;
};

// A self-signed leaf.
TestCertificate make_self_signed_certificate();
// A CA and a leaf it signed.
TestAuthority make_test_authority();
