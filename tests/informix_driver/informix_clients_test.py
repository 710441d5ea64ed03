"""The Informix driver registered from its odbcinst template and used by isql and pyodbc
(run by CTest).

Usage: informix_clients_test.py TEMPLATE LIBDRVIFX SIM_DIR

`odbcinst -i -d -f TEMPLATE` registers the driver in a private, empty unixODBC configuration
(ODBCSYSINI); the template names the library without a directory, as an installed driver is
found by the dynamic loader, so the build's library directory is put on the loader's path of
every client. isql (the ANSI entry points) and pyodbc (the wide ones, converted by the Driver
Manager) then connect to the simulator through that entry, by a data source and by a
connection string.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TEMPLATE, LIBRARY, SIM_DIR = sys.argv[1], sys.argv[2], sys.argv[3]
DRIVER_NAME = "Pelmor Informix"

PYODBC_CLIENT = r"""
import json, sys
import pyodbc
answers = []
for text in sys.argv[1:]:
    try:
        c = pyodbc.connect(text)
        answers.append({"name": c.getinfo(pyodbc.SQL_DRIVER_NAME),
                        "version": c.getinfo(pyodbc.SQL_DRIVER_VER),
                        "dbms": c.getinfo(pyodbc.SQL_DBMS_NAME),
                        "dbms_version": c.getinfo(pyodbc.SQL_DBMS_VER),
                        "database": c.getinfo(pyodbc.SQL_DATABASE_NAME)})
        c.close()
    except pyodbc.Error as e:
        answers.append({"state": e.args[0], "text": e.args[1]})
