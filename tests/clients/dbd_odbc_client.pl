#!/usr/bin/perl
# The Oracle driver through Perl's DBI and DBD::ODBC (Debian's libdbd-odbc-perl), run by
# perl_client_test.py with the unixODBC configuration in the environment and the data source as
# the first argument: connect, DDL, DML with bind_param and execute_array, a procedure with OUT and IN OUT
# arguments, a query, DBI's catalog calls, a transaction rolled back and an error's state and
# message. It leaves PL_ITEMS behind for the caller to check on the server.
use strict;
use warnings;
use DBI qw(:sql_types);
use Test::More;

my ($dsn, $user, $password) = @ARGV;
my $dbh = DBI->connect("dbi:ODBC:DSN=$dsn", $user, $password,
                       {RaiseError => 0, PrintError => 0, AutoCommit => 1});
ok($dbh, 'connects') or BAIL_OUT("no connection: $DBI::errstr");
is($dbh->get_info(17), 'Oracle', 'SQL_DBMS_NAME');

# Debian's DBD::ODBC is built without Unicode: it works through the ANSI entry points, and text
# comes and goes as the bytes of the locale's code page (UTF-8), as this file's literals are.

# DDL and DML with bind_param: each row binds its own values to the one prepared statement.
ok($dbh->do('CREATE TABLE PL_ITEMS (ID NUMBER(5) PRIMARY KEY, NAME VARCHAR2(30),'
            . ' PRICE NUMBER(8,2))'), 'CREATE TABLE') or diag($dbh->errstr);
my @rows = ([1, 'tea', '2.5'], [2, 'café crème', '3.25'], [3, undef, '-1']);
my $insert = $dbh->prepare('INSERT INTO PL_ITEMS VALUES (?, ?, ?)');
for my $row (@rows) {
    $insert->bind_param(1, $row->[0], SQL_INTEGER);
    $insert->bind_param(2, $row->[1], {TYPE => SQL_VARCHAR});
    $insert->bind_param(3, $row->[2], SQL_DOUBLE);
    is($insert->execute, 1, "INSERT row $row->[0]") or diag($insert->errstr);
}
is($dbh->do('UPDATE PL_ITEMS SET PRICE = PRICE * 2 WHERE ID = ?', undef, 1), 1, 'UPDATE');
is_deeply($dbh->selectall_arrayref('SELECT ID, NAME, PRICE FROM PL_ITEMS ORDER BY ID'),
          [[1, 'tea', '5.00'], [2, 'café crème', '3.25'], [3, undef, '-1.00']],
          'SELECT gives the rows')
    or diag($dbh->errstr);

# execute_array: one prepared statement, each tuple's texts of their own lengths.
ok($dbh->do('CREATE TABLE PL_BATCH (ID NUMBER(5), NAME VARCHAR2(4000))'), 'CREATE TABLE PL_BATCH')
    or diag($dbh->errstr);
my @ids = (1 .. 5);
my @names = ('a', 'a longer name', undef, 'x' x 4000, 'é');
my @tuple_status;
my $batch = $dbh->prepare('INSERT INTO PL_BATCH VALUES (?, ?)');
is($batch->execute_array({ArrayTupleStatus => \@tuple_status}, \@ids, \@names), 5,
   'execute_array') or diag($batch->errstr);
