#pragma once
#include <QString>
#include <stdexcept>

// The one error the data layer raises: it carries the driver's own text, and what kind of failure
// it was where the client reacts to that (a statement that waited too long, a lost link).
class DbError : public std::runtime_error {
public:
    enum class Kind { General, Timeout, LinkLost, NoDatabase };

    explicit DbError(const QString &text, Kind kind = Kind::General)
        : std::runtime_error(text.toStdString()), m_text(text), m_kind(kind)
    {
    }
    // A statement that waited longer than the client allows, mostly on rows another user holds.
    static DbError Timeout(int seconds)
    {
        return DbError(
            QStringLiteral("数据库在 %1 秒内没有完成这项操作(所需的数据可能正被其他用户修改),请稍后重试。")
                .arg(seconds),
            Kind::Timeout);
    }

    // The link to the server broke while a statement ran; the next use connects anew.
    static DbError LinkLost(const QString &driverText)
    {
        return DbError(QStringLiteral("与数据库服务器的连接中断了(%1),请重试。").arg(driverText),
                       Kind::LinkLost);
    }

    QString text() const { return m_text; }
    Kind kind() const { return m_kind; }

private:
    QString m_text;
    Kind m_kind;
};
