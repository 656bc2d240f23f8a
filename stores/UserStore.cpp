/*
 * Runs the Sys_User statements for one merchant's users on a Query the caller supplies. Each
 * function goes through Prepare, which closes the query, clears its parameters, sets the text and
 * binds ShopNo, so every statement is limited to that merchant. The lookups close the query again
 * once they have read their value, so the same scratch query can be reused.
 */
#include "stores/UserStore.h"

#include "foundation/db/Query.h"

#include <QStringList>

namespace UserStore {

namespace {

void Prepare(Query &query, const QStringList &lines, const QString &shopNo)
{
    query.Close();
    query.ClearParams();
    query.SQL = lines;
    query.SetParam(QStringLiteral("ShopNo"), shopNo);
}

} // namespace

void OpenUsers(Query &list, const QString &shopNo)
{
    Prepare(list, {QStringLiteral("SELECT * FROM Sys_User WHERE ShopNo=:ShopNo ORDER BY UserNo")}, shopNo);
    list.Open();
    list.First();
}

bool UserNoTaken(Query &scratch, const QString &shopNo, const QString &userNo,
                 const std::optional<QString> &renumbered)
{
    Prepare(scratch,
            {QStringLiteral("SELECT COUNT(*) AS Num FROM Sys_User WHERE ShopNo=:ShopNo AND UserNo=:UserNo")},
            shopNo);
    scratch.SetParam(QStringLiteral("UserNo"), userNo);
    // Renumbering adds a second line that leaves out the old number. Keeping one's own number (old
    // "02", new "02") then counts zero rows and is not taken.
    if (renumbered) {
        scratch.SQL << QStringLiteral("AND UserNo<>:OldUserNo");
        scratch.SetParam(QStringLiteral("OldUserNo"), *renumbered);
    }
    scratch.Open();
    const bool taken = scratch.FieldInt(QStringLiteral("Num")) > 0;
    scratch.Close();
    return taken;
}

std::optional<QString> PasswordForm(Query &scratch, const QString &shopNo, const QString &userNo)
{
    Prepare(scratch,
            {QStringLiteral("SELECT PassWord FROM Sys_User WHERE ShopNo=:ShopNo AND UserNo=:UserNo")},
            shopNo);
    scratch.SetParam(QStringLiteral("UserNo"), userNo);
    scratch.Open();
    std::optional<QString> form;
    // With no matching row, form stays unset; a stored empty password still gives an empty string.
    if (!scratch.IsEmpty()) form = scratch.FieldText(QStringLiteral("PassWord"));
    scratch.Close();
    return form;
}

bool SetPasswordForm(Query &scratch, const QString &shopNo, const QString &userNo, const QString &form)
{
    Prepare(
        scratch,
        {QStringLiteral("UPDATE Sys_User SET PassWord=:PassWord  WHERE ShopNo=:ShopNo AND UserNo=:UserNo")},
        shopNo);
    scratch.SetParam(QStringLiteral("PassWord"), form);
    scratch.SetParam(QStringLiteral("UserNo"), userNo);
    scratch.ExecSQL();
    // Zero affected rows means the user was deleted in the meantime.
    return scratch.RowsAffected() != 0;
}

} // namespace UserStore
