// The update server's documents: the manifest and its decision, the packed version, the branch
// list and the what's-new list with its choice of entry.
#include "app/update/build-identity.hpp"
#include "app/update/update-branches.hpp"
#include "app/update/update-manifest.hpp"
#include "app/update/whats-new-list.hpp"

#include "libvuk/log-capture.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// Checks how the update server's JSON is read and judged. The manifest tests start from the
// well-formed document built here, alter it where needed, and give it to ReadManifest for its
// fields or, as text, to ParseUpdateManifest for the decision, notes and version. The branch and
// what's-new tests hand literal JSON to their parsers, which throw on a wrong type, whereas
// ParseUpdateManifest returns false and logs a warning. Where the decision depends on the running
// build, the documents are made from that build's own version or commit.
nlohmann::json good_manifest()
{
	return nlohmann::json::parse(R"({
		"packages": [{"name": "core", "files": [{"compressed_hash": "c1", "hash": "h1", "name": "bin/vuk64",
			"size": 1234}], "removed_files": ["old.dll"]}],
		"version_major": 33, "version_minor": 0, "version_patch": 1, "beta": 0, "rc": 0,
		"commit": "", "vc2019_redist_x64": "redist", "notes": "<p>Notes</p>"})");
}

struct ManifestOutcome {
	bool parsed = false;
	bool available = false;
	std::string notes;
	std::string version;
};

// Dumps the document to text because ParseUpdateManifest takes a C string, and gathers its three
// output arguments in one value. When parsed is false, the tests here rely on nothing else in the
// outcome.
ManifestOutcome parse_manifest(const nlohmann::json &document)
{
	ManifestOutcome outcome;
	outcome.parsed =
		ParseUpdateManifest(document.dump().c_str(), outcome.available, outcome.notes, outcome.version);
	return outcome;
}

// An empty commit leaves the decision to the five version numbers; a commit that is given takes
// over from them, even when they are all zero.
nlohmann::json manifest_with_version(const BuildVersion &version, const std::string &commit = std::string())
{
	nlohmann::json document = good_manifest();
	document["version_major"] = version.major;
	document["version_minor"] = version.minor;
	document["version_patch"] = version.patch;
	document["beta"] = version.beta;
	document["rc"] = version.rc;
	document["commit"] = commit;
	return document;
}

} // namespace

TEST(UpdateManifest, ReadsEveryFieldOfAGoodDocument)
{
	UpdateManifest manifest;
	ReadManifest(good_manifest(), manifest);
	ASSERT_EQ(manifest.packages.size(), 1u);
	EXPECT_EQ(manifest.packages[0].name, "core");
	ASSERT_EQ(manifest.packages[0].files.size(), 1u);
	EXPECT_EQ(manifest.packages[0].files[0].compressed_hash, "c1");
	EXPECT_EQ(manifest.packages[0].files[0].hash, "h1");
	EXPECT_EQ(manifest.packages[0].files[0].name, "bin/vuk64");
	EXPECT_EQ(manifest.packages[0].files[0].size, 1234u);
	EXPECT_EQ(manifest.packages[0].removed_files, std::vector<std::string>{"old.dll"});
	EXPECT_EQ(manifest.version_major, 33);
	EXPECT_EQ(manifest.version_patch, 1);
	EXPECT_EQ(manifest.vc2019_redist_x64, "redist");
	EXPECT_EQ(manifest.notes, "<p>Notes</p>");
}

TEST(UpdateManifest, AcceptsNumbersAndBooleansWhereTheRulesAllow)
{
	nlohmann::json document = good_manifest();
	// A boolean counts as 0 or 1 and a fraction is cut, not rounded: true gives 1 and 2.9 gives 2.
	// The size is looser in one way and stricter in another: 7.5 gives 7, but a boolean size is
	// refused in the next test.
	document["version_major"] = true;
	document["version_minor"] = 2.9;
	document["version_patch"] = 258; // kept in 8 bits
	document["packages"][0]["files"][0]["size"] = 7.5;
	UpdateManifest manifest;
	ReadManifest(document, manifest);
	EXPECT_EQ(manifest.version_major, 1);
	EXPECT_EQ(manifest.version_minor, 2);
	EXPECT_EQ(manifest.version_patch, 2);
	EXPECT_EQ(manifest.packages[0].files[0].size, 7u);
	// A negative size wraps to unsigned 64 bits, so -1 becomes the largest value. The second read
	// goes into the same manifest, and finding the new size at index 0 shows that the packages of
	// the first read are not left in front.
	document["packages"][0]["files"][0]["size"] = -1;
	ReadManifest(document, manifest);
	EXPECT_EQ(manifest.packages[0].files[0].size, UINT64_MAX);
}

