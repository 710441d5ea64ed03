"""The framework through unixODBC's isql, an application of the ANSI entry points: a connect with
a user name outside ASCII (Latin-1, CJK, a surrogate pair) reaches the driver as the same text a
wide application gives it (pyodbc_test.py), and a refused logon shows the driver's message.

Usage: isql_test.py <test driver library> <configuration directory>
"""
import os
import shutil
import subprocess
import sys
import unittest

DRIVER = sys.argv[1]
CONFIG = sys.argv[2]
SAMPLE_USER = "J\u00fcrgen\u540d\U0001F600"


def write_files():
    os.makedirs(CONFIG, exist_ok=True)
    with open(os.path.join(CONFIG, "odbcinst.ini"), "w") as f:
        f.write("[DrvTest]\nDriver=%s\nThreading=0\n" % DRIVER)
    # The test driver's server "sample" accepts only SAMPLE_USER.
    with open(os.path.join(CONFIG, "odbc.ini"), "w") as f:
        f.write("[sample]\nDriver=DrvTest\nServer=sample\n")


def isql(*args):
    env = dict(os.environ, ODBCSYSINI=CONFIG, ODBCINSTINI="odbcinst.ini",
               ODBCINI=os.path.join(CONFIG, "odbc.ini"), LC_ALL="C.UTF-8")
    return subprocess.run(["isql", "-b", "-v", *args], input="", capture_output=True,
                          text=True, encoding="utf-8", errors="replace", env=env, timeout=60)


@unittest.skipIf(shutil.which("isql") is None, "unixODBC's isql is not installed")
class IsqlTest(unittest.TestCase):
    def test_connects_with_a_user_name_outside_ascii(self):
        done = isql("sample", SAMPLE_USER, "p\u00e4ss")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotIn("ERROR", done.stdout + done.stderr)

    def test_a_refused_logon_shows_the_drivers_message(self):
        done = isql("sample", "J\u00fcrgen", "p")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("not the sample user", done.stdout + done.stderr)


if __name__ == "__main__":
    write_files()
    unittest.main(argv=sys.argv[:1], verbosity=2)
