#pragma once

// The database edition a statement is written for. urStandard is the local
// engine of the single-user edition (a database file), urPostgreSQL the
// server edition. The two other forms are kept so that statements generated
// for them can be produced and checked.
enum class TSqlType { urStandard, urSql_Server, urAccess, urPostgreSQL };

// The edition the program runs on: that of its connection (the server's when
// the connection is the server's, else the database file's).
TSqlType ProgramSqlType();
