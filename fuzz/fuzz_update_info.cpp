// The update info file: any bytes are read without a crash, and a file that reads is written back by
// Format() into one that reads as the same fields. What reads has a valid version, a size within the
// limit, a 32-byte hash and a 64-byte signature.
#include "fuzz/FuzzSupport.h"
#include "update/UpdateInfo.h"
#include "update/UpdateVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<UpdateInfo> info = ParseUpdateInfo(text, &error);
    if (!info) {
        if (error.isEmpty()) Fuzz::Broken("refused without a reason");
        return 0;
    }
    if (!IsValidVersion(info->version)) Fuzz::Broken("an invalid version read", info->version);
    if (info->sha256.size() != 32 || info->signature.size() != 64) Fuzz::Broken("hash or signature size");
    if (info->size <= 0 || info->size > kMaxProgramBytes) Fuzz::Broken("size out of range");
    const QByteArray again = info->Format();
    const std::optional<UpdateInfo> reread = ParseUpdateInfo(again, &error);
    if (!reread) Fuzz::Broken("what Format() wrote does not read", error);
    if (reread->version != info->version || reread->date != info->date || reread->size != info->size ||
        reread->sha256 != info->sha256 || reread->signature != info->signature ||
        reread->SignedText() != info->SignedText())
        Fuzz::Broken("Format() changed a field", QString::fromUtf8(again));
    return 0;
}
