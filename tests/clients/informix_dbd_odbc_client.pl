#!/usr/bin/perl
# The Informix driver through Perl's DBI and DBD::ODBC (Debian's libdbd-odbc-perl), run by
# informix_perl_client_test.py with the unixODBC configuration in the environment and the data
# source as the first argument: connect, DDL, DML with bind_param and execute_array, procedures,
# a query, DBI's catalog calls, a transaction rolled back and an error's state, SQLCODE and
# message. It leaves pl_items behind for the caller to check on the server.
use strict;
use warnings;
use DBI qw(:sql_types);
use Test::More;

my ($dsn, $user, $password) = @ARGV;
my $dbh = DBI->connect("dbi:ODBC:DSN=$dsn", $user, $password,
                       {RaiseError => 0, PrintError => 0, AutoCommit => 1,
                        LongReadLen => 8000});  # LVARCHAR is a long type to DBI
ok($dbh, 'connects') or BAIL_OUT("no connection: $DBI::errstr");
is($dbh->get_info(17), 'Informix', 'SQL_DBMS_NAME');

# Debian's DBD::ODBC is built without Unicode: it works through the ANSI entry points, and text
# comes and goes as the bytes of the locale's code page (UTF-8), as this file's literals are.

# DDL and DML with bind_param: each row binds its own values to the one prepared statement.
ok($dbh->do('create table pl_items (id integer primary key, name varchar(30),'
            . ' price decimal(8,2))'), 'create table') or diag($dbh->errstr);
my @rows = ([1, 'tea', '2.5'], [2, 'café crème', '3.25'], [3, undef, '-1']);
my $insert = $dbh->prepare('insert into pl_items values (?, ?, ?)');
for my $row (@rows) {
    $insert->bind_param(1, $row->[0], SQL_INTEGER);
    $insert->bind_param(2, $row->[1], {TYPE => SQL_VARCHAR});
    $insert->bind_param(3, $row->[2], SQL_DOUBLE);
    is($insert->execute, 1, "insert row $row->[0]") or diag($insert->errstr);
}
is($dbh->do('update pl_items set price = price * 2 where id = ?', undef, 1), 1, 'update');
is_deeply($dbh->selectall_arrayref('select id, name, price from pl_items order by id'),
          [[1, 'tea', '5.00'], [2, 'café crème', '3.25'], [3, undef, '-1.00']],
          'select gives the rows')
    or diag($dbh->errstr);

# execute_array: one prepared statement, each tuple's texts of their own lengths.
ok($dbh->do('create table pl_batch (id integer, name lvarchar(4000))'), 'create table pl_batch')
    or diag($dbh->errstr);
my @ids = (1 .. 5);
my @names = ('a', 'a longer name', undef, 'x' x 2000, 'é');
my @tuple_status;
my $batch = $dbh->prepare('insert into pl_batch values (?, ?)');
is($batch->execute_array({ArrayTupleStatus => \@tuple_status}, \@ids, \@names), 5,
   'execute_array') or diag($batch->errstr);
is_deeply(\@tuple_status, [1, 1, 1, 1, 1], 'every tuple inserted one row');
is_deeply($dbh->selectall_arrayref('select id, name from pl_batch order by id'),
          [map { [$ids[$_], $names[$_]] } 0 .. $#ids], 'execute_array rows')
    or diag($dbh->errstr);
# DBD::ODBC fetches into a buffer of the described column size: all 4000 characters.
ok($dbh->do('insert into pl_batch values (6, ?)', undef, 'y' x 4000), 'a long LVARCHAR')
    or diag($dbh->errstr);
is_deeply($dbh->selectall_arrayref('select name from pl_batch where id = 6'),
          [['y' x 4000]], 'a long LVARCHAR read back whole') or diag($dbh->errstr);
ok($dbh->do('drop table pl_batch'), 'drop table pl_batch');

# Procedures: one that changes a table, one whose RETURNING values are its rows.
ok($dbh->do('{call add_dept(?, ?)}', undef, 90, 'ninety'), 'procedure call')
    or diag($dbh->errstr);
is_deeply($dbh->selectall_arrayref('{call dept_rows(?)}', undef, 30),
          [[30, 'Operations'], [90, 'ninety']], 'a procedure\'s rows') or diag($dbh->errstr);
ok($dbh->do('delete from client_dept where id = 90'), 'its row deleted');

# DBI's catalog calls.
sub rows_of {
    my ($sth, @fields) = @_;
    return [map { my $r = $_; [map { $r->{$_} } @fields] } @{$sth->fetchall_arrayref({})}];
}
is_deeply(rows_of($dbh->table_info(undef, 'tester', 'client_%', 'TABLE'),
                  qw(TABLE_CAT TABLE_SCHEM TABLE_NAME TABLE_TYPE)),
          [['stores', 'tester', 'client_dept', 'TABLE'],
           ['stores', 'tester', 'client_emp', 'TABLE']], 'table_info');
is_deeply(rows_of($dbh->column_info(undef, 'tester', 'client_dept', '%'),
                  qw(COLUMN_NAME TYPE_NAME COLUMN_SIZE NULLABLE ORDINAL_POSITION)),
          [['id', 'INTEGER', 10, 0, 1], ['name', 'VARCHAR', 20, 0, 2],
           ['city', 'VARCHAR', 20, 1, 3]], 'column_info');
is_deeply([$dbh->primary_key(undef, 'tester', 'client_dept')], ['id'], 'primary_key_info');
is_deeply(rows_of($dbh->foreign_key_info(undef, 'tester', 'client_dept', undef, undef, undef),
                  qw(PKTABLE_NAME PKCOLUMN_NAME FKTABLE_NAME FKCOLUMN_NAME)),
          [['client_dept', 'id', 'client_emp', 'dept']], 'foreign_key_info');
my @types = $dbh->type_info(SQL_INTEGER);
is_deeply([map { [$_->{TYPE_NAME}, $_->{DATA_TYPE}] } @types],
          [['INTEGER', SQL_INTEGER], ['SERIAL', SQL_INTEGER]], 'type_info');

# A transaction rolled back leaves nothing; a committed one stays.
$dbh->{AutoCommit} = 0;
ok($dbh->do('insert into pl_items values (4, \'rolled back\', 0)'), 'insert in a transaction');
ok($dbh->rollback, 'rollback');
ok($dbh->do('delete from pl_items where id = 3'), 'delete in a transaction');
ok($dbh->commit, 'commit');
$dbh->{AutoCommit} = 1;
is_deeply($dbh->selectcol_arrayref('select id from pl_items order by id'), [1, 2],
          'only the committed change stays');

# An error's state, SQLCODE and message (the SQLCODE through DBD::ODBC's diagnostic handler).
my @diagnostics;
$dbh->{odbc_err_handler} = sub {
    my ($state, $message, $native) = @_;
    push @diagnostics, [$state, $native];
    return 1;
};
ok(!$dbh->do('select * from no_such_table'), 'a missing table fails');
$dbh->{odbc_err_handler} = undef;
is($dbh->state, '42S02', 'its SQLSTATE');
is_deeply(\@diagnostics, [['42S02', -206]], 'its SQLCODE');
like($dbh->errstr,
     qr/\[Pelmor\]\[ODBC Informix driver\]\[Informix\]The table no_such_table is not in the database/,
     'its message');

ok($dbh->disconnect, 'disconnects');
done_testing();