print(json.dumps(answers))
"""


def run(command, env, stdin=""):
    return subprocess.run(command, input=stdin, capture_output=True, text=True, env=env,
                          timeout=60)


@unittest.skipIf(shutil.which("odbcinst") is None or shutil.which("isql") is None,
                 "unixODBC's odbcinst and isql are not installed")
class InformixClients(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="informix-clients-")
        with open(os.path.join(cls.work, "sim.json"), "w") as f:
            json.dump({"users": [{"name": "tester", "password": "secret"}],
                       "servers": ["ol_sim"],
                       "databases": [{"name": "stores", "mode": "logged"}]}, f)
        cls.sim = subprocess.Popen([sys.executable, os.path.join(SIM_DIR, "server.py"),
                                    "--port", "0", "--config", os.path.join(cls.work, "sim.json"),
                                    "--log", os.path.join(cls.work, "sim.log"),
                                    "--watchdog", "60"], stdout=subprocess.PIPE, text=True)
        cls.port = int(cls.sim.stdout.readline().split()[1])
        # An empty configuration: nothing but what odbcinst writes names the driver.
        cls.env = dict(os.environ, ODBCSYSINI=cls.work, ODBCINSTINI="odbcinst.ini",
                       ODBCINI=os.path.join(cls.work, "odbc.ini"), LC_ALL="C.UTF-8",
                       LD_LIBRARY_PATH=os.path.dirname(os.path.abspath(LIBRARY)))
        open(os.path.join(cls.work, "odbcinst.ini"), "w").close()
        with open(os.path.join(cls.work, "odbc.ini"), "w") as f:
            f.write("[ifx]\nDriver=%s\nHostName=127.0.0.1\nPortNumber=%d\nServerName=ol_sim\n"
                    "Database=stores\n" % (DRIVER_NAME, cls.port))
        done = run(["odbcinst", "-i", "-d", "-f", TEMPLATE], cls.env)
        assert done.returncode == 0, done.stdout + done.stderr

    @classmethod
    def tearDownClass(cls):
        cls.sim.terminate()
        cls.sim.wait(10)
        shutil.rmtree(cls.work, ignore_errors=True)

    def string(self, database="stores", password="secret"):
        return ("DRIVER={%s};HOST=127.0.0.1;PORT=%d;SRVR=ol_sim;DB=%s;UID=tester;PWD=%s"
                % (DRIVER_NAME, self.port, database, password))

    def sim_log(self):
        with open(os.path.join(self.work, "sim.log")) as f:
            return f.read()

    def test_the_template_registers_one_entry_by_library_name(self):
        with open(os.path.join(self.work, "odbcinst.ini")) as f:
            written = f.read()
        self.assertEqual(written.count("[%s]" % DRIVER_NAME), 1, written)
        self.assertIn("Driver=libdrvifx.so", written.replace(" ", ""))
        listed = run(["odbcinst", "-q", "-d"], self.env)
        self.assertIn("[%s]" % DRIVER_NAME, listed.stdout)

    def test_isql_connects_by_data_source_and_by_string(self):
        logons = self.sim_log().count("database stores (client PELMOR#0001), password not shown: ok")
        for name, command in (("data source", ["isql", "-b", "-v", "ifx", "tester", "secret"]),
                              ("connection string", ["isql", "-b", "-v", "-k", self.string()])):
            with self.subTest(name):
                done = run(command, self.env, "quit\n")
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertNotIn("[ISQL]ERROR", done.stdout + done.stderr)
        log = self.sim_log()
        self.assertEqual(log.count("database stores (client PELMOR#0001), password not shown: ok"),
                         logons + 2, log)

    def test_isql_shows_a_refused_logon(self):
        done = run(["isql", "-b", "-v", "ifx", "tester", "wrong"], self.env, "quit\n")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("[28000]", done.stdout + done.stderr)
        self.assertIn("[Pelmor][ODBC Informix driver][Informix]The password is wrong",
                      done.stdout + done.stderr)

    def test_pyodbc_connects_and_reports_refusals(self):
        done = run([sys.executable, "-c", PYODBC_CLIENT, "DSN=ifx;UID=tester;PWD=secret",
                    self.string(), self.string(password="wrong"),
                    self.string(database="nosuch")], self.env)
        self.assertEqual(done.returncode, 0, done.stderr)
        by_dsn, by_string, wrong, unknown = json.loads(done.stdout)
        for answer in (by_dsn, by_string):
            self.assertEqual(answer, {"name": "libdrvifx.so", "version": "04.00.0000",
                                      "dbms": "Informix", "dbms_version": "09.40.UC1.0000",
                                      "database": "stores"})
        self.assertEqual(wrong["state"], "28000")
        self.assertIn("[Pelmor][ODBC Informix driver][Informix]The password is wrong, or the "
                      "user tester is not known to the database server (-951)", wrong["text"])
        self.assertEqual(unknown["state"], "HY000")
        self.assertIn("[Pelmor][ODBC Informix driver][Informix]The database was not found, or "
                      "the user has no permission to open it (-329)", unknown["text"])

    def test_pyodbc_executes_with_strings_of_changing_length(self):
        # pyodbc binds a str as SQL_C_WCHAR for SQL_WVARCHAR, sized by its length: each
        # execution binds anew, and the server receives each whole text.
        client = r"""
import sys, pyodbc
c = pyodbc.connect(sys.argv[1], autocommit=True)
cur = c.cursor()
cur.execute("create table py_texts (a integer, b varchar(40))")
for i, text in enumerate(["x", "a longer text", "h\u00e9llo"]):
    cur.execute("insert into py_texts values (?, ?)", i, text)
    assert cur.rowcount == 1, cur.rowcount
cur.executemany("insert into py_texts values (?, ?)", [(10, "ab"), (11, "abcdefghij")])
cur.execute("drop table py_texts")
"""
        done = run([sys.executable, "-c", client, self.string()], self.env)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        log = self.sim_log()
        for received in ("1=INTEGER 0; 2=VARCHAR 'x'", "1=INTEGER 1; 2=VARCHAR 'a longer text'",
                         "1=INTEGER 2; 2=VARCHAR 'h\u00c3\u00a9llo'", "1=INTEGER 10; 2=VARCHAR 'ab'",
                         "1=INTEGER 11; 2=VARCHAR 'abcdefghij'"):
            self.assertIn("params: " + received, log)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
