// The constant tables of the program.
#include "app/startup-tables.hpp"

#include <gtest/gtest.h>

#include <cstring>

TEST(StartupTables, RedirectReplyHeadUsesLineFeedsOnly)
{
	const std::string head = authRedirectReplyHead;
	// The length allows one byte for each of the five line ends; the blank line that closes the
	// headers is two line feeds in a row.
	EXPECT_EQ(head.size(), 137u);
	EXPECT_EQ(head, "HTTP/1.0 200 OK\nConnection: close\nContent-Type: text/html; charset=UTF-8\nServer: VUK "
			"Studio\n\n<html><head><title>VUK Studio</title></head>");
	EXPECT_EQ(head.find('\r'), std::string::npos);
}

TEST(StartupTables, RedirectReplyBodyHoldsTheIconAndThePlaceholder)
{
	const std::string body = authRedirectReplyBody;
	EXPECT_EQ(body.rfind("<center><img src=\"https://vukproject.com/assets/images/new_icon_small-r.png\"", 0), 0u);
	EXPECT_NE(body.find("\" alt=\"VUK\" class=\"center\"  height=\"60\" width=\"60\"></center>"),
		  std::string::npos);
	const std::string paragraph = "<center><p style=\"font-family:verdana; font-size:13pt\">%1</p></center>";
	// The paragraph has to be the very end of the body, with %1 still unfilled in it.
	EXPECT_EQ(body.substr(body.size() - paragraph.size()), paragraph);
}

TEST(StartupTables, ContainersAcceptTheirCodecs)
{
	struct AcceptCase {
		const char *container;
		const char *codec;
		bool accepted;
	};
	// The rows pair containers with codecs on both sides of the rule. mkv takes even the made-up
	// name "anything", while the same codec can differ by container: prores is accepted in mov and
	// refused in mp4.
	const AcceptCase cases[] = {
		{"mkv", "hevc", true},        {"mkv", "prores", true},
		{"mkv", "anything", true},    {"flv", "hevc", false},
		{"flv", "h264", true},        {"webm", "opus", false},
		{"mpegts", "opus", true},     {"hls", "opus", false},
		{"mp4", "pcm_f32le", true},   {"mp4", "prores", false},
		{"hybrid_mp4", "av1", true},  {"fragmented_mp4", "flac", true},
		{"mov", "prores", true},      {"mov", "opus", false},
		{"hybrid_mov", "alac", true}, {"fragmented_mov", "av1", false},
	};
	for (const AcceptCase &c : cases)
		EXPECT_EQ(ContainerAcceptsCodec(c.container, c.codec), c.accepted) << c.container << " " << c.codec;
	// Fixing the size makes a container added to or dropped from the table show up here even if no
	// row names it.
	EXPECT_EQ(containerCodecs.size(), 10u);
}

TEST(StartupTables, KnownCodecsAreCaseSensitive)
{
	EXPECT_EQ(knownCodecs.size(), 11u);
	EXPECT_TRUE(CodecKnown("h264"));
	EXPECT_TRUE(CodecKnown("pcm_s24le"));
	// Names are compared as written, so callers must pass them in lower case.
	EXPECT_FALSE(CodecKnown("H264"));
	EXPECT_FALSE(CodecKnown("vp9"));
}

TEST(StartupTables, OldThemeNamesGiveTheirIdentifiers)
{
	EXPECT_EQ(OldThemeIdentifier("Dark"), "com.vukproject.Ostra.Classic");
	EXPECT_EQ(OldThemeIdentifier("System"), "com.vukproject.System");
	// A name that is not in the table, here because of its case, gives no identifier at all
	// instead of a default one.
	EXPECT_EQ(OldThemeIdentifier("dark"), std::nullopt);
	EXPECT_EQ(oldThemeNames.size(), 7u);
	EXPECT_EQ(safeModeExcludedModules.size(), 2u);
}
