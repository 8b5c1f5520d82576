// Empties a list widget together with the widgets placed on its rows.
#pragma once

class QListWidget;

void ClearListItems(QListWidget *list);
