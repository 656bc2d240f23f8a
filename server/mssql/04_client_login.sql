/*
  The client's login. Every qen installation connects with one built-in SQL Server login (the
  QEN_DB_USER / QEN_DB_PASSWORD the program is built with). This script creates that login when the
  server does not have it yet, its user in this database, and makes the user a member of QenClient,
  the role 01_schema.sql and 02_procedures.sql grant the client's rights to.

  Scripting variables:
    ClientLogin     the login name, e.g. Demo
    ClientPassword  its password, every apostrophe doubled (it goes inside a string literal)
    DatabaseName    this database, the login's default

  The script may be run again: an existing login keeps its password, an existing user its rights.
*/
:on error exit
SET NOCOUNT ON;
GO

IF NOT EXISTS (SELECT 1 FROM sys.server_principals WHERE name = N'$(ClientLogin)')
    CREATE LOGIN [$(ClientLogin)] WITH PASSWORD = N'$(ClientPassword)', CHECK_POLICY = OFF,
        DEFAULT_DATABASE = [$(DatabaseName)];
ELSE
    PRINT N'Login $(ClientLogin) exists already; its password is left unchanged.';
GO

IF NOT EXISTS (SELECT 1 FROM sys.database_principals WHERE name = N'$(ClientLogin)')
    CREATE USER [$(ClientLogin)] FOR LOGIN [$(ClientLogin)];
GO

ALTER ROLE QenClient ADD MEMBER [$(ClientLogin)];
GO
