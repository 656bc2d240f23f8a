#pragma once
#include <QString>
#include <functional>

// Where a workspace window reports that it closes. The main window installs itself when it is
// made and takes itself away when it goes, so that the windows need not know it.
void SetCloseCommandHandler(std::function<void(const QString &formName)> handler);

// Called by a workspace window as it closes: the shell drops its tab and shows the entry before
// it. Does nothing when no main window exists (a window opened on its own in a test).
void CloseCommand(const QString &formName);
