// Certificates made at test start with GnuTLS's X.509 interface.
#include "test-certificates.hpp"

#include <gnutls/abstract.h>
#include <gnutls/x509.h>

#include <ctime>
#include <stdexcept>

namespace {

// Makes X.509 certificates with GnuTLS and hands them out as PEM and DER. make() generates a key,
// fills in, signs and exports one certificate, and leaves the results in the Made that owns the
// GnuTLS handles. A CA has to be made before the leaf it signs and stay alive until then. check()
// turns a negative return code into an exception, and unwinding then frees the handles made so
// far.
void check(int rc, const char *what)
{
	if (rc < 0)
		throw std::runtime_error(std::string(what) + ": " + gnutls_strerror(rc));
}

std::string export_text(gnutls_x509_crt_t certificate)
{
	// GnuTLS allocates the output, so it is copied into the string and released with gnutls_free.
	gnutls_datum_t out{};
	check(gnutls_x509_crt_export2(certificate, GNUTLS_X509_FMT_PEM, &out), "export certificate");
	std::string text(reinterpret_cast<char *>(out.data), out.size);
	gnutls_free(out.data);
	return text;
}

// Null handles mark what make() had not reached when it threw. It must not be copied, since both
// copies would free the same handles.
struct Made {
	gnutls_x509_privkey_t key = nullptr;
	gnutls_x509_crt_t certificate = nullptr;
	TestCertificate text;
	~Made()
	{
		if (certificate)
			gnutls_x509_crt_deinit(certificate);
		if (key)
			gnutls_x509_privkey_deinit(key);
	}
};

void make(Made &made, const char *common_name, bool is_ca, const Made *issuer, unsigned serial)
{
	check(gnutls_x509_privkey_init(&made.key), "key init");
	check(gnutls_x509_privkey_generate(made.key, GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1),
					   0),
	      "key generate");
	check(gnutls_x509_crt_init(&made.certificate), "certificate init");
	gnutls_x509_crt_t crt = made.certificate;
	check(gnutls_x509_crt_set_version(crt, 3), "version");
	// The serial is a single byte, so it must stay below 256.
	const unsigned char serial_bytes[] = {static_cast<unsigned char>(serial)};
	check(gnutls_x509_crt_set_serial(crt, serial_bytes, sizeof serial_bytes), "serial");
	const time_t now = time(nullptr);
	// Starting an hour back keeps a small clock difference from making the certificate not yet
	// valid.
	check(gnutls_x509_crt_set_activation_time(crt, now - 3600), "activation");
	check(gnutls_x509_crt_set_expiration_time(crt, now + 24 * 3600), "expiration");
	check(gnutls_x509_crt_set_dn_by_oid(crt, GNUTLS_OID_X520_COMMON_NAME, 0, common_name,
					    static_cast<unsigned>(std::char_traits<char>::length(common_name))),
	      "name");
	check(gnutls_x509_crt_set_key(crt, made.key), "set key");
	// A path length of -1 sets no limit.
	check(gnutls_x509_crt_set_basic_constraints(crt, is_ca ? 1 : 0, -1), "constraints");
	if (is_ca) {
		check(gnutls_x509_crt_set_key_usage(crt, GNUTLS_KEY_KEY_CERT_SIGN | GNUTLS_KEY_CRL_SIGN), "usage");
	} else {
		check(gnutls_x509_crt_set_key_usage(crt, GNUTLS_KEY_DIGITAL_SIGNATURE), "usage");
		check(gnutls_x509_crt_set_key_purpose_oid(crt, GNUTLS_KP_TLS_WWW_SERVER, 0), "purpose");
		// The length 9 leaves out the terminating zero. Appending keeps the names set before, so
		// the leaf ends up with all three.
		check(gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_DNSNAME, "localhost", 9, GNUTLS_FSAN_APPEND),
		      "dns name");
		const unsigned char v4[] = {127, 0, 0, 1};
		check(gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_IPADDRESS, v4, 4, GNUTLS_FSAN_APPEND), "v4");
		unsigned char v6[16] = {};
		v6[15] = 1;
		check(gnutls_x509_crt_set_subject_alt_name(crt, GNUTLS_SAN_IPADDRESS, v6, 16, GNUTLS_FSAN_APPEND),
		      "v6");
	}
	unsigned char key_id[64];
	size_t key_id_size = sizeof key_id;
	check(gnutls_x509_crt_get_key_id(crt, 0, key_id, &key_id_size), "key id");
	check(gnutls_x509_crt_set_subject_key_id(crt, key_id, key_id_size), "subject key id");
	if (issuer) {
		// The size is capacity on the way in and length on the way out, so it is set back before
		// the second call.
		key_id_size = sizeof key_id;
		check(gnutls_x509_crt_get_key_id(issuer->certificate, 0, key_id, &key_id_size), "issuer key id");
		check(gnutls_x509_crt_set_authority_key_id(crt, key_id, key_id_size), "authority key id");
	}
	// Without an issuer the certificate signs itself with its own key.
	const Made &signer = issuer ? *issuer : made;
	// The signature covers the fields set above, so signing comes after all of them and before the
	// exports.
	check(gnutls_x509_crt_sign2(crt, signer.certificate, signer.key, GNUTLS_DIG_SHA256, 0), "sign");

	made.text.certificate_pem = export_text(crt);
	gnutls_datum_t out{};
	check(gnutls_x509_crt_export2(crt, GNUTLS_X509_FMT_DER, &out), "export der");
	made.text.der.assign(out.data, out.data + out.size);
	gnutls_free(out.data);
	check(gnutls_x509_privkey_export2(made.key, GNUTLS_X509_FMT_PEM, &out), "export key");
	made.text.key_pem.assign(reinterpret_cast<char *>(out.data), out.size);
	gnutls_free(out.data);
}

} // namespace

TestCertificate make_self_signed_certificate()
{
	Made leaf;
	make(leaf, "localhost", false, nullptr, 1);
	return leaf.text;
}

TestAuthority make_test_authority()
{
	Made ca;
	// Each call generates new keys under the same name, so two authorities differ only by key and
	// one does not vouch for the other's leaf.
	make(ca, "Test Root", true, nullptr, 2);
	Made leaf;
	make(leaf, "localhost", false, &ca, 3);
	return {ca.text, leaf.text};
}
