// The update branches the updater offers: the built-in "stable" branch first.
#pragma once

#include <QString>

#include <vector>

struct UpdateBranch {
	QString name;
	QString displayName;
	QString description;
	bool isEnabled = true;
	bool isVisible = true;
};

std::vector<UpdateBranch> GetUpdateBranches();