is_deeply(\@tuple_status, [1, 1, 1, 1, 1], 'every tuple inserted one row');
is_deeply($dbh->selectall_arrayref('SELECT ID, NAME FROM PL_BATCH ORDER BY ID'),
          [map { [$ids[$_], $names[$_]] } 0 .. $#ids], 'execute_array rows')
    or diag($dbh->errstr);
ok($dbh->do('DROP TABLE PL_BATCH'), 'DROP TABLE PL_BATCH');

# A procedure with IN, IN OUT and OUT arguments.
my $call = $dbh->prepare('{call DEPT_LOOKUP(?, ?, ?)}');
my ($factor, $name) = (21, '');
$call->bind_param(1, 30, SQL_INTEGER);
$call->bind_param_inout(2, \$factor, 20, SQL_INTEGER);
$call->bind_param_inout(3, \$name, 40, {TYPE => SQL_VARCHAR});
ok($call->execute, 'procedure call') or diag($call->errstr);
is($factor, 42, 'IN OUT argument comes back doubled');
is($name, 'Opérations', 'OUT argument');

# DBI's catalog calls.
sub rows_of {
    my ($sth, @fields) = @_;
    return [map { my $r = $_; [map { $r->{$_} } @fields] } @{$sth->fetchall_arrayref({})}];
}
is_deeply(rows_of($dbh->table_info(undef, 'SCOTT', 'CLIENT_%', 'TABLE'),
                  qw(TABLE_SCHEM TABLE_NAME TABLE_TYPE)),
          [['SCOTT', 'CLIENT_DEPT', 'TABLE'], ['SCOTT', 'CLIENT_EMP', 'TABLE']], 'table_info');
is_deeply(rows_of($dbh->column_info(undef, 'SCOTT', 'CLIENT_DEPT', '%'),
                  qw(COLUMN_NAME TYPE_NAME COLUMN_SIZE NULLABLE ORDINAL_POSITION)),
          [['ID', 'NUMBER', 4, 0, 1], ['NAME', 'VARCHAR2', 20, 0, 2],
           ['CITY', 'VARCHAR2', 20, 1, 3]], 'column_info');
is_deeply([$dbh->primary_key(undef, 'SCOTT', 'CLIENT_DEPT')], ['ID'], 'primary_key_info');
is_deeply(rows_of($dbh->foreign_key_info(undef, 'SCOTT', 'CLIENT_DEPT', undef, undef, undef),
                  qw(PKTABLE_NAME PKCOLUMN_NAME FKTABLE_NAME FKCOLUMN_NAME)),
          [['CLIENT_DEPT', 'ID', 'CLIENT_EMP', 'DEPT']], 'foreign_key_info');
is_deeply(rows_of($dbh->statistics_info(undef, 'SCOTT', 'CLIENT_DEPT', 1, 1),
                  qw(NON_UNIQUE TYPE COLUMN_NAME)),
          [[0, 3, 'ID'], [undef, 0, undef]], 'statistics_info');
my @types = $dbh->type_info(SQL_TYPE_TIMESTAMP);
is_deeply([map { [$_->{TYPE_NAME}, $_->{DATA_TYPE}] } @types], [['DATE', SQL_TYPE_TIMESTAMP]],
          'type_info');

# A transaction rolled back leaves nothing; a committed one stays.
$dbh->{AutoCommit} = 0;
ok($dbh->do('INSERT INTO PL_ITEMS VALUES (4, \'rolled back\', 0)'), 'INSERT in a transaction');
ok($dbh->rollback, 'rollback');
ok($dbh->do('DELETE FROM PL_ITEMS WHERE ID = 3'), 'DELETE in a transaction');
ok($dbh->commit, 'commit');
$dbh->{AutoCommit} = 1;
is_deeply($dbh->selectcol_arrayref('SELECT ID FROM PL_ITEMS ORDER BY ID'), [1, 2],
          'only the committed change stays');

# An error's state, number and message (the number through DBD::ODBC's diagnostic handler).
my @diagnostics;
$dbh->{odbc_err_handler} = sub {
    my ($state, $message, $native) = @_;
    push @diagnostics, [$state, $native];
    return 1;
};
ok(!$dbh->do('SELECT * FROM NO_SUCH_TABLE'), 'a missing table fails');
$dbh->{odbc_err_handler} = undef;
is($dbh->state, '42S02', 'its SQLSTATE');
is_deeply(\@diagnostics, [['42S02', 942]], 'its Oracle number');
like($dbh->errstr,
     qr/\[Pelmor\]\[ODBC Oracle driver\]\[Oracle\]ORA-00942: table or view does not exist/,
     'its message');

ok($dbh->disconnect, 'disconnects');
done_testing();
