#pragma once
#include <QLoggingCategory>
#include <QString>

// What the program notes for support: one category per area, written to a file of limited size in
// the program's data folder. Errors the user sees only as a fixed text are noted with the driver's
// own words; passwords and their stored forms never are.
Q_DECLARE_LOGGING_CATEGORY(lcDb)
Q_DECLARE_LOGGING_CATEGORY(lcSignin)
Q_DECLARE_LOGGING_CATEGORY(lcStock)
Q_DECLARE_LOGGING_CATEGORY(lcMerchants)
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
Q_DECLARE_LOGGING_CATEGORY(lcUi)

namespace Log {

// Sends every message of the program to path (the first of its rotations): when the file would grow
// past maxBytes it becomes path.1 (path.1 becomes path.2, and so on up to keep files) and a new one
// starts. Messages still go to standard error too.
void Install(const QString &path, qint64 maxBytes = 1024 * 1024, int keep = 3);
// Where messages go by default: qen.log in the program's data folder.
QString DefaultPath();
// Back to Qt's own handling; the file is closed.
void Uninstall();

} // namespace Log
