// The main window an object belongs to: its nearest main-window ancestor, else the program's.
#pragma once

class QObject;
class VUKBasic;

VUKBasic *MainWindowOf(const QObject *from);
