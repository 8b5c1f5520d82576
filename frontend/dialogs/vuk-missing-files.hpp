// The missing-files dialog: shows the files that sources failed to find, lets the user point each
// at a new file, clear it or search a folder, and hands the answers to the sources on Apply.
#pragma once

#include "dialogs/missing-files-model.hpp"

#include <QDialog>
#include <QIcon>
#include <QPointer>

#include <memory>

struct vuk_missing_files;
class MissingFilesPathItemDelegate;

namespace Ui {
class VUKMissingFiles;
}

class VUKMissingFiles : public QDialog {
	Q_OBJECT
	Q_PROPERTY(QIcon warningIcon READ GetWarningIcon WRITE SetWarningIcon DESIGNABLE true)

      public:
	// Takes over the list.
	VUKMissingFiles(vuk_missing_files *files, QWidget *parent = nullptr);
	~VUKMissingFiles() override;

	void addMissingFile(const char *originPath, const char *sourceName);
	QIcon GetWarningIcon() const;
	void SetWarningIcon(const QIcon &icon);
	MissingFilesModel *FilesModel() const { return filesModel; }

      public slots:
	void dataChanged();

      private:
	void applyFiles();
	void searchFolder();
	void ShowFoundCount(int found);

	std::unique_ptr<Ui::VUKMissingFiles> ui;
	QPointer<MissingFilesModel> filesModel;
	std::unique_ptr<MissingFilesPathItemDelegate> pathDelegate;
	vuk_missing_files *missingList;
};
