// Signed downloads: file digests, whole-file reads and writes, signature checks, the installation
// identifier and the conditional, verified fetch against a loopback update server.
#include "app/update/data-signature.hpp"
#include "app/update/file-hash.hpp"
#include "app/update/install-guid.hpp"
#include "app/update/quick-file.hpp"
#include "app/update/signed-download.hpp"

#include "libvuk/log-capture.hpp"
#include "support/frontend/frontend-test.hpp"
#include "support/frontend/update-server-test.hpp"
#include "support/frontend/update-signing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;

namespace {

// A file that cannot be hashed gives the word "unreadable", which can never equal a 40-digit
// digest, so a failed read shows up as a plain mismatch in the comparisons.
std::string hash_of(const fs::path &path)
{
	uint8_t hash[file_hash_size];
	if (!CalculateFileHash(path.c_str(), hash))
		return "unreadable";
	return FileHashHex(hash);
}

std::string upper_case(std::string text)
{
	// The unsigned char parameter matters: std::toupper is defined only for unsigned char values
	// and EOF, so a negative char must not reach it.
	std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
	return text;
}

// Tests that check signatures on disk-installed keys. The key is kept for the life of the process
// once read, so the fixture forgets it on both sides of a test; a test then starts without a key
// until it calls InstallKey.
class SignedDownloadFiles : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		ForgetDataSignatureKey();
	}
	void TearDown() override
	{
		// Without this, a key read here would still be held when a later test expects the lookup
		// to fail.
		ForgetDataSignatureKey();
		FrontendTest::TearDown();
	}
	void InstallKey() { update_signing::install_public_key(run_dir / "data/vuk-studio"); }
};

// Tests of the whole fetch. Each one sets the server's answer first, calls Fetch or FetchFault,
// and then looks at the output, the copy on disk and the recorded requests.
class SignedDownloadFetch : public UpdateServerTest {
      protected:
	void SetUp() override
	{
		UpdateServerTest::SetUp();
		// A stored identifier is used as it stands, so fixing it here lets a test compare the
		// X-VUK2-GUID header with a known text.
		config_set_string(app->GetAppConfig(), "General", "InstallGUID", "guid-of-this-test");
	}
	// The relative path passed here and the one in Copy() must name the same file under
	// studio_config; change them together or the copy checks look in the wrong place.
	bool Fetch(std::string *output, const std::vector<std::string> &headers = {})
	{
		return FetchAndVerifyFile("manifest", "vuk-studio/updates/manifest.json",
					  server.Url("/update_studio/manifest.json").c_str(), output, headers);
	}
	// The text thrown by a fetch, or "" when it returned.
	std::string FetchFault()
	{
		// The output is dropped, and a fetch that returns false also gives "", so an empty result
		// says only that nothing was thrown. Only std::string is caught; an exception of another
		// type leaves the function and fails the test.
		std::string output;
		try {
			Fetch(&output);
		} catch (const std::string &text) {
			return text;
		}
		return {};
	}
	fs::path Copy() const { return studio_config / "updates/manifest.json"; }
};

} // namespace

TEST_F(SignedDownloadFiles, HashesFilesWithTwentyByteBlake2b)
{
	WriteFile(root / "abc", "abc");
	WriteFile(root / "empty", "");
	// 131072 bytes is 2 x 65536. The pattern runs 3, 10, 17 and so on; since 7 is odd it passes
	// through all 256 byte values, zero included, before it repeats.
	std::string blocks(131072, '\0');
	for (size_t i = 0; i < blocks.size(); i++)
		blocks[i] = static_cast<char>((i * 7 + 3) & 0xff);
	WriteFile(root / "two-blocks", blocks);

	EXPECT_EQ(hash_of(root / "abc"), "384264f676f39536840523f284921cdc68b6846b");
	EXPECT_EQ(hash_of(root / "empty"), "3345524abf6bbe1809449224b5972c41790b6cf2");
	// An exact multiple of the block size hashes as one pass over the data.
	EXPECT_EQ(hash_of(root / "two-blocks"), "31f464696d510370d3e8c98ff28da9f6b00d2957");
	// The capture has to exist before the failing call to see its messages. A missing file is
	// reported by the return value alone, so the log must stay empty.
	log_capture log;
	EXPECT_EQ(hash_of(root / "missing"), "unreadable");
	EXPECT_TRUE(log.warnings_and_errors().empty());
}