TEST(UpdateManifest, RefusesMissingKeysAndWrongTypesWithAWarning)
{
	struct FaultCase {
		const char *what;
		std::function<void(nlohmann::json &)> spoil;
	};
	// Each case breaks one thing in a fresh good document, so a refusal can only come from that
	// fault. The faults reach every level: the document, a package, a file entry and a list item.
	const FaultCase cases[] = {
		{"missing redist", [](nlohmann::json &d) { d.erase("vc2019_redist_x64"); }},
		{"missing notes", [](nlohmann::json &d) { d.erase("notes"); }},
		{"missing file hash", [](nlohmann::json &d) { d["packages"][0]["files"][0].erase("hash"); }},
		{"missing removed files", [](nlohmann::json &d) { d["packages"][0].erase("removed_files"); }},
		{"size as boolean", [](nlohmann::json &d) { d["packages"][0]["files"][0]["size"] = true; }},
		{"size as string", [](nlohmann::json &d) { d["packages"][0]["files"][0]["size"] = "1"; }},
		{"version as string", [](nlohmann::json &d) { d["version_major"] = "33"; }},
		{"commit as number", [](nlohmann::json &d) { d["commit"] = 5; }},
		{"packages as object", [](nlohmann::json &d) { d["packages"] = nlohmann::json::object(); }},
		{"removed file as number", [](nlohmann::json &d) { d["packages"][0]["removed_files"][0] = 1; }},
		{"document as array", [](nlohmann::json &d) { d = nlohmann::json::array(); }},
	};
	for (const FaultCase &c : cases) {
		nlohmann::json document = good_manifest();
		c.spoil(document);
		// A new capture for each case keeps the count at one warning; a shared one would still
		// hold the warnings of earlier cases.
		log_capture log;
		const ManifestOutcome outcome = parse_manifest(document);
		EXPECT_FALSE(outcome.parsed) << c.what;
		const auto warnings = log.texts(LOG_WARNING);
		ASSERT_EQ(warnings.size(), 1u) << c.what;
		// rfind with position 0 can match only at the start, so this tests the prefix and leaves
		// the rest of the message, which differs by fault, open.
		EXPECT_EQ(warnings[0].rfind("ParseUpdateManifest: ", 0), 0u) << warnings[0];
	}
	log_capture log;
	bool available = false;
	std::string notes, version;
	// Text that is not JSON at all takes the same way out as a wrong type: false and one warning,
	// with no exception reaching the caller.
	EXPECT_FALSE(ParseUpdateManifest("{not json", available, notes, version));
	EXPECT_EQ(log.texts(LOG_WARNING).size(), 1u);
}

TEST(UpdateManifest, RefusesVersionZeroWithoutACommit)
{
	log_capture log;
	// The minor 5 and patch 1 do not help: without a commit, major 0 alone makes the version
	// invalid, and the warning names it as 0.5.1.
	const ManifestOutcome outcome = parse_manifest(manifest_with_version({0, 5, 1, 0, 0}));
	EXPECT_FALSE(outcome.parsed);
	EXPECT_EQ(log.texts(LOG_WARNING),
		  std::vector<std::string>{"ParseUpdateManifest: Invalid version number: 0.5.1"});
}

TEST(UpdateManifest, OffersEveryOtherVersionAndNotTheRunningOne)
{
	const BuildVersion build = GetBuildVersion();
	const ManifestOutcome same = parse_manifest(manifest_with_version(build));
	ASSERT_TRUE(same.parsed);
	EXPECT_FALSE(same.available);
	EXPECT_EQ(same.version, std::to_string(GetBuildPackedVersion()));
	EXPECT_EQ(same.notes, "<p>Notes</p>");

	BuildVersion older = build;
	// Builds a version below the running one without a negative minor: 32.1 becomes 32.0, while
	// 33.0 borrows from the major and becomes 32.0. It must still be offered, since the decision
	// asks whether the versions differ, not which is newer.
	older.minor = build.minor ? build.minor - 1 : 0;
	older.major = build.minor ? build.major : build.major - 1;
	const ManifestOutcome downgrade = parse_manifest(manifest_with_version(older));
	EXPECT_TRUE(downgrade.available);

	BuildVersion candidate = build;
	candidate.rc = 1;
	EXPECT_TRUE(parse_manifest(manifest_with_version(candidate)).available);
}

