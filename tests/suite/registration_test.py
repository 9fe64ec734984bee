"""The properties ctest holds for one suite of each kind of registration, against what
tests/CMakeLists.txt asks for them, and the suites registered against every test each program
lists.

Faults: the environment list handed on as flat properties, so only its first entry arrives (the
GLSL override lost) and the property after it pairs wrongly (TIMEOUT lost, a process test's lock
taken as an environment entry); a suite the listing's parser misses (a typed or parameterised
one), whose tests then never run; a program registered twice.

    registration_test.py CTEST BUILD_DIR
"""
import json
import subprocess
import sys
import unittest

CTEST, BUILD = sys.argv[1], sys.argv[2]
VERSIONS = ["MESA_GL_VERSION_OVERRIDE=4.6", "MESA_GLSL_VERSION_OVERRIDE=460"]

# test name -> the properties it must have (beside WORKING_DIRECTORY)
CASES = {
    # vantrel_add_gl_test
    "Canvas": {"ENVIRONMENT": VERSIONS, "TIMEOUT": 300.0},
    # vantrel_add_hardware_run of a GL test
    "hardware.Canvas": {
        "ENVIRONMENT": VERSIONS, "TIMEOUT": 300.0,
        "ENVIRONMENT_MODIFICATION": ["VANTREL_DRIVER=set:hardware"]},
    # an area adding an entry of its own
    "Sprites": {"ENVIRONMENT": VERSIONS + ["force_gl_names_reuse=true"], "TIMEOUT": 300.0},
    # vantrel_add_process_test with a RESOURCE_LOCK
    "AsCatPng/ImageLimits": {
        "ENVIRONMENT": VERSIONS, "TIMEOUT": 300.0, "RESOURCE_LOCK": ["image_limit_windows"]},
}
FILTER = "--gtest_filter="


def listed_suites(program):
    """The suites `program --gtest_list_tests` names, each with its number of tests."""
    out = subprocess.run([program, "--gtest_list_tests"], capture_output=True, text=True,
                         check=True, timeout=60).stdout
    suites, suite = {}, None
    for line in out.splitlines():
        if line.startswith(" ") and suite:
            suites[suite] += 1
        elif line.split() and line.split()[0].endswith("."):
            suite = line.split()[0].removesuffix(".")
            suites[suite] = 0
        else:  # gtest_main's "Running main() from ..."
            suite = None
    return suites


class Registration(unittest.TestCase):
    def test_each_kind_of_registration(self):
        listing = subprocess.run([CTEST, "--test-dir", BUILD, "--show-only=json-v1"],
                                 capture_output=True, text=True, check=True, timeout=100)
        registered = json.loads(listing.stdout)["tests"]
        tests = {test["name"]: {p["name"]: p["value"] for p in test.get("properties", [])}
                 for test in registered}
        for name, wanted in CASES.items():
            with self.subTest(name=name):
                self.assertIn(name, tests)
                got = {key: value for key, value in tests[name].items()
                       if key != "WORKING_DIRECTORY"}
                self.assertEqual(got, wanted)

        # program -> prefix -> the suites ctest runs it filtered to
        runs = {}
        for test in registered:
            command = test["command"]
            filters = [arg[len(FILTER):] for arg in command[1:] if arg.startswith(FILTER)]
            if len(filters) != 1 or not filters[0].endswith(".*"):
                continue
            prefix = "hardware." if test["name"].startswith("hardware.") else ""
            suites = runs.setdefault(command[0], {}).setdefault(prefix, [])
            suites.append(filters[0][:-2])
            self.assertEqual(test["name"], prefix + suites[-1])
        self.assertGreater(len(runs), 20)
        for program, by_prefix in runs.items():
            everything = listed_suites(program)
            for prefix, suites in by_prefix.items():
                with self.subTest(program=program, prefix=prefix):
                    self.assertEqual(sorted(suites), sorted(everything))
                    self.assertTrue(all(everything.values()), everything)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