TEST_F(SignedDownloadFiles, ReadsAndWritesWholeFilesByteForByte)
{
	// The explicit length keeps what follows the zero byte: 4 + 2 + 4 characters, the zero, then 3
	// more make 14. Without it the string would end after 10.
	const std::string data("line\r\nwith\0nul", 14);
	const fs::path path = root / "data.bin";
	ASSERT_TRUE(QuickWriteFile(path.c_str(), data));
	EXPECT_EQ(ReadFile(path), data);
	// Filled beforehand so that the comparison fails if reading appends to the string instead of
	// replacing it.
	std::string read = "old contents";
	ASSERT_TRUE(QuickReadFile(path.c_str(), read));
	EXPECT_EQ(read, data);
	// One byte written over a file of 14 shows that the old contents are cut off and not just
	// overwritten at the front.
	ASSERT_TRUE(QuickWriteFile(path.c_str(), "x"));
	EXPECT_EQ(ReadFile(path), "x");

	log_capture log;
	// The folder "none" does not exist, so opening fails for writing as well as for reading.
	const fs::path missing = root / "none/file";
	EXPECT_FALSE(QuickReadFile(missing.c_str(), read));
	EXPECT_FALSE(QuickWriteFile(missing.c_str(), data));
	EXPECT_EQ(
		log.texts(LOG_WARNING),
		(std::vector<std::string>{
			"QuickReadFile: Failed to open file '" + missing.string() + "': No such file or directory",
			"QuickWriteFile: Failed to open file '" + missing.string() + "': No such file or directory"}));
}

TEST_F(SignedDownloadFiles, VerifiesSignaturesOfTheMakersKeyOnly)
{
	InstallKey();
	const std::string data = "{\"version_major\": 33}";
	const std::string signature = update_signing::sign(data);
	EXPECT_TRUE(CheckDataSignature("manifest", data, signature));
	EXPECT_TRUE(CheckDataSignature("manifest", data, upper_case(signature)));
	// Separators between the digits are skipped.
	EXPECT_TRUE(CheckDataSignature("manifest", data, signature.substr(0, 10) + "  " + signature.substr(10)));

	struct RefusalCase {
		const char *what;
		std::string data;
		std::string signature;
	};
	std::string flipped = signature;
	// The new digit always differs from the old one and is still a hex digit, so the signature
	// keeps a valid form and can only be refused by the check against the key.
	flipped[5] = flipped[5] == '0' ? '1' : '0';
	// Each row is well formed, the short one too: 64 hex digits are 32 whole bytes. They therefore
	// get past the form check and end in the same "Signature check failed" warning.
	const RefusalCase cases[] = {
		{"tampered data", data + " ", signature},
		{"tampered signature", data, flipped},
		{"other key", data, update_signing::sign(data, "other-signing-key.pem")},
		{"short signature", data, signature.substr(0, 64)},
	};
	// The capture is made anew for each row, so each refusal has to account for exactly one
	// warning of its own.
	for (const RefusalCase &c : cases) {
		log_capture log;
		EXPECT_FALSE(CheckDataSignature("manifest", c.data, c.signature)) << c.what;
		EXPECT_EQ(log.texts(LOG_WARNING),
			  std::vector<std::string>{"CheckDataSignature: Signature check failed for manifest"})
			<< c.what;
	}
}