TEST(UpdateManifest, PacksVersionsWithTheCandidateAheadOfTheBeta)
{
	// The major sits from bit 40, the minor from bit 32 and the patch from bit 16, so 32.1.0 is
	// 0x20, 0x01 and then zeros. The low 16 bits hold the candidate number in the upper byte or
	// the beta number in the lower one.
	EXPECT_EQ(PackVersion({32, 1, 0, 0, 0}), 0x200100000000u);
	EXPECT_EQ(PackVersion({32, 1, 0, 0, 0}), 35188667056128u);
	// With beta 3 and candidate 2 both set, only the candidate is packed, giving 0x0200 and not
	// 0x0203. Without a candidate the beta gives 3.
	EXPECT_EQ(PackVersion({1, 2, 3, 3, 2}) & 0xffff, 0x0200u);
	EXPECT_EQ(PackVersion({1, 2, 3, 3, 0}) & 0xffff, 3u);
	EXPECT_EQ(PackVersion({1, 2, 3, 0, 0}), 0x010200030000u);
	EXPECT_EQ(parse_manifest(manifest_with_version({1, 2, 3, 3, 2})).version, std::to_string(0x010200030200u));
}

TEST(UpdateManifest, JudgesACommitByItsFirstNineCharacters)
{
	const std::string build = GetBuildCommit();
	ASSERT_EQ(build.size(), 9u);
	struct CommitCase {
		std::string commit;
		bool available;
	};
	// A longer commit with the same first nine characters is the running build, but its first
	// eight alone are not enough and count as another build. The last case picks a letter that
	// differs from the build's first character, so it can never match by chance.
	const CommitCase cases[] = {
		{build, false},
		{build + "0123abcd", false},
		{build.substr(0, 8), true},
		{std::string(9, build[0] == 'f' ? 'e' : 'f'), true},
	};
	for (const CommitCase &c : cases) {
		// Major 0 with a commit is accepted: the version fields are not consulted.
		const ManifestOutcome outcome = parse_manifest(manifest_with_version({0, 0, 0, 0, 0}, c.commit));
		ASSERT_TRUE(outcome.parsed) << c.commit;
		EXPECT_EQ(outcome.available, c.available) << c.commit;
		// The reported version is cut to eight characters, one fewer than the comparison uses.
		EXPECT_EQ(outcome.version, c.commit.substr(0, 8)) << c.commit;
	}
}

TEST(UpdateBranches, KeepsTheEntriesOfThisPlatformInOrderWithDefaults)
{
	// An entry is kept only if its own platform key is true, so the one that names just windows
	// drops out. Being disabled does not drop an entry: nightly stays, with both flags false and
	// an empty display name.
	const std::vector<UpdateBranch> branches = ParseUpdateBranches(R"([
		{"name": "beta", "display_name": "Beta", "description": "d", "enabled": true, "visible": true,
		 "linux": true},
		{"name": "windows-only", "enabled": true, "windows": true},
		{"name": "nightly", "linux": true},
		{"name": "stable", "enabled": true, "linux": true}])");
	ASSERT_EQ(branches.size(), 3u);
	EXPECT_EQ(branches[0].name, "beta");
	EXPECT_EQ(branches[0].display_name, "Beta");
	EXPECT_EQ(branches[0].description, "d");
	EXPECT_TRUE(branches[0].enabled && branches[0].visible);
	EXPECT_EQ(branches[1].name, "nightly");
	EXPECT_FALSE(branches[1].enabled || branches[1].visible);
	EXPECT_EQ(branches[1].display_name, "");
	EXPECT_EQ(branches[2].name, "stable");
	EXPECT_TRUE(ParseUpdateBranches("[]").empty());
}

