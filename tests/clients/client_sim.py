"""The Oracle simulator and a private unixODBC configuration for the client suites.

`ClientSim(library, sim_dir[, charset_id])` starts the simulator (a UTF8 server unless told
otherwise) on a free loopback port with the suites' user, seed script and scenarios (SCOTT/TIGER;
the tables, procedures and slow statement below), its database in a private data directory, and
writes an odbcinst.ini and odbc.ini in which the data source "ora" names the driver library.
`environment()` gives the variables that point unixODBC at them; `table_rows(sql)` reads the
simulator's SQLite database directly, so that a suite can check what a client's statements really
left in the server's tables.
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

DSN = "ora"
DRIVER = "Pelmor Oracle"
USER, PASSWORD = "scott", "tiger"

# What every suite finds on the server: a department table with three rows for the procedures
# and an employee table whose foreign key names it, a procedure that returns its rows as a
# REF CURSOR, one with OUT and IN OUT arguments, and a statement that takes 30 seconds unless it
# is cancelled.
SEED = """
CREATE TABLE CLIENT_DEPT (ID NUMBER(4) PRIMARY KEY, NAME VARCHAR2(20) NOT NULL, CITY VARCHAR2(20));
INSERT INTO CLIENT_DEPT VALUES (10, 'Research', 'Dallas');
INSERT INTO CLIENT_DEPT VALUES (20, 'Sales', NULL);
INSERT INTO CLIENT_DEPT VALUES (30, 'Opérations', 'Zürich');
CREATE TABLE CLIENT_EMP (ID NUMBER(6) PRIMARY KEY, DEPT NUMBER(4) REFERENCES CLIENT_DEPT (ID),
  NAME VARCHAR2(30));
INSERT INTO CLIENT_EMP VALUES (1, 10, 'Ada');
"""
# The server character sets: UTF8, in which the driver works in its Unicode mode (no CLOB), and
# WE8ISO8859P1, whose text the driver takes to be in the application's code page.
UTF8, LATIN1 = 871, 31
SLOW_SQL = "SELECT COUNT(*) FROM CLIENT_DEPT WHERE ID > 0"
SLOW_SECONDS = 30
CONFIG = {
    "users": [{"name": "SCOTT", "password": "TIGER"}],
    "sql_scenarios": [{"sql": SLOW_SQL, "delay": SLOW_SECONDS}],
    "procedures": {
        "DEPT_ROWS": {"args": [["LOW", "in", "NUMBER"], ["ROWS_OUT", "out", "REF CURSOR"]],
                      "cursors": {"ROWS_OUT": "SELECT ID, NAME, CITY FROM CLIENT_DEPT"
                                              " WHERE ID >= :LOW ORDER BY ID"}},
        "DEPT_LOOKUP": {"args": [["DEPT_ID", "in", "NUMBER"], ["FACTOR", "in out", "NUMBER"],
                                 ["DEPT_NAME", "out", "VARCHAR2"]],
                        "out": {"FACTOR": "SELECT :FACTOR * 2 FROM DUAL",
                                "DEPT_NAME": "SELECT NAME FROM CLIENT_DEPT WHERE ID = :DEPT_ID"}},
    },
}


class ClientSim:
    def __init__(self, library, sim_dir, charset_id=UTF8):
        self.work = tempfile.mkdtemp(prefix="clients-oracle-")
        with open(os.path.join(self.work, "sim.json"), "w") as f:
            json.dump(dict(CONFIG, charset_id=charset_id), f)
        with open(os.path.join(self.work, "seed.sql"), "w", encoding="utf-8") as f:
            f.write(SEED)
        self.data = os.path.join(self.work, "data")
        os.mkdir(self.data)
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(sim_dir, "server.py"), "--port", "0",
             "--config", os.path.join(self.work, "sim.json"), "--seed",
             os.path.join(self.work, "seed.sql"), "--data-dir", self.data,
             "--watchdog", "300", "--log", os.path.join(self.work, "sim.log")],
            stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline().split()
        if len(first) != 2 or first[0] != "PORT":
            self.stop()
            raise RuntimeError("the simulator did not start: %r" % first)
        self.port = int(first[1])
        self.process.stdout.readline()  # REDIRECT_PORT
        with open(os.path.join(self.work, "odbcinst.ini"), "w") as f:
            f.write(f"[{DRIVER}]\nDriver={library}\n")
        with open(os.path.join(self.work, "odbc.ini"), "w") as f:
            f.write(f"[{DSN}]\nDriver={DRIVER}\nHostName=127.0.0.1\nPortNumber={self.port}\n"
                    "SID=ORCL\n")

    def environment(self):
        return dict(os.environ, ODBCSYSINI=self.work, ODBCINSTINI="odbcinst.ini",
                    ODBCINI=os.path.join(self.work, "odbc.ini"), LC_ALL="C.UTF-8")

    def connection_string(self, extra=""):
        return f"DSN={DSN};UID={USER};PWD={PASSWORD}" + (";" + extra if extra else "")

    def driver_string(self):
        """A connection string that names the driver and this simulator without a data source."""
        return (f"DRIVER={{{DRIVER}}};HostName=127.0.0.1;PortNumber={self.port};SID=ORCL;"
                f"UID={USER};PWD={PASSWORD}")

    def log_count(self, text):
        """How many lines of the simulator's log hold text."""
        with open(os.path.join(self.work, "sim.log"), encoding="utf-8", errors="replace") as f:
            return sum(text in line for line in f)

    def table_rows(self, sql):
        """The rows an SQLite query gives over the simulator's committed data."""
        db = sqlite3.connect("file:%s?mode=ro" % os.path.join(self.data, "sim.db"), uri=True)
        try:
            return db.execute(sql).fetchall()
        finally:
            db.close()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.process.stdout.close()
        shutil.rmtree(self.work, ignore_errors=True)
