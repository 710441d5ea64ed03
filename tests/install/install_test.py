"""The build installed into a scratch prefix with `cmake --install` (run by CTest).

Usage: install_test.py CMAKE BUILD_DIR PREFIX LIBDIR FILE...

The prefix is emptied, the build installed into it, and then it must hold exactly FILE... (paths
relative to it): the product's libraries and templates and nothing the tests build. Each
installed library must find the libraries of ours it needs in the prefix's library directory
through its own run path, with no library path set, as it does wherever it is installed. The
prefix stays for the tests that use the installed driver.
"""
import os
import re
import shutil
import subprocess
import sys
import unittest

CMAKE, BUILD, PREFIX, LIBDIR = sys.argv[1:5]
EXPECTED = sorted(sys.argv[5:])


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(PREFIX, ignore_errors=True)
        cls.done = subprocess.run([CMAKE, "--install", BUILD, "--prefix", PREFIX],
                                  capture_output=True, text=True, timeout=120)

    def test_installs_exactly_the_product(self):
        self.assertEqual(self.done.returncode, 0, self.done.stdout + self.done.stderr)
        found = sorted(os.path.relpath(os.path.join(top, name), PREFIX)
                       for top, _, names in os.walk(PREFIX) for name in names)
        self.assertEqual(found, EXPECTED)

    def test_libraries_find_each_other_in_the_prefix(self):
        self.assertEqual(self.done.returncode, 0, self.done.stdout + self.done.stderr)
        directory = os.path.join(PREFIX, LIBDIR)
        env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
        for name in EXPECTED:
            if not name.endswith(".so"):
                continue
            with self.subTest(name):
                listed = subprocess.run(["ldd", os.path.join(PREFIX, name)], capture_output=True,
                                        text=True, env=env, timeout=60)
                self.assertEqual(listed.returncode, 0, listed.stderr)
                ours = re.findall(r"^\s*(libdrv\S*) => (\S+)", listed.stdout, re.MULTILINE)
                for library, path in ours:
                    self.assertEqual(path, os.path.join(directory, library), listed.stdout)
                # The driver and the framework need the libraries below them.
                if re.match(r"libdrv(base|ora|ifx)\.so$", os.path.basename(name)):
                    self.assertIn("libdrvutil.so", dict(ours), listed.stdout)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
