#include "foundation/SaveFile.h"

bool WriteWhole(QSaveFile &file, const QByteArray &data, std::optional<QFileDevice::Permissions> permissions)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    if (permissions && !file.setPermissions(*permissions)) return false;
    // An unbuffered write that stops part-way returns the bytes it wrote without an error; the
    // next one then fails and says why (no space, file too large).
    for (qsizetype done = 0; done < data.size();) {
        const qint64 written = file.write(data.constData() + done, data.size() - done);
        if (written <= 0) return false; // the failed write also stops commit()
        done += written;
    }
    return true;
}

bool SaveWhole(QSaveFile &file, const QByteArray &data, std::optional<QFileDevice::Permissions> permissions)
{
    return WriteWhole(file, data, permissions) && file.commit();
}
