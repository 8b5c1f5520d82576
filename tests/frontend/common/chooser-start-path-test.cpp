// Where the choosers open: the place asked for when it exists, else the last choice's folder, else
// the home folder, whatever the program's working folder is.
#include "common/chooser-start-path.hpp"
#include "support/frontend/temp-folder.hpp"

#include <QDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(ChooserStartPath, OpensWhereAskedElseWhereTheLastChoiceWasElseAtHome)
{
	TempFolder folder{"chooser-start"};
	const QString root = QString::fromStdString(folder.path.string());
	fs::create_directories(folder.path / "media");
	std::ofstream(folder.path / "media/clip.mp4") << "x";
	// The program runs from its own folder: a relative path must not lead there.
	const fs::path working = fs::current_path();
	fs::current_path(folder.path);
	const QString home = QDir::homePath();

	struct StartCase {
		QString requested;
		QString start;
	};
	const StartCase before[] = {
		{"", home},
		{root + "/media", root + "/media"},
		{root + "/media/clip.mp4", root + "/media/clip.mp4"},
		{root + "/media/new.mkv", root + "/media/new.mkv"},
		{"media", home},
		{"media/clip.mp4", home + "/clip.mp4"},
		{"Untitled.json", home + "/Untitled.json"},
		{root + "/gone/clip.mp4", home + "/clip.mp4"},
	};
	for (const StartCase &c : before)
		EXPECT_EQ(ChooserStartPath(c.requested), c.start) << c.requested.toStdString();

	RememberChosenPath("", false);
	EXPECT_EQ(ChooserStartPath(""), home) << "a cancelled chooser remembers nothing";
	RememberChosenPath(root + "/media/clip.mp4", false);
	EXPECT_EQ(ChooserStartPath(""), root + "/media");
	EXPECT_EQ(ChooserStartPath("Untitled.json"), root + "/media/Untitled.json");
	RememberChosenPath(root, true);
	EXPECT_EQ(ChooserStartPath(""), root) << "a chosen folder is itself the next start";
	fs::remove_all(folder.path / "media");
	RememberChosenPath(root + "/media/clip.mp4", false);
	EXPECT_EQ(ChooserStartPath(""), home) << "a remembered folder that is gone is not offered";

	fs::current_path(working);
}