// No key is installed here. Getting the "Missing or invalid signature" warning instead of the one
// about the key file proves the order of the two checks.
TEST_F(SignedDownloadFiles, RefusesBadlyFormedSignaturesBeforeLookingForTheKey)
{
	const std::string odd = "abc";
	// The count is even and 'a' is a hex digit, so length is the only ground left for refusing
	// this one.
	const std::string too_long(65536, 'a');
	for (const std::string &signature : {std::string(), odd, too_long}) {
		log_capture log;
		EXPECT_FALSE(CheckDataSignature("updater", "data", signature));
		// The log line of the longest one is cut at the log's line limit.
		const std::string expected =
			"CheckDataSignature: Missing or invalid signature for updater: " + signature;
		// The expected text is shortened to the length that was logged before comparing. The lower
		// bound then keeps this from passing on a stub: short lines must be complete, and the long
		// one must keep at least 1000 characters.
		const auto warnings = log.texts(LOG_WARNING);
		ASSERT_EQ(warnings.size(), 1u) << signature.size();
		EXPECT_EQ(warnings[0], expected.substr(0, warnings[0].size())) << signature.size();
		EXPECT_GE(warnings[0].size(), std::min<size_t>(expected.size(), 1000)) << signature.size();
	}
}

TEST_F(SignedDownloadFiles, LooksForTheKeyAgainUntilItIsFound)
{
	const std::string signature = update_signing::sign("data");
	{
		// The inner scope ends the capture before the key is installed, so it covers the failed
		// lookup only. That failure must not be remembered, or the next check would fail as well.
		log_capture log;
		EXPECT_FALSE(CheckDataSignature("whatsnew", "data", signature));
		EXPECT_EQ(log.texts(LOG_WARNING),
			  std::vector<std::string>{"CheckDataSignature: Could not find VUK public key file!"});
	}
	InstallKey();
	EXPECT_TRUE(CheckDataSignature("whatsnew", "data", signature));
	// Once read, the key stays: replacing the file changes nothing for this process.
	fs::remove(run_dir / "data/vuk-studio/VUKPublicRSAKey.pem");
	// This holds only because the key is not read again, which is also why the fixture calls
	// ForgetDataSignatureKey around each test.
	EXPECT_TRUE(CheckDataSignature("whatsnew", "data", signature));
}

TEST_F(SignedDownloadFiles, MakesTheInstallationIdentifierOnceAndKeepsAnyStoredOne)
{
	StartAppInit();
	config_t *global = app->GetAppConfig();
	// An empty stored value counts as no identifier, so the next call makes one and writes it back
	// to the same setting.
	config_set_string(global, "General", "InstallGUID", "");
	const std::string made = GetInstallGUID();
	ASSERT_EQ(made.size(), 40u);
	EXPECT_EQ(made.find_first_not_of("0123456789abcdef"), std::string::npos) << made;
	EXPECT_EQ(std::string(config_get_string(global, "General", "InstallGUID")), made);
	EXPECT_EQ(GetInstallGUID(), made);

	// Capitals, spaces and braces would not occur in a generated identifier; getting them back
	// unchanged shows that a stored value is not checked for form.
	config_set_string(global, "General", "InstallGUID", "Any Form {1}");
	EXPECT_EQ(GetInstallGUID(), "Any Form {1}");
}

TEST_F(SignedDownloadFetch, FirstFetchWritesTheVerifiedCopyThenAsksWithItsDigest)
{
	const std::string body = "{\"first\": true}";
	RespondSigned(body);
	std::string output;
	ASSERT_TRUE(Fetch(&output, {"X-VUK2-ManualUpdate: 1"}));
	EXPECT_EQ(output, body);
	EXPECT_EQ(ReadFile(Copy()), body);

	server.Respond({304, {}, "", false});
	// Cleared so that the second result has to come from the copy on disk, as the 304 answer has
	// no body.
	output.clear();
	ASSERT_TRUE(Fetch(&output, {"X-VUK2-ManualUpdate: 1"}));
	EXPECT_EQ(output, body);

	const auto requests = server.Requests();
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(requests[0].target, "/update_studio/manifest.json");
	EXPECT_FALSE(requests[0].HasHeader("If-None-Match"));
	EXPECT_EQ(requests[0].Header("X-VUK2-GUID"), "guid-of-this-test");
	// The digest is taken after both fetches. It still matches what was sent because a 304 leaves
	// the copy untouched.
	EXPECT_EQ(requests[1].Header("If-None-Match"), hash_of(Copy()));
	EXPECT_EQ(requests[1].Header("If-None-Match").size(), 40u);
	// Fixes the header order: the caller's own headers, then If-None-Match, then the identifier.
	EXPECT_LT(requests[1].HeaderIndex("X-VUK2-ManualUpdate"), requests[1].HeaderIndex("If-None-Match"));
	EXPECT_LT(requests[1].HeaderIndex("If-None-Match"), requests[1].HeaderIndex("X-VUK2-GUID"));
}

