// The stored password form: every password GBK can hold is encoded so that the form, read back by an
// independent statement of the rule, gives the password's GBK bytes again (the filler reads as the
// empty password, whose form it shares), and two different passwords never share a form.
#include "foundation/untPublic.h"
#include "fuzz/FuzzSupport.h"
#include "tests/fixture/PasswordRule.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string a = input.ConsumeRandomLengthString(64);
    const std::string b = input.ConsumeRemainingBytesAsString();
    const QString first = QString::fromUtf8(a.data(), qsizetype(a.size()));
    const QString second = QString::fromUtf8(b.data(), qsizetype(b.size()));
    const QString filler = QStringLiteral("30417265831950");

    auto encode = [&](const QString &password) -> std::optional<QString> {
        if (!GbkCanHold(password)) {
            bool refused = false;
            try {
                EncodePassword(password);
            } catch (const std::invalid_argument &) {
                refused = true;
            }
            if (!refused) Fuzz::Broken("text GBK cannot hold was encoded", password);
            return std::nullopt;
        }
        const QString form = EncodePassword(password);
        const std::optional<QByteArray> decoded = DecodePasswordForm(form);
        const QByteArray expected = password == filler ? QByteArray() : ToGbk(password);
        if (!decoded) Fuzz::Broken("form not in the stated shape", form);
        if (*decoded != expected) Fuzz::Broken("form does not read back as the password", form);
        if (IsPasswordFiller(password) != (password == filler)) Fuzz::Broken("filler test");
        return form;
    };
    const auto f1 = encode(first), f2 = encode(second);
    if (f1 && f2 && *f1 == *f2 && first != second) {
        const bool bothEmpty = (first.isEmpty() || first == filler) && (second.isEmpty() || second == filler);
        if (!bothEmpty) Fuzz::Broken("two passwords share a form", *f1);
    }
    return 0;
}
