#pragma once
#include <QString>

// Whether a SQL Server offers encrypted connections, asked with the first message of the TDS protocol
// (PRELOGIN), which carries no login and no secret. The client asks only after an encrypted connection
// failed, to tell the user why.
enum class TdsEncryption {
    Offered,    // the server would encrypt
    NotOffered, // the server said it cannot encrypt
    Unknown,    // no answer, or none that reads as TDS
};

TdsEncryption ProbeTdsEncryption(const QString &host, int port, int timeoutSeconds);