TEST_F(SignedDownloadFetch, ANotModifiedAnswerReturnsTheCopyWithoutASignature)
{
	// The test writes this copy itself and never signs it, so its return shows that a signature is
	// asked for only when a new body arrives.
	WriteFile(Copy(), "kept copy");
	server.Respond({304, {}, "", false});
	std::string output;
	ASSERT_TRUE(Fetch(&output));
	EXPECT_EQ(output, "kept copy");
	// Without an output the copy need not be read at all.
	server.Respond({304, {}, "", false});
	EXPECT_TRUE(Fetch(nullptr));
}

TEST_F(SignedDownloadFetch, AMissingFileOnTheServerIsFalseAndSilent)
{
	server.Respond({404, {}, "not here", false});
	log_capture log;
	std::string output;
	// A 404 is an ordinary false, unlike the 500 and 204 answers, which throw; an exception here
	// would fail the test.
	EXPECT_FALSE(Fetch(&output));
	EXPECT_TRUE(log.warnings_and_errors().empty());
	EXPECT_FALSE(fs::exists(Copy()));
}

TEST_F(SignedDownloadFetch, ABadSignatureLeavesThePreviousCopyInPlace)
{
	WriteFile(Copy(), "previous");
	// Taken before any fetch. Finding the same digest in the second request shows that the refused
	// body never became the copy.
	const std::string previous_hash = hash_of(Copy());
	RespondSigned("replacement", "other-signing-key.pem");
	EXPECT_EQ(FetchFault(), "Invalid manifest signature");
	EXPECT_EQ(ReadFile(Copy()), "previous");

	// The first answer had a well-formed signature from another key. This one has none, so it is
	// refused by the form check, and the warning ends with nothing after the colon.
	server.Respond({200, {}, "unsigned", false});
	log_capture log;
	EXPECT_EQ(FetchFault(), "Invalid manifest signature");
	EXPECT_EQ(log.texts(LOG_WARNING),
		  std::vector<std::string>{"CheckDataSignature: Missing or invalid signature for manifest: "});
	EXPECT_EQ(ReadFile(Copy()), "previous");
	const auto requests = server.Requests();
	ASSERT_EQ(requests.size(), 2u);
	EXPECT_EQ(requests[1].Header("If-None-Match"), previous_hash);
}

TEST_F(SignedDownloadFetch, OtherAnswersAndUnwritableCopiesAreThrown)
{
	server.Respond({500, {}, "broken", false});
	const std::string server_error = FetchFault();
	// A search for the prefix that may only start at 0. The text after it is not fixed, so the
	// next check asks only that there is some.
	EXPECT_EQ(server_error.rfind("Failed to fetch manifest file: ", 0), 0u) << server_error;
	EXPECT_GT(server_error.size(), std::string("Failed to fetch manifest file: ").size());

	// A 204 is no HTTP error, yet it is thrown like one; no error text exists, so the message
	// stops after the colon.
	server.Respond({204, {}, "", false});
	EXPECT_EQ(FetchFault(), "Failed to fetch manifest file: ");

	fs::remove_all(studio_config / "updates");
	// With a plain file in place of the folder, the copy cannot be opened for writing. The body is
	// signed correctly so that the fetch gets as far as that step.
	WriteFile(studio_config / "updates", "a file where the folder belongs");
	RespondSigned("body");
	EXPECT_EQ(FetchFault(), "Could not write file '" + Copy().string() + "'");
}
