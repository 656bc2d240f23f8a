#pragma once
#include <QMap>
#include <QString>
#include <Qt>

// What a list remembers from one run to the next, in the program's own state file (apart from the
// settings file, whose keys are fixed): the widths the user gave its columns and the column it is
// sorted by. Lists are named "window.grid"; columns by their field.
struct ListState {
    QMap<QString, int> widths; // by field
    QString sortField;         // empty: the order the rows were read in
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
};

// The state file: lists.ini in the program's configuration folder, unless set (tests).
QString ListStateFilePath();
void SetListStateFilePath(const QString &path); // an empty path restores the default

// Reading never fails (a missing or unreadable file gives no state); a refused write is noted in
// the log and otherwise ignored, as the state is a convenience.
ListState LoadListState(const QString &list);
void SaveListState(const QString &list, const ListState &state);

// The folder the last export went to (empty before the first).
QString LastExportFolder();
void SaveLastExportFolder(const QString &folder);
