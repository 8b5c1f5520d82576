// The scene list: a list widget shown as a list or as a grid of tiles.
#pragma once

#include "libvuk/vuk-scene.h"

#include <QListWidget>

class SceneTree : public QListWidget {
	Q_OBJECT

      public:
	explicit SceneTree(QWidget *parent = nullptr) : QListWidget(parent) {}

	void SetGridMode(bool grid);
	bool GetGridMode() const { return gridMode; }

      signals:
	void scenesReordered();

      private:
	bool gridMode = false;
};

// The scene an entry of the list holds as its user data, with a new reference; null for none.
vuk_scene *GetSceneFromListItem(QListWidgetItem *item);