TEST(UpdateBranches, FailsForAnyValueOfTheWrongType)
{
	// The entries with a bad name or enabled flag are marked for linux, so they cannot escape the
	// type check by being filtered out first.
	const char *faulty[] = {
		"{}",
		"[1]",
		R"([{"name": 1, "linux": true}])",
		R"([{"enabled": 1, "linux": true}])",
		R"([{"name": "x", "linux": "yes"}])",
		"[",
	};
	for (const char *text : faulty)
		EXPECT_THROW(ParseUpdateBranches(text), std::exception) << text;
}

TEST(WhatsNewList, ReadsEntriesWithDefaultsAndTruncatedNumbers)
{
	// Numbers are read loosely, so 1.7 gives 1 and true gives 1. An empty object is a valid entry,
	// and a null os counts the same as a missing one.
	const std::vector<WhatsNewEntry> entries = ParseWhatsNewList(R"([
		{"version": "32.1", "Beta": 1.7, "RC": true, "url": "https://a", "increment": 3,
		 "os": {"linux": true}},
		{},
		{"os": null}])");
	ASSERT_EQ(entries.size(), 3u);
	EXPECT_EQ(entries[0].version, "32.1");
	EXPECT_EQ(entries[0].Beta, 1);
	EXPECT_EQ(entries[0].RC, 1);
	EXPECT_EQ(entries[0].url, "https://a");
	EXPECT_EQ(entries[0].increment, 3);
	ASSERT_TRUE(entries[0].os.has_value());
	EXPECT_TRUE(entries[0].os->linux_platform);
	EXPECT_FALSE(entries[0].os->windows || entries[0].os->macos);
	EXPECT_EQ(entries[1].version, "");
	EXPECT_EQ(entries[1].increment, 0);
	EXPECT_FALSE(entries[1].os.has_value());
	EXPECT_FALSE(entries[2].os.has_value());

	const char *faulty[] = {"{}",
				"[3]",
				R"([{"url": 1}])",
				R"([{"increment": "2"}])",
				R"([{"os": {"linux": 1}}])",
				R"([{"os": 5}])"};
	for (const char *text : faulty)
		EXPECT_THROW(ParseWhatsNewList(text), std::exception) << text;
}

TEST(WhatsNewList, PicksTheLastEntryForThisBuildAndPlatform)
{
	// Patch 4 is set on purpose: entries carry only major and minor, so "32.1" must match this
	// build whatever its patch.
	const BuildVersion build{32, 1, 4, 0, 0};
	struct ChoiceCase {
		const char *document;
		int increment; // -100: no entry applies
	};
	// The last match wins, but a later entry for 32.0 does not displace an earlier match. A
	// missing os fits any platform, and a missing Beta or RC counts as 0, which is what this build
	// has.
	const ChoiceCase cases[] = {
		{R"([{"version": "32.1", "increment": 1}])", 1},
		{R"([{"version": "32.1", "increment": 1}, {"version": "32.1", "increment": 2}])", 2},
		{R"([{"version": "32.1", "increment": 1}, {"version": "32.0", "increment": 2}])", 1},
		{R"([{"version": "32.1", "increment": 1, "os": {"macos": true}}])", -100},
		{R"([{"version": "32.1", "increment": 1, "os": {"windows": true}}])", -100},
		{R"([{"version": "32.1", "increment": 1, "os": {"linux": true}}])", 1},
		{R"([{"version": "32.1", "increment": 1, "Beta": 1}])", -100},
		{R"([{"version": "32.1", "increment": 1, "RC": 2}])", -100},
		{R"([{"version": "32", "increment": 1}])", -100},
		{R"([{"version": "33.1", "increment": 1}])", -100},
	};
	for (const ChoiceCase &c : cases) {
		const auto entry = FindWhatsNewEntry(ParseWhatsNewList(c.document), build);
		EXPECT_EQ(entry ? entry->increment : -100, c.increment) << c.document;
	}
	// The beta number must be equal on both sides, so the entry with Beta 2 applies to the second
	// beta of 32.1.
	BuildVersion beta = build;
	beta.beta = 2;
	EXPECT_TRUE(FindWhatsNewEntry(ParseWhatsNewList(R"([{"version": "32.1", "Beta": 2}])"), beta));
}
