#pragma once
#include <QByteArray>
#include <QFileDevice>
#include <QSaveFile>
#include <optional>

// QSaveFile buffers what it is given, so write() reports success even when the disk is full, and
// commit() (Qt 6.4) then renames the short or empty file into place all the same. These open it
// unbuffered and check every write, so that nothing but the whole new contents is ever committed.

// Opens file for writing (giving it permissions first, when given) and writes data whole. False
// when any step fails: file.errorString() says why, and nothing reaches file.fileName() unless
// the caller commits.
bool WriteWhole(QSaveFile &file, const QByteArray &data,
                std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// WriteWhole and commit. On false the previous file is as it was and file.errorString() says why.
bool SaveWhole(QSaveFile &file, const QByteArray &data,
               std::optional<QFileDevice::Permissions> permissions = std::nullopt);
